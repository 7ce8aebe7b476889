// SPDX-License-Identifier: BSD-2-Clause
// The cipher's file operations, for the project's own tools: the input file
// as one message in the cipher's mode, behind a 32-byte header, into an
// output that replaces an existing file only once it is complete. Errors are
// std::runtime_error with the fixed messages of crypto/cipher_messages.h
// (crypto::CFileError, with the host's reason, for the output).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "crypto/tea_cipher.h"

namespace kovrand::api {

void EncryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName);
void DecryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName);

// The operation itself, with what a tool needs besides: the bytes written,
// and an end taken off before the output is complete (fnCutEnd is given
// the last bytes, at most kCutMax, and returns how many of them go), so
// that nothing opens the output again.
constexpr std::size_t kCutMax = 7;
struct FILE_RESULT {
    std::uint64_t qwWritten = 0;
    std::size_t iCut = 0;
};
using CutEnd = std::function<std::size_t(const std::uint8_t *pTail, std::size_t iTail)>;
FILE_RESULT ProcessFile(crypto::CTeaCipher &cipher, bool bEncrypt, const std::string &inName,
                        const std::string &outName, const CutEnd &fnCutEnd = {});

} // namespace kovrand::api
