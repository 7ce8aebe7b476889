// SPDX-License-Identifier: BSD-2-Clause
#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace kovrand::test {

namespace {

class CParser {
public:
    explicit CParser(const std::string &szText) : m_szText(szText) {}

    JSON_VALUE Document()
    {
        JSON_VALUE value = Value();
        Space();
        if (m_i != m_szText.size())
            Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string &szWhat) const
    {
        throw std::runtime_error("not JSON (" + szWhat + " at " + std::to_string(m_i) + "): " + m_szText);
    }
    void Space()
    {
        while (m_i < m_szText.size() && (m_szText[m_i] == ' ' || m_szText[m_i] == '\n' ||
                                         m_szText[m_i] == '\r' || m_szText[m_i] == '\t'))
            ++m_i;
    }
    bool Take(char c)
    {
        Space();
        if (m_i < m_szText.size() && m_szText[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Take(c))
            Fail(std::string("expected '") + c + "'");
    }
    bool Word(const char *szWord)
    {
        const std::string szExpected = szWord;
        if (m_szText.compare(m_i, szExpected.size(), szExpected) != 0)
            return false;
        m_i += szExpected.size();
        return true;
    }
    std::string String()
    {
        Expect('"');
        std::string szOut;
        while (m_i < m_szText.size() && m_szText[m_i] != '"') {
            char c = m_szText[m_i++];
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("control character in a string");
            if (c != '\\') {
                szOut += c;
                continue;
            }
            if (m_i >= m_szText.size())
                Fail("escape at the end");
            c = m_szText[m_i++];
            switch (c) {
            case '"': case '\\': case '/': szOut += c; break;
            case 'n': szOut += '\n'; break;
            case 'r': szOut += '\r'; break;
            case 't': szOut += '\t'; break;
            case 'b': szOut += '\b'; break;
            case 'f': szOut += '\f'; break;
            case 'u': {
                if (m_i + 4 > m_szText.size())
                    Fail("short \\u escape");
                const unsigned long uCode = std::strtoul(m_szText.substr(m_i, 4).c_str(), nullptr, 16);
                m_i += 4;
                if (uCode < 0x80) {
                    szOut += char(uCode);
                } else if (uCode < 0x800) {
                    szOut += char(0xC0 | (uCode >> 6));
                    szOut += char(0x80 | (uCode & 0x3F));
                } else {
                    szOut += char(0xE0 | (uCode >> 12));
                    szOut += char(0x80 | ((uCode >> 6) & 0x3F));
                    szOut += char(0x80 | (uCode & 0x3F));
                }
                break;
            }
            default: Fail("unknown escape");
            }
        }
        if (m_i >= m_szText.size())
            Fail("unterminated string");
        ++m_i;
        return szOut;
    }
    JSON_VALUE Value()
    {
        Space();
        JSON_VALUE value;
        if (m_i >= m_szText.size())
            Fail("no value");
        const char c = m_szText[m_i];
        if (c == '{') {
            ++m_i;
            value.eKind = JSON_VALUE::Kind::Object;
            if (Take('}'))
                return value;
            do {
                Space();
                const std::string szKey = String();
                Expect(':');
                value.members[szKey] = Value();
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++m_i;
            value.eKind = JSON_VALUE::Kind::Array;
            if (Take(']'))
                return value;
            do
                value.items.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.eKind = JSON_VALUE::Kind::String;
            value.szValue = String();
        } else if (Word("true") || Word("false")) {
            value.eKind = JSON_VALUE::Kind::Bool;
            value.bValue = m_szText[m_i - 1] == 'e' && m_szText[m_i - 2] == 'u';
        } else if (Word("null")) {
        } else {
            const char *pStart = m_szText.c_str() + m_i;
            char *pEnd = nullptr;
            value.eKind = JSON_VALUE::Kind::Number;
            value.dValue = std::strtod(pStart, &pEnd);
            if (pEnd == pStart)
                Fail("unexpected character");
            m_i += std::size_t(pEnd - pStart);
        }
        return value;
    }

    const std::string &m_szText;
    std::size_t m_i = 0;
};

} // namespace

JSON_VALUE ParseJson(const std::string &szText)
{
    return CParser(szText).Document();
}

} // namespace kovrand::test
