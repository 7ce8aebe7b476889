// SPDX-License-Identifier: BSD-2-Clause
// The file operations move their output in pieces of many chunks: files
// whose payload ends just before, at and after a piece's end, and spans of
// several pieces, give the same bytes as one Encrypt call over the padded
// input, and decrypt back, in every mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/cipher_files.h"
#include "crypto/tea_cipher.h"
#include "temp_folder.h"

namespace {

using kovrand::crypto::CTeaCipher;
using kovrand::crypto::kFileChunkSize;
using kovrand::crypto::kFileHeaderSize;
using kovrand::crypto::kFileStreamPiece;
using Bytes = std::vector<std::uint8_t>;

const std::uint8_t kKey[16] = {'p', 'i', 'e', 'c', 'e', 's', '-', 'o',
                               'f', '-', 'a', '-', 'f', 'i', 'l', 'e'};
const std::uint8_t kIV[8] = {9, 8, 7, 6, 5, 4, 3, 2};

// The payload that fills one piece: whole chunks while another still fits.
constexpr std::size_t kPieceChunks = (kFileStreamPiece - kFileChunkSize) / kFileChunkSize + 1;
constexpr std::size_t kPiecePayload = kPieceChunks * kFileChunkSize;

Bytes Noise(std::size_t n)
{
    Bytes b(n);
    std::uint32_t x = std::uint32_t(n) | 1;
    for (std::uint8_t &v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = std::uint8_t(x);
    }
    return b;
}

class FilePieces : public kovrand::test::TempFolderTest {};

TEST_F(FilePieces, PayloadAroundAndAcrossPiecesEqualsOneCall)
{
    const std::size_t kSizes[] = {kPiecePayload - 1, kPiecePayload, kPiecePayload + 1,
                                  2 * kPiecePayload + kFileChunkSize + 5, 3 * kFileStreamPiece + 7};
    for (int iMode :
         {kovrand::crypto::kModeEcb, kovrand::crypto::kModeCbc, kovrand::crypto::kModeCfb}) {
        for (std::size_t iSize : kSizes) {
            SCOPED_TRACE("mode " + std::to_string(iMode) + ", " + std::to_string(iSize) + " bytes");
            const Bytes plain = Noise(iSize);
            WriteFile("plain", plain);
            CTeaCipher cipher;
            cipher.Initialize(kKey, 16, kIV, iMode, kovrand::crypto::kPaddingCount);

            Bytes padded = plain;
            padded.resize(plain.size() + 8);
            padded.resize(std::size_t(cipher.Pad(padded.data(), std::int32_t(plain.size()))));
            Bytes expected(kFileHeaderSize, 0);
            expected.resize(kFileHeaderSize + padded.size());
            cipher.ResetChain();
            cipher.Encrypt(padded.data(), expected.data() + kFileHeaderSize,
                           std::uint32_t(padded.size()));

            kovrand::api::EncryptFile(cipher, PathOf("plain"), PathOf("enc"));
            ASSERT_EQ(ReadFile("enc"), expected);
            kovrand::api::DecryptFile(cipher, PathOf("enc"), PathOf("dec"));
            ASSERT_EQ(ReadFile("dec"), padded);
        }
    }
}

} // namespace
