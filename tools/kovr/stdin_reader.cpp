// SPDX-License-Identifier: BSD-2-Clause
#include "stdin_reader.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <unistd.h>

#include "errors.h"
#include "terminal.h"

namespace kovrand::tool {

namespace {

// Reads standard input and other descriptors as lines, secrets or one block of data. The line
// readers take one byte at a time, so nothing past the line end is consumed, while ReadStdinAll
// takes the rest in chunks. A line given back waits in a single slot that the standard input
// readers empty before they touch the descriptor; ReadLineFrom and ReadSecretLineFrom do not look
// at it.
int g_iLinesRead = 0;
std::optional<std::string> g_unreadLine;

// One byte of a descriptor: 1 read, 0 end of input.
int ReadByte(int iFd, std::uint8_t *pByte)
{
    for (;;) {
        const ssize_t n = ::read(iFd, pByte, 1);
        if (n == 1)
            return 1;
        if (n == 0)
            return 0;
        // A signal that interrupts the read is no error: the loop tries again.
        if (errno != EINTR)
            throw CHostError(iFd == STDIN_FILENO ? std::string("cannot read standard input")
                                                 : "cannot read input " + std::to_string(iFd));
    }
}

} // namespace

bool StdinIsTerminal() { return IsTerminalStream(STDIN_FILENO); }
bool StderrIsTerminal() { return IsTerminalStream(STDERR_FILENO); }
bool StdoutIsTerminal() { return IsTerminalStream(STDOUT_FILENO); }

bool ReadLineFrom(int iFd, std::string &strLine)
{
    strLine.clear();
    std::uint8_t b = 0;
    bool bAny = false;
    while (ReadByte(iFd, &b) == 1) {
        bAny = true;
        if (b == '\n')
            break;
        strLine += char(b);
    }
    // An empty line still returns true, because its \n was read; only an end of input before the
    // first byte returns false.
    if (!bAny)
        return false;
    // One \r goes with the line end: "ab\r\n" gives "ab".
    if (!strLine.empty() && strLine.back() == '\r')
        strLine.pop_back();
    return true;
}

bool ReadSecretLineFrom(int iFd, CSecret &secret)
{
    secret.Wipe();
    std::uint8_t b = 0;
    bool bAny = false, bTooLong = false;
    while (ReadByte(iFd, &b) == 1) {
        bAny = true;
        if (b == '\n')
            break;
        if (!secret.Append(b))
            bTooLong = true; // read on to the end of the line all the same
    }
    b = 0;
    if (!bAny)
        return false;
    if (bTooLong) {
        // The part that did fit is wiped before the throw, so the caller's secret holds no
        // truncated PIN.
        secret.Wipe();
        throw CUsageError("a PIN or key line is longer than " +
                          std::to_string(CSecret::kMaxLength) + " bytes");
    }
    if (!secret.Empty() && secret.Data()[secret.Size() - 1] == '\r')
        secret.PopBack();
    return true;
}

bool ReadStdinLine(std::string &strLine)
{
    if (g_unreadLine) {
        strLine = std::move(*g_unreadLine);
        g_unreadLine.reset();
        ++g_iLinesRead;
        return true;
    }
    if (!ReadLineFrom(STDIN_FILENO, strLine))
        return false;
    ++g_iLinesRead;
    return true;
}

bool ReadStdinSecret(CSecret &secret)
{
    if (g_unreadLine) {
        secret.Wipe();
        for (char c : *g_unreadLine)
            secret.Append(std::uint8_t(c));
        g_unreadLine.reset();
        ++g_iLinesRead;
        return true;
    }
    if (!ReadSecretLineFrom(STDIN_FILENO, secret))
        return false;
    ++g_iLinesRead;
    return true;
}

void UnreadStdinLine(std::string strLine)
{
    // The slot holds one line, so a second call before a read replaces the first. The count goes
    // down because ReadStdinLine or ReadStdinSecret will count the line again.
    g_unreadLine = std::move(strLine);
    --g_iLinesRead;
}

std::vector<std::uint8_t> ReadStdinAll()
{
    if (StdinIsTerminal())
        std::fprintf(stderr, "kovr: reading the data from the terminal; %s ends it\n",
                     EndOfInputKeys());
    std::vector<std::uint8_t> data;
    if (g_unreadLine) {
        // The line was stored without its end, so a \n is put back to keep it apart from the data
        // that follows.
        data.assign(g_unreadLine->begin(), g_unreadLine->end());
        data.push_back('\n');
        g_unreadLine.reset();
    }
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
