// SPDX-License-Identifier: BSD-2-Clause
// The cipher's file operations on a 64 MiB file in each mode, beside the two
// things they are made of: the cipher alone over the same bytes in memory,
// and the same reading and writing without the cipher (the file path's own
// chunked streams, and plain streams with large buffers as the floor).
// The files live in $KOVRAND_BENCH_DIR, or in the system's temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "io/double_buffering.h"
#include "io/pending_file.h"
#include "api/cipher_files.h"
#include "crypto/tea_cipher.h"
#include "support/bench_data.h"

namespace kovrand::bench {

namespace {

namespace fs = std::filesystem;
using crypto::CTeaCipher;

constexpr std::size_t kFileBytes = std::size_t(64) << 20;
constexpr std::uint8_t kKey[16] = {'f', 'i', 'l', 'e', '-', 'b', 'e', 'n',
                                   'c', 'h', '-', 'k', 'e', 'y', '-', '1'};
constexpr std::uint8_t kIV[8] = {8, 7, 6, 5, 4, 3, 2, 1};
const char *const kModeNames[] = {"ECB", "CBC", "CFB"};

// The folder and its files, made once per run and removed at exit.
class CBenchFiles {
public:
    static CBenchFiles &Get()
    {
        static CBenchFiles files;
        return files;
    }

    const std::string &Error() const { return m_strError; }
    std::string Plain() const { return (m_Folder / "plain.bin").string(); }
    std::string Output() const { return (m_Folder / "output.bin").string(); }

    // The plain file encrypted in iMode, made on first use.
    std::string Encrypted(int iMode)
    {
        const std::string strName = (m_Folder / ("encrypted-" + std::to_string(iMode))).string();
        if (!fs::exists(strName)) {
            CTeaCipher cipher;
            cipher.Initialize(kKey, sizeof kKey, kIV, iMode, crypto::kPaddingCount);
            api::EncryptFile(cipher, Plain(), strName);
        }
        return strName;
    }

    ~CBenchFiles()
    {
        std::error_code error;
        fs::remove_all(m_Folder, error);
    }

private:
    CBenchFiles()
    {
        const char *szDir = std::getenv("KOVRAND_BENCH_DIR");
        std::error_code error;
        const fs::path base =
            szDir != nullptr && *szDir != '\0' ? fs::path(szDir) : fs::temp_directory_path(error);
        m_Folder = base / ("kovrand-bench-files-" + std::to_string(::getpid()));
        fs::create_directories(m_Folder, error);
        if (error) {
            m_strError = "cannot make " + m_Folder.string() + ": " + error.message();
            return;
        }
        const std::vector<std::uint8_t> data = PatternBytes(kFileBytes, 9);
        std::ofstream out(Plain(), std::ios::binary);
        out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
        if (!out)
            m_strError = "cannot write " + Plain();
    }

    fs::path m_Folder;
    std::string m_strError;
};

bool Ready(benchmark::State &state)
{
    if (!CBenchFiles::Get().Error().empty()) {
        state.SkipWithError(CBenchFiles::Get().Error().c_str());
        return false;
    }
    return true;
}

void SetBytes(benchmark::State &state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFileBytes));
}

void EncryptFile(benchmark::State &state, int iMode)
{
    if (!Ready(state))
        return;
    CBenchFiles &files = CBenchFiles::Get();
    CTeaCipher cipher;
    cipher.Initialize(kKey, sizeof kKey, kIV, iMode, crypto::kPaddingCount);
    for (auto _ : state)
        api::EncryptFile(cipher, files.Plain(), files.Output());
    SetBytes(state);
}

void DecryptFile(benchmark::State &state, int iMode)
{
    if (!Ready(state))
        return;
    CBenchFiles &files = CBenchFiles::Get();
    const std::string strEncrypted = files.Encrypted(iMode);
    CTeaCipher cipher;
    cipher.Initialize(kKey, sizeof kKey, kIV, iMode, crypto::kPaddingCount);
    for (auto _ : state)
        api::DecryptFile(cipher, strEncrypted, files.Output());
    SetBytes(state);
}

