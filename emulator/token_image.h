// SPDX-License-Identifier: BSD-2-Clause
// The image file of a virtual token: its persistent state on disk.
//
// This is a development device: the key slots and the codes sit in the image
// in the clear, and anyone who can read the file has them. The file is
// created owner-only (0600 where the file system has POSIX permissions).
//
// Layout, little-endian:
//   magic    8 bytes "KOVRTOKN"
//   version  u32, kTokenImageVersion
//   length   u32, bytes of body that follow
//   body     identity (u16 vendor, product, version, feature length,
//            4 info bytes, u8-length product string, u8-length serial),
//            memory (2560 bytes), 24 key slots (attribute + 16 bytes),
//            2 code levels (set flag, 8 code bytes, limit, retries left),
//            config, flag, 8 value bytes
//   crc      u32, CRC-32 (IEEE) of everything before it
// A loader refuses anything else: a foreign file, a truncated one, a bad
// checksum, an unknown version, a body that does not parse exactly or holds
// values the token could never have. A refused file is never written.
//
// Saving writes a temporary file beside the image, flushes it to disk and
// renames it over the image, so the image is always the old state or the
// new one, never a mix.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/token_state.h"

namespace kovrand::emulator {

constexpr std::uint32_t kTokenImageVersion = 1;
// Far above any real image; a larger file is not one of ours.
constexpr std::size_t kMaxTokenImageSize = 64 * 1024;

class CTokenImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> EncodeTokenImage(const TOKEN_STATE &state);
// Throws CTokenImageError; strName names the source in the message. Safe on
// arbitrary bytes.
TOKEN_STATE DecodeTokenImage(const std::uint8_t *pData, std::size_t iLength,
                             const std::string &strName = "token image");

// Reads and decodes an image file; throws CTokenImageError (also when the
// file cannot be read).
TOKEN_STATE LoadTokenImage(const std::string &strPath);
// Writes the image atomically with owner-only permissions; throws
// CTokenImageError when it cannot.
void SaveTokenImage(const std::string &strPath, const TOKEN_STATE &state);
// Loads an existing image, or creates it from initial when the file does
// not exist (an image that another program makes meanwhile is loaded).
TOKEN_STATE LoadOrCreateTokenImage(const std::string &strPath, const TOKEN_STATE &initial);

} // namespace kovrand::emulator
