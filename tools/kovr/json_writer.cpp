#include "json_writer.h"

#include <cstdio>

namespace kovrand::tool {

namespace {

// Length of the well-formed UTF-8 sequence starting at i, or 0.
std::size_t Utf8SequenceLength(const std::string &szText, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(szText[i]);
    std::size_t iLength = 0;
    std::uint32_t dwCode = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        iLength = 2;
        dwCode = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        iLength = 3;
        dwCode = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        iLength = 4;
        dwCode = c & 0x07;
    } else {
        return 0;
    }
    if (i + iLength > szText.size())
        return 0;
    for (std::size_t k = 1; k < iLength; ++k) {
        const unsigned char d = static_cast<unsigned char>(szText[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        dwCode = (dwCode << 6) | (d & 0x3F);
    }
    const bool bOverlong = (iLength == 3 && dwCode < 0x800) || (iLength == 4 && dwCode < 0x10000);
    const bool bSurrogate = dwCode >= 0xD800 && dwCode <= 0xDFFF;
    if (bOverlong || bSurrogate || dwCode > 0x10FFFF)
        return 0;
    return iLength;
}

} // namespace

CJson CJson::Object()
{
    CJson value;
    value.m_eKind = Kind::Object;
    return value;
}

CJson CJson::Array()
{
    CJson value;
    value.m_eKind = Kind::Array;
    return value;
}

CJson &CJson::Set(const std::string &szKey, CJson value)
{
    m_eKind = Kind::Object;
    for (auto &member : m_members)
        if (member.first == szKey) {
            member.second = std::move(value);
            return *this;
        }
    m_members.emplace_back(szKey, std::move(value));
    return *this;
}

CJson &CJson::Push(CJson value)
{
    m_eKind = Kind::Array;
    m_items.push_back(std::move(value));
    return *this;
}

std::string CJson::Dump() const
{
    std::string szOut;
    DumpTo(szOut);
    return szOut;
}

void CJson::Quote(const std::string &szText, std::string &szOut)
{
    szOut += '"';
    for (std::size_t i = 0; i < szText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(szText[i]);
        if (c >= 0x80) {
            // Token data need not be UTF-8: valid sequences pass, any other
            // byte is written as the code point of the same value.
            const std::size_t iLength = Utf8SequenceLength(szText, i);
            if (iLength != 0) {
                szOut.append(szText, i, iLength);
                i += iLength - 1;
            } else {
                char szEscape[8];
                std::snprintf(szEscape, sizeof szEscape, "\\u%04x", unsigned(c));
                szOut += szEscape;
            }
            continue;
        }
        switch (c) {
        case '"': szOut += "\\\""; break;
        case '\\': szOut += "\\\\"; break;
        case '\n': szOut += "\\n"; break;
        case '\r': szOut += "\\r"; break;
        case '\t': szOut += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char szEscape[8];
                std::snprintf(szEscape, sizeof szEscape, "\\u%04x", unsigned(c));
                szOut += szEscape;
            } else {
                szOut += char(c);
            }
        }
    }
    szOut += '"';
}

void CJson::DumpTo(std::string &szOut) const
{
    switch (m_eKind) {
    case Kind::Null: szOut += "null"; break;
    case Kind::Bool: szOut += m_bValue ? "true" : "false"; break;
    case Kind::Number: szOut += std::to_string(m_iValue); break;
    case Kind::String: Quote(m_szValue, szOut); break;
    case Kind::Array:
        szOut += '[';
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (i != 0)
                szOut += ',';
            m_items[i].DumpTo(szOut);
        }
        szOut += ']';
        break;
    case Kind::Object:
        szOut += '{';
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            if (i != 0)
                szOut += ',';
            Quote(m_members[i].first, szOut);
            szOut += ':';
            m_members[i].second.DumpTo(szOut);
        }
        szOut += '}';
        break;
    }
}

} // namespace kovrand::tool