// The cipher over the file's bytes in memory, in the chunk size of the file
// operations.
void CipherAlone(benchmark::State &state, int iMode, bool bEncrypt)
{
    const std::vector<std::uint8_t> input = PatternBytes(kFileBytes, 9);
    std::vector<std::uint8_t> output(input.size());
    CTeaCipher cipher;
    cipher.Initialize(kKey, sizeof kKey, kIV, iMode, crypto::kPaddingCount);
    for (auto _ : state) {
        cipher.ResetChain();
        for (std::size_t i = 0; i < input.size(); i += crypto::kFileChunkSize) {
            const std::uint32_t uLength =
                std::uint32_t(std::min<std::size_t>(crypto::kFileChunkSize, input.size() - i));
            bEncrypt ? cipher.Encrypt(&input[i], &output[i], uLength)
                     : cipher.Decrypt(&input[i], &output[i], uLength);
        }
        benchmark::DoNotOptimize(output.data());
    }
    SetBytes(state);
}

// The file operations' own reading and writing, with the cipher left out:
// the input through its stream buffer and the double buffer's chunks, the
// chunks gathered into pieces for an output that replaces its target.
void CopyChunked(benchmark::State &state)
{
    if (!Ready(state))
        return;
    CBenchFiles &files = CBenchFiles::Get();
    std::vector<std::uint8_t> buffer(crypto::kFileBufferSize);
    std::vector<char> inputPiece(crypto::kFileStreamPiece);
    std::vector<std::uint8_t> outputPiece(crypto::kFileStreamPiece);
    for (auto _ : state) {
        std::ifstream input;
        input.rdbuf()->pubsetbuf(inputPiece.data(), std::streamsize(inputPiece.size()));
        input.open(files.Plain(), std::ios::binary);
        io::CPendingFile output(files.Output());
        if (!input.is_open() || !output.Open()) {
            state.SkipWithError("cannot open the files");
            return;
        }
        io::CDoubleBuffering reader(input, buffer.data(), crypto::kFileBufferSize,
                                    crypto::kFileChunkSize);
        std::size_t iFill = 0;
        for (std::int32_t t; (t = reader.GetData(outputPiece.data() + iFill, -1)) > 0;) {
            iFill += std::size_t(t);
            if (iFill > outputPiece.size() - crypto::kFileChunkSize) {
                output.Write(outputPiece.data(), iFill);
                iFill = 0;
            }
        }
        output.Write(outputPiece.data(), iFill);
        if (!output.Commit()) {
            state.SkipWithError("cannot write the output");
            return;
        }
    }
    SetBytes(state);
}

// Plain streams in 1 MiB pieces: what reading and writing the file costs
// at least.
void CopyStreams(benchmark::State &state)
{
    if (!Ready(state))
        return;
    CBenchFiles &files = CBenchFiles::Get();
    std::vector<char> piece(std::size_t(1) << 20);
    for (auto _ : state) {
        std::ifstream input(files.Plain(), std::ios::binary);
        std::ofstream output(files.Output(), std::ios::binary | std::ios::trunc);
        while (input.read(piece.data(), std::streamsize(piece.size())) || input.gcount() > 0)
            output.write(piece.data(), input.gcount());
        output.close();
        if (!output) {
            state.SkipWithError("cannot write the output");
            return;
        }
    }
    SetBytes(state);
}

// The file system's share makes these figures vary more than the others.
constexpr int kFileRepetitions = 9;

void Register()
{
    for (int iMode = crypto::kModeEcb; iMode <= crypto::kModeCfb; ++iMode) {
        const std::string strMode = kModeNames[iMode];
        benchmark::RegisterBenchmark(("File/EncryptFile/" + strMode).c_str(), EncryptFile, iMode)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(kFileRepetitions);
        benchmark::RegisterBenchmark(("File/DecryptFile/" + strMode).c_str(), DecryptFile, iMode)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(kFileRepetitions);
        benchmark::RegisterBenchmark(("File/CipherAlone/" + strMode + "/Encrypt").c_str(),
                                     CipherAlone, iMode, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(kFileRepetitions);
        benchmark::RegisterBenchmark(("File/CipherAlone/" + strMode + "/Decrypt").c_str(),
                                     CipherAlone, iMode, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(kFileRepetitions);
    }
    benchmark::RegisterBenchmark("File/Copy/Chunked", CopyChunked)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(kFileRepetitions);
    benchmark::RegisterBenchmark("File/Copy/Streams", CopyStreams)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(kFileRepetitions);
}

const bool kRegistered = (Register(), true);

} // namespace

} // namespace kovrand::bench
