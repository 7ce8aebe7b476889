// SPDX-License-Identifier: BSD-2-Clause
// The cipher's file operations: a 32-byte header, then the input as one
// message in the current mode, read in chunks through a double buffer. The
// output replaces an existing file only once it is complete. They sit here,
// where the cipher and the host files meet, so that crypto stays pure
// computation and io knows no cipher.
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "api/cipher_files.h"
#include "crypto/cipher_messages.h"
#include "crypto/secure_wipe.h"
#include "crypto/tea_cipher.h"
#include "io/double_buffering.h"
#include "io/pending_file.h"

namespace kovrand::api {

using crypto::kFileBufferSize;
using crypto::kFileChunkSize;
using crypto::kFileHeaderSize;
using crypto::kFileStreamPiece;
using crypto::SecureWipe;

namespace {

// The work areas of one file operation; they hold plaintext, so they are
// cleared however the operation ends.
struct FILE_WORK {
    std::array<std::uint8_t, kFileBufferSize> abBuffer{};
    std::array<std::uint8_t, kFileChunkSize> abChunk{};
    std::vector<char> vecInputPiece = std::vector<char>(kFileStreamPiece); // the input stream's buffer
    std::vector<std::uint8_t> vecOutputPiece = std::vector<std::uint8_t>(kFileStreamPiece);

    ~FILE_WORK()
    {
        SecureWipe(abBuffer.data(), abBuffer.size());
        SecureWipe(abChunk.data(), abChunk.size());
        SecureWipe(vecInputPiece.data(), vecInputPiece.size());
        SecureWipe(vecOutputPiece.data(), vecOutputPiece.size());
    }
};

void ProcessFile(crypto::CTeaCipher &cipher, bool bEncrypt, const std::string &inName,
                 const std::string &outName)
{
    cipher.RequireInitialized();
    if (inName == outName)
        throw std::runtime_error(crypto::SameFileMessage(inName));
    // The work areas outlive the input stream, which reads into one of them.
    FILE_WORK work;
    std::ifstream input;
    input.rdbuf()->pubsetbuf(work.vecInputPiece.data(), std::streamsize(work.vecInputPiece.size()));
    input.open(inName, std::ios::binary);
    if (!input.is_open())
        throw std::runtime_error(crypto::CannotOpenMessage(inName));
    io::CPendingFile output(outName);
    if (!output.Open())
        throw std::runtime_error(crypto::CannotOpenMessage(outName));

    std::uint8_t abHeader[kFileHeaderSize] = {};
    cipher.FillFileHeader(abHeader);
    if (bEncrypt) {
        output.Write(abHeader, sizeof abHeader);
    } else {
        // A file shorter than the header compares with what it has.
        std::uint8_t abFound[kFileHeaderSize] = {};
        input.read(reinterpret_cast<char *>(abFound), sizeof abFound);
        if (std::memcmp(abFound, abHeader, sizeof abHeader) != 0)
            throw std::runtime_error(crypto::CannotDecryptMessage(inName));
    }
    cipher.ResetChain();

    io::CDoubleBuffering reader(input, work.abBuffer.data(), kFileBufferSize, kFileChunkSize);
    // Processed chunks gather in the output piece, which is written whenever
    // the next chunk might not fit.
    std::uint8_t *const pPiece = work.vecOutputPiece.data();
    std::size_t iFill = 0;
    for (;;) {
        std::int32_t t = reader.GetData(work.abChunk.data(), -1);
        if (t <= 0)
            break;
        if (bEncrypt) {
            if (t < kFileChunkSize)
                t = cipher.Pad(work.abChunk.data(), t);
            cipher.Encrypt(work.abChunk.data(), pPiece + iFill, std::uint32_t(t));
        } else {
            cipher.Decrypt(work.abChunk.data(), pPiece + iFill, std::uint32_t(t));
        }
        iFill += std::size_t(t);
        if (iFill > kFileStreamPiece - kFileChunkSize) {
            output.Write(pPiece, iFill);
            iFill = 0;
        }
    }
    if (iFill != 0)
        output.Write(pPiece, iFill);
    // A read error ends the data like the end of the file; it must not pass
    // for a complete result.
    if (input.bad())
        throw std::runtime_error(crypto::CannotReadMessage(inName));
    input.close();
    if (!output.Commit())
        throw std::runtime_error(crypto::CannotWriteMessage(outName));
}

} // namespace

void EncryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName)
{
    ProcessFile(cipher, true, inName, outName);
}

void DecryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName)
{
    ProcessFile(cipher, false, inName, outName);
}

} // namespace kovrand::api
