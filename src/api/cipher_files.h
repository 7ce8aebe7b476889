// SPDX-License-Identifier: BSD-2-Clause
// The cipher's file operations, for the project's own tools: the input file
// as one message in the cipher's mode, behind a 32-byte header, into an
// output that replaces an existing file only once it is complete. Errors are
// std::runtime_error with the fixed messages of crypto/cipher_messages.h.
#pragma once

#include <string>

#include "crypto/tea_cipher.h"

namespace kovrand::api {

void EncryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName);
void DecryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName);

} // namespace kovrand::api
