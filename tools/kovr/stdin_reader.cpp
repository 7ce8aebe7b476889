#include "stdin_reader.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "errors.h"

namespace kovrand::tool {

namespace {

int g_iLinesRead = 0;

// One byte of standard input: 1 read, 0 end of input.
int ReadByte(std::uint8_t *pByte)
{
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, pByte, 1);
        if (n == 1)
            return 1;
        if (n == 0)
            return 0;
        if (errno != EINTR)
            throw CHostError("cannot read standard input");
    }
}

} // namespace

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool ReadStdinLine(std::string &szLine)
{
    szLine.clear();
    std::uint8_t b = 0;
    bool bAny = false;
    while (ReadByte(&b) == 1) {
        bAny = true;
        if (b == '\n')
            break;
        szLine += char(b);
    }
    if (!bAny)
        return false;
    ++g_iLinesRead;
    if (!szLine.empty() && szLine.back() == '\r')
        szLine.pop_back();
    return true;
}

bool ReadStdinSecret(CSecret &secret)
{
    secret.Wipe();
    std::uint8_t b = 0;
    bool bAny = false, bTooLong = false;
    while (ReadByte(&b) == 1) {
        bAny = true;
        if (b == '\n')
            break;
        if (!secret.Append(b))
            bTooLong = true; // read on to the end of the line all the same
    }
    b = 0;
    if (!bAny)
        return false;
    ++g_iLinesRead;
    if (bTooLong) {
        secret.Wipe();
        throw CUsageError("a PIN or key line is longer than " +
                          std::to_string(CSecret::kMaxLength) + " bytes");
    }
    if (!secret.Empty() && secret.Data()[secret.Size() - 1] == '\r')
        secret.PopBack();
    return true;
}

std::vector<std::uint8_t> ReadStdinAll()
{
    if (StdinIsTerminal())
        std::fputs("kovr: reading the data from the terminal; Ctrl-D ends it\n", stderr);
    std::vector<std::uint8_t> data;
    std::uint8_t abChunk[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, abChunk, sizeof abChunk);
        if (n > 0) {
            data.insert(data.end(), abChunk, abChunk + n);
            continue;
        }
        if (n == 0)
            break;
        if (errno != EINTR)
            throw CHostError("cannot read standard input");
    }
    return data;
}

int StdinLinesRead() { return g_iLinesRead; }

} // namespace kovrand::tool
