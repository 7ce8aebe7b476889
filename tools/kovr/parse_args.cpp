// SPDX-License-Identifier: BSD-2-Clause
#include "parse_args.h"

#include <cctype>
#include <cstdio>

#include "errors.h"

namespace kovrand::tool {

// Turns typed arguments into numbers, ids, GUIDs and directory selectors, and ids and GUIDs back
// into text. Numbers all go through TryParseNumber, which returns a reason on failure; ParseNumber
// turns that reason into a CUsageError naming the argument. ParseId also adds to a file-wide note
// on decimal ids, which grows across calls until TakeDecimalIdNote collects it, so the note has to
// be taken after the parsing it is about.
bool TryParseNumber(const std::string &strText, std::int64_t iMin, std::int64_t iMax,
                    std::int64_t &iValue, std::string &strWhy)
{
    // A bare "0x" is too short to count as hexadecimal and then fails at the x as a decimal
    // number. Signs are not accepted in either form.
    const bool bHex =
        strText.size() > 2 && strText[0] == '0' && (strText[1] == 'x' || strText[1] == 'X');
    const std::size_t iStart = bHex ? 2 : 0;
    // Set in advance as the reason for every early return below; the range check replaces it and
    // success clears it.
    strWhy = "'" + strText + "' is not a number";
    if (strText.size() == iStart || strText.size() - iStart > 18)
        return false;
    iValue = 0;
    for (std::size_t i = iStart; i < strText.size(); ++i) {
        const char c = strText[i];
        int iDigit;
        if (c >= '0' && c <= '9')
            iDigit = c - '0';
        else if (bHex && c >= 'a' && c <= 'f')
            iDigit = c - 'a' + 10;
        else if (bHex && c >= 'A' && c <= 'F')
            iDigit = c - 'A' + 10;
        else
            return false;
        // "0x1F" goes from 1 to 1 * 16 + 15 = 31. iValue is written as the digits are read, so
        // after a failure it may hold a partial number and must not be used.
        iValue = iValue * (bHex ? 16 : 10) + iDigit;
    }
    if (iValue < iMin || iValue > iMax) {
        strWhy = strText + " is out of range (" + std::to_string(iMin) + " to " +
                 std::to_string(iMax) + ")";
        return false;
    }
    strWhy.clear();
    return true;
}

std::int64_t ParseNumber(const std::string &strText, std::int64_t iMin, std::int64_t iMax,
                         const std::string &strWhat)
{
    std::int64_t iValue = 0;
    std::string strWhy;
    if (!TryParseNumber(strText, iMin, iMax, iValue, strWhy))
        throw CUsageError(strWhat + ": " + strWhy);
    return iValue;
}

namespace {

// Ids typed in decimal since the last TakeDecimalIdNote, for the note that
// says how they were read.
std::string g_strDecimalIds;

std::uint8_t ParseId(const std::string &strText, std::int64_t iMin, const std::string &strWhat)
{
    // The upper bound of 255 is what makes the narrowing to one byte lose nothing.
    const auto bId = std::uint8_t(ParseNumber(strText, iMin, 255, strWhat));
    // A decimal id from 10 up reads differently from the hexadecimal of
    // the listings; a failure then says how it was read.
    if (bId >= 10 && strText.find_first_not_of("0123456789") == std::string::npos) {
        // Typing 10 gives the note "10 is decimal, 0x0A; the id ls shows as 0x10 is typed 0x10".
        std::string strNote = strText + " is decimal, " + IdText(bId);
        // Ids are listed with two hexadecimal digits, so a longer entry such as 200 cannot have
        // been copied from a listing.
        if (strText.size() <= 2)
            strNote += "; the id ls shows as 0x" + strText + " is typed 0x" + strText;
        // The same id typed twice is noted once; different notes are joined with a semicolon.
        if (g_strDecimalIds.find(strNote) == std::string::npos)
            g_strDecimalIds += (g_strDecimalIds.empty() ? "" : "; ") + strNote;
    }
    return bId;
}

} // namespace

// The swap leaves the shared note empty, so each note is handed out once and does not turn up with
// a later command's failure.
std::string TakeDecimalIdNote()
{
    std::string strNote;
    strNote.swap(g_strDecimalIds);
    return strNote;
}

// The minimum of 1 refuses file id 0, while a directory id may be 0 for the root.
std::uint8_t ParseFileId(const std::string &strText) { return ParseId(strText, 1, "file id"); }

std::uint8_t ParseFileLevel(const std::string &strText, const std::string &strWhat)
{
    return std::uint8_t(ParseNumber(strText, 0, 2, strWhat));
}

// Dashes are dropped wherever they stand and braces only at the very ends, so the check rests on
// the count of 32 digits. The result has upper-case digits grouped 8-4-4-4-12 without braces, the
// same form as GuidText, so the two can be compared as strings.
std::string CanonicalGuid(const std::string &strText)
{
    std::string strDigits;
    for (std::size_t i = 0; i < strText.size(); ++i) {
        const char c = strText[i];
        if (std::isxdigit(static_cast<unsigned char>(c)))
            strDigits += char(std::toupper(static_cast<unsigned char>(c)));
        else if (c == '-' || (c == '{' && i == 0) || (c == '}' && i + 1 == strText.size()))
            continue;
        else
            throw CUsageError("GUID: '" + strText + "' is not a GUID (32 hexadecimal digits)");
    }
    if (strDigits.size() != 32)
        throw CUsageError("GUID: '" + strText + "' is not a GUID (32 hexadecimal digits)");
    return strDigits.substr(0, 8) + "-" + strDigits.substr(8, 4) + "-" + strDigits.substr(12, 4) +
           "-" + strDigits.substr(16, 4) + "-" + strDigits.substr(20);
}

std::string GuidText(const std::uint8_t *pGuid)
{
    char szText[40];
    // The first three fields are stored with the low byte first and are printed reversed: bytes 78
    // 56 34 12 read 12345678. The last eight bytes keep their order. pGuid must point to 16 bytes.
    std::snprintf(szText, sizeof szText,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", pGuid[3],
                  pGuid[2], pGuid[1], pGuid[0], pGuid[5], pGuid[4], pGuid[7], pGuid[6], pGuid[8],
                  pGuid[9], pGuid[10], pGuid[11], pGuid[12], pGuid[13], pGuid[14], pGuid[15]);
    return szText;
}

DIR_SELECTOR ParseDirSelector(const std::string &strText)
{
    DIR_SELECTOR selector;
    // rfind with position 0 can match only at the start, so this is a prefix test. The prefixes
    // are tried first, since the bare-word branch further down would otherwise reject them.
    if (strText.rfind("name:", 0) == 0) {
        selector.eKind = DIR_SELECTOR::Kind::Name;
        selector.strKey = strText.substr(5);
        if (selector.strKey.empty())
            throw CUsageError("directory: 'name:' needs a name after it");
    } else if (strText.rfind("guid:", 0) == 0) {
        selector.eKind = DIR_SELECTOR::Kind::Guid;
        selector.strKey = CanonicalGuid(strText.substr(5));
    } else if (strText == "/" || strText == "root" || strText == "..") {
        // Directories lie under the root, so ".." is the root from each.
        selector.bId = 0;
    } else if (!strText.empty() && !std::isdigit(static_cast<unsigned char>(strText[0]))) {
        // A bare word is most likely a directory's name.
        throw CUsageError("directory id: '" + strText +
                          "' is not a number (a directory by its name is name:" + strText + ")");
    } else {
        // Reached by text starting with a digit and by empty text, which ParseId rejects as not a
        // number. A decimal id is noted here too.
        selector.bId = ParseId(strText, 0, "directory id");
    }
    return selector;
}

// Names and GUIDs are described as typed or normalised, without asking the token whether such a
// directory exists.
std::string DIR_SELECTOR::Describe() const
{
    switch (eKind) {
    case Kind::Name:
        return "directory named '" + strKey + "'";
    case Kind::Guid:
        return "directory with GUID " + strKey;
    case Kind::Id:
        break;
    }
    return bId == 0 ? std::string("the root") : "directory " + IdText(bId);
}

// Two upper-case digits with leading zero, so 10 reads 0x0A; the four characters and the
// terminator fit the buffer for any byte.
std::string IdText(std::uint8_t bId)
{
    char szText[8];
    std::snprintf(szText, sizeof szText, "0x%02X", bId);
    return szText;
}

} // namespace kovrand::tool
