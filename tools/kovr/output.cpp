// SPDX-License-Identifier: BSD-2-Clause
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors.h"

namespace kovrand::tool {

namespace {

// Writes a command's results to standard output and turns write failures into CHostError. The mode
// chosen at construction decides who speaks: Line and Table are silent in JSON mode, Emit is
// silent in text mode, and Bytes writes in both. Standard output may be buffered, so a full disk
// or closed pipe can go unnoticed until FlushStdout; call it after the last line. Bytes flushes by
// itself.
[[noreturn]] void ThrowStdoutError(int iError)
{
    throw CHostError(std::string("cannot write to standard output: ") + std::strerror(iError));
}

// A line to standard output; a failed write ends the command at once.
void WriteLine(const std::string &strText)
{
    if (std::fwrite(strText.data(), 1, strText.size(), stdout) != strText.size() ||
        std::fputc('\n', stdout) == EOF)
        ThrowStdoutError(errno);
}

} // namespace

void FlushStdout()
{
    // Cleared so that an old errno is not reported as the reason. When the stream's error flag
    // stems from an earlier write and the flush itself sets no errno, EIO is reported.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        ThrowStdoutError(errno != 0 ? errno : EIO);
}

void COutput::Line(const std::string &strText) const
{
    if (m_bJson)
        return;
    WriteLine(strText);
}

void COutput::Table(const std::vector<std::string> &headers,
                    const std::vector<std::vector<std::string>> &rows) const
{
    if (m_bJson)
        return;
    // Rows may differ in length from the headers and from each other; the longest sets the number
    // of columns.
    std::size_t iColumns = headers.size();
    for (const auto &row : rows)
        iColumns = std::max(iColumns, row.size());
    std::vector<std::size_t> widths(iColumns, 0);
    auto widen = [&](const std::vector<std::string> &row) {
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    };
    widen(headers);
    for (const auto &row : rows)
        widen(row);
    auto print = [&](const std::vector<std::string> &row) {
        std::string strLine;
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            if (i != 0)
                strLine += "  ";
            strLine += row[i];
            // The last cell of a row gets no padding, since nothing follows it to be lined up.
            if (i + 1 < row.size())
                strLine.append(widths[i] - row[i].size(), ' ');
        }
        // Empty cells at the end would leave trailing blanks. For a line of blanks alone
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is erased and an
        // empty line is printed.
        strLine.erase(strLine.find_last_not_of(' ') + 1);
        Line(strLine);
    };
    if (!headers.empty())
        print(headers);
    for (const auto &row : rows)
        print(row);
}

void COutput::Emit(const CJson &value) const
{
    if (!m_bJson)
        return;
    WriteLine(value.Dump());
}

void COutput::Bytes(const std::vector<std::uint8_t> &data) const
{
    // Empty data skips the write, as data() may then be null, but is still flushed.
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
        ThrowStdoutError(errno);
    FlushStdout();
}

std::string Printable(const std::string &strText)
{
    std::string strOut = strText;
    // Bytes from 0x80 up are left alone, so UTF-8 text passes unchanged; each replacement is one
    // for one and the length stays the same.
    for (char &c : strOut)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '.';
    return strOut;
}

} // namespace kovrand::tool
