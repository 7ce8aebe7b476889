// SPDX-License-Identifier: BSD-2-Clause
#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace kovrand::test {

namespace {

// Turns one JSON text into a tree of JSON_VALUE by recursive descent. ParseJson sets a parser on
// the caller's string and calls Document, which reads one value and refuses anything but blanks
// after it. Value chooses its branch from the first character and calls itself for the members and
// items inside. The methods share one position, m_iPos, which only moves forward, and text that
// fits no branch ends in Fail, which throws with that position and the whole text.
class CParser {
public:
    explicit CParser(const std::string &strText) : m_strText(strText) {}

    JSON_VALUE Document()
    {
        JSON_VALUE value = Value();
        // Blanks may follow the value; without this skip a text that ends in a newline would be
        // refused below.
        Space();
        if (m_iPos != m_strText.size())
            Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string &strWhat) const
    {
        throw std::runtime_error("not JSON (" + strWhat + " at " + std::to_string(m_iPos) +
                                 "): " + m_strText);
    }
    void Space()
    {
        while (m_iPos < m_strText.size() &&
               (m_strText[m_iPos] == ' ' || m_strText[m_iPos] == '\n' ||
                m_strText[m_iPos] == '\r' || m_strText[m_iPos] == '\t'))
            ++m_iPos;
    }
    bool Take(char c)
    {
        // Blanks go even when c is not there, so a failed Take leaves m_iPos on the next token and
        // another character can be tried.
        Space();
        if (m_iPos < m_strText.size() && m_strText[m_iPos] == c) {
            ++m_iPos;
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
        // The position moves on a full match only, so Value can try one word after another from
        // the same place. A remainder shorter than the word compares unequal.
        const std::string strExpected = szWord;
        if (m_strText.compare(m_iPos, strExpected.size(), strExpected) != 0)
            return false;
        m_iPos += strExpected.size();
        return true;
    }
    std::string String()
    {
        Expect('"');
        std::string strOut;
        while (m_iPos < m_strText.size() && m_strText[m_iPos] != '"') {
            char c = m_strText[m_iPos++];
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("control character in a string");
            if (c != '\\') {
                strOut += c;
                continue;
            }
            if (m_iPos >= m_strText.size())
                Fail("escape at the end");
            c = m_strText[m_iPos++];
            switch (c) {
            case '"':
            case '\\':
            case '/':
                strOut += c;
                break;
            case 'n':
                strOut += '\n';
                break;
            case 'r':
                strOut += '\r';
                break;
            case 't':
                strOut += '\t';
                break;
            case 'b':
                strOut += '\b';
                break;
            case 'f':
                strOut += '\f';
                break;
            case 'u': {
                if (m_iPos + 4 > m_strText.size())
                    Fail("short \\u escape");
                const unsigned long uCode =
                    std::strtoul(m_strText.substr(m_iPos, 4).c_str(), nullptr, 16);
                m_iPos += 4;
                if (uCode < 0x80) {
                    strOut += char(uCode);
                } else if (uCode < 0x800) {
                    strOut += char(0xC0 | (uCode >> 6));
                    strOut += char(0x80 | (uCode & 0x3F));
                } else {
                    strOut += char(0xE0 | (uCode >> 12));
                    strOut += char(0x80 | ((uCode >> 6) & 0x3F));
                    strOut += char(0x80 | (uCode & 0x3F));
                }
                break;
            }
            default:
                Fail("unknown escape");
            }
        }
        if (m_iPos >= m_strText.size())
            Fail("unterminated string");
        ++m_iPos;
        return strOut;
    }
    JSON_VALUE Value()
    {
        Space();
        JSON_VALUE value;
        if (m_iPos >= m_strText.size())
            Fail("no value");
        const char c = m_strText[m_iPos];
        if (c == '{') {
            ++m_iPos;
            value.eKind = JSON_VALUE::Kind::Object;
            // The empty object is settled here because the loop demands a member on each turn; for
            // the same reason a comma before the closing brace is refused.
            if (Take('}'))
                return value;
            do {
                Space();
                const std::string strKey = String();
                Expect(':');
                // A key that comes twice keeps its last value.
                value.mapMembers[strKey] = Value();
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++m_iPos;
            value.eKind = JSON_VALUE::Kind::Array;
            if (Take(']'))
                return value;
            do
                value.vecItems.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.eKind = JSON_VALUE::Kind::String;
            value.strValue = String();
        } else if (Word("true") || Word("false")) {
            value.eKind = JSON_VALUE::Kind::Bool;
            // The word is already passed, so the two letters behind m_iPos are 'ue' for true and
            // 'se' for false.
            value.bValue = m_strText[m_iPos - 1] == 'e' && m_strText[m_iPos - 2] == 'u';
        } else if (Word("null")) {
        } else {
            const char *pStart = m_strText.c_str() + m_iPos;
            char *pEnd = nullptr;
            value.eKind = JSON_VALUE::Kind::Number;
            // strtod reports through pEnd where the number stopped: on "24}" the position moves by
            // 2. If pEnd has not moved, no number was there.
            value.dValue = std::strtod(pStart, &pEnd);
            if (pEnd == pStart)
                Fail("unexpected character");
            m_iPos += std::size_t(pEnd - pStart);
        }
        return value;
    }

    // Held by reference, so the string must outlive the parser; in ParseJson the parser lasts for
    // one expression only.
    const std::string &m_strText;
    std::size_t m_iPos = 0;
};

} // namespace

JSON_VALUE ParseJson(const std::string &strText) { return CParser(strText).Document(); }

} // namespace kovrand::test
