// SPDX-License-Identifier: BSD-2-Clause
#include "json_writer.h"

#include <cstdio>

namespace kovrand::tool {

namespace {

// Length of the well-formed UTF-8 sequence starting at i, or 0.
std::size_t Utf8SequenceLength(const std::string &strText, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(strText[i]);
    std::size_t iLength = 0;
    std::uint32_t dwCode = 0;
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards would lie beyond Unicode, so
    // neither counts as a lead byte; a stray continuation byte also ends in the 0 below.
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
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + iLength > strText.size())
        return 0;
    for (std::size_t k = 1; k < iLength; ++k) {
        const unsigned char d = static_cast<unsigned char>(strText[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 0x03, and 0x03 << 6 | 0x29 gives
        // 0xE9.
        dwCode = (dwCode << 6) | (d & 0x3F);
    }
    // Two-byte forms need no overlong test, since a lead of 0xC2 already means at least 0x80. E0
    // 80 80 decodes to 0 and is refused here, as are ED A0 80 (0xD800, a surrogate) and F4 90 80
    // 80 (0x110000).
    const bool bOverlong = (iLength == 3 && dwCode < 0x800) || (iLength == 4 && dwCode < 0x10000);
    const bool bSurrogate = dwCode >= 0xD800 && dwCode <= 0xDFFF;
    if (bOverlong || bSurrogate || dwCode > 0x10FFFF)
        return 0;
    return iLength;
}

} // namespace

// Setting the kind up front matters for an object that never gets a member: it dumps as {} and not
// as null.
CJson CJson::Object()
{
    CJson value;
    value.m_eKind = Kind::Object;
    return value;
}

// Like Object, this makes a value that dumps as [] while nothing has been pushed.
CJson CJson::Array()
{
    CJson value;
    value.m_eKind = Kind::Array;
    return value;
}

// Makes the value an object whatever it was before. The search is linear, and a replaced member
// keeps its first place: setting a, b and then a again dumps a before b.
CJson &CJson::Set(const std::string &strKey, CJson value)
{
    m_eKind = Kind::Object;
    for (auto &member : m_vecMembers)
        if (member.first == strKey) {
            member.second = std::move(value);
            return *this;
        }
    m_vecMembers.emplace_back(strKey, std::move(value));
    return *this;
}

// Makes the value an array whatever it was; members set earlier stay stored, but DumpTo looks only
// at the kind and no longer writes them.
CJson &CJson::Push(CJson value)
{
    m_eKind = Kind::Array;
    m_vecItems.push_back(std::move(value));
    return *this;
}

std::string CJson::Dump() const
{
    std::string strOut;
    DumpTo(strOut);
    return strOut;
}

// Appends to strOut, quotes included; member names and string values both pass through here, so
// they follow the same escaping.
void CJson::Quote(const std::string &strText, std::string &strOut)
{
    strOut += '"';
    for (std::size_t i = 0; i < strText.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(strText[i]);
        if (c >= 0x80) {
            // Token data need not be UTF-8: valid sequences pass, any other
            // byte is written as the code point of the same value.
            const std::size_t iLength = Utf8SequenceLength(strText, i);
            if (iLength != 0) {
                strOut.append(strText, i, iLength);
                // The loop's own ++i steps over the last byte of the sequence.
                i += iLength - 1;
            } else {
                char szEscape[8];
                std::snprintf(szEscape, sizeof szEscape, "\\u%04x", unsigned(c));
                strOut += szEscape;
            }
            continue;
        }
        switch (c) {
        case '"':
            strOut += "\\\"";
            break;
        case '\\':
            strOut += "\\\\";
            break;
        case '\n':
            strOut += "\\n";
            break;
        case '\r':
            strOut += "\\r";
            break;
        case '\t':
            strOut += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char szEscape[8];
                std::snprintf(szEscape, sizeof szEscape, "\\u%04x", unsigned(c));
                strOut += szEscape;
            } else {
                strOut += char(c);
            }
        }
    }
    strOut += '"';
}

// Nested values append to the same string in turn, so the recursion goes as deep as the value is
// nested.
void CJson::DumpTo(std::string &strOut) const
{
    switch (m_eKind) {
    case Kind::Null:
        strOut += "null";
        break;
    case Kind::Bool:
        strOut += m_bValue ? "true" : "false";
        break;
    case Kind::Number:
        strOut += std::to_string(m_iValue);
        break;
    case Kind::String:
        Quote(m_strValue, strOut);
        break;
    case Kind::Array:
        strOut += '[';
        for (std::size_t i = 0; i < m_vecItems.size(); ++i) {
            if (i != 0)
                strOut += ',';
            m_vecItems[i].DumpTo(strOut);
        }
        strOut += ']';
        break;
    case Kind::Object:
        strOut += '{';
        for (std::size_t i = 0; i < m_vecMembers.size(); ++i) {
            if (i != 0)
                strOut += ',';
            Quote(m_vecMembers[i].first, strOut);
            strOut += ':';
            m_vecMembers[i].second.DumpTo(strOut);
        }
        strOut += '}';
        break;
    }
}

} // namespace kovrand::tool
