#include "output.h"

#include <algorithm>
#include <cstdio>

#include "errors.h"

namespace kovrand::tool {

void COutput::Line(const std::string &szText) const
{
    if (m_bJson)
        return;
    std::fwrite(szText.data(), 1, szText.size(), stdout);
    std::fputc('\n', stdout);
}

void COutput::Table(const std::vector<std::string> &headers,
                    const std::vector<std::vector<std::string>> &rows) const
{
    if (m_bJson)
        return;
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
        std::string szLine;
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            if (i != 0)
                szLine += "  ";
            szLine += row[i];
            if (i + 1 < row.size())
                szLine.append(widths[i] - row[i].size(), ' ');
        }
        szLine.erase(szLine.find_last_not_of(' ') + 1);
        Line(szLine);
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
    const std::string szText = value.Dump();
    std::fwrite(szText.data(), 1, szText.size(), stdout);
    std::fputc('\n', stdout);
}

void COutput::Bytes(const std::vector<std::uint8_t> &data) const
{
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
        throw CHostError("cannot write to standard output");
    std::fflush(stdout);
}

std::string Printable(const std::string &szText)
{
    std::string szOut = szText;
    for (char &c : szOut)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '.';
    return szOut;
}

} // namespace kovrand::tool
