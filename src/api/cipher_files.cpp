// SPDX-License-Identifier: BSD-2-Clause
// The cipher's file operations: a 32-byte header, then the input as one
// message in the current mode, read in chunks through a double buffer. The
// output replaces an existing file only once it is complete. They sit here,
// where the cipher and the host files meet, so that crypto stays pure
// computation and io knows no cipher.
#include <algorithm>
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
    std::vector<char> vecInputPiece =
        std::vector<char>(kFileStreamPiece); // the input stream's buffer
    std::vector<std::uint8_t> vecOutputPiece = std::vector<std::uint8_t>(kFileStreamPiece);

    ~FILE_WORK()
    {
        SecureWipe(abBuffer.data(), abBuffer.size());
        SecureWipe(abChunk.data(), abChunk.size());
        SecureWipe(vecInputPiece.data(), vecInputPiece.size());
        SecureWipe(vecOutputPiece.data(), vecOutputPiece.size());
    }
};

} // namespace

FILE_RESULT ProcessFile(crypto::CTeaCipher &cipher, bool bEncrypt, const std::string &inName,
                        const std::string &outName, const CutEnd &fnCutEnd)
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
        throw crypto::CFileError(crypto::CannotOpenMessage(outName), output.Reason());
    FILE_RESULT result;
    auto write = [&](const std::uint8_t *pData, std::size_t iLength) {
        output.Write(pData, iLength);
        result.qwWritten += iLength;
    };

    std::uint8_t abHeader[kFileHeaderSize] = {};
    cipher.FillFileHeader(abHeader);
    if (bEncrypt) {
        write(abHeader, sizeof abHeader);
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
    // the next chunk might not fit; with an end to cut, its last bytes stay
    // behind until the end is known.
    const std::size_t iKeep = fnCutEnd ? kCutMax : 0;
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
            write(pPiece, iFill - iKeep);
            std::memmove(pPiece, pPiece + iFill - iKeep, iKeep);
            iFill = iKeep;
        }
    }
    if (fnCutEnd) {
        const std::size_t iTail = std::min(iFill, iKeep);
        result.iCut = std::min(fnCutEnd(pPiece + iFill - iTail, iTail), iTail);
        iFill -= result.iCut;
    }
    if (iFill != 0)
        write(pPiece, iFill);
    // A read error ends the data like the end of the file; it must not pass
    // for a complete result.
    if (input.bad())
        throw std::runtime_error(crypto::CannotReadMessage(inName));
    input.close();
    if (!output.Commit())
        throw crypto::CFileError(crypto::CannotWriteMessage(outName), output.Reason());
    return result;
}

void EncryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName)
{
    (void)ProcessFile(cipher, true, inName, outName);
}

void DecryptFile(crypto::CTeaCipher &cipher, const std::string &inName, const std::string &outName)
{
    (void)ProcessFile(cipher, false, inName, outName);
}

} // namespace kovrand::api
