// SPDX-License-Identifier: BSD-2-Clause
#include "capture_file.h"

#include <sstream>
#include <stdexcept>

namespace kovrand::test {

namespace {

// Turns the text of a capture into a CAPTURE, one line at a time. ReadCapture insists on the
// header, then picks a reader by a line's first word: ReadWords for the command, ReadInterface for
// an interface, ReadFrame for a request or a reply. Exchange records keep the order they have in
// the text. The running line number is handed down to the readers so that Fail can put it into the
// exception it throws.
[[noreturn]] void Fail(int iLine, const std::string &strWhat)
{
    throw std::runtime_error("capture line " + std::to_string(iLine) + ": " + strWhat);
}

// Takes one to four digits, so the result fits 16 bits. The character check is needed because
// stoul by itself accepts blanks, a sign, an 0x prefix and trailing text.
unsigned HexValue(const std::string &strText, int iLine)
{
    if (strText.empty() || strText.size() > 4 ||
        strText.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail(iLine, "not hexadecimal: " + strText);
    return unsigned(std::stoul(strText, nullptr, 16));
}

// Expands items such as "00*3 5A __*2" into 00 00 00 5A and two blanked bytes. The items together
// must give exactly 69 bytes.
CAPTURED_FRAME ReadFrame(const std::string &strText, int iLine)
{
    CAPTURED_FRAME frame;
    std::istringstream items(strText);
    std::string strItem;
    std::size_t i = 0;
    while (items >> strItem) {
        std::size_t iCount = 1;
        // A count after the star repeats the item: "00*64" sets iCount to 64 and cuts the item
        // back to "00".
        if (const std::size_t iStar = strItem.find('*'); iStar != std::string::npos) {
            iCount = std::size_t(std::stoul(strItem.substr(iStar + 1)));
            strItem.resize(iStar);
        }
        const bool bBlank = strItem == "__";
        // HexValue would let one to four digits through, so the two-digit rule is kept here.
        if (!bBlank && strItem.size() != 2)
            Fail(iLine, "not a byte: " + strItem);
        const unsigned uValue = bBlank ? 0 : HexValue(strItem, iLine);
        for (std::size_t j = 0; j < iCount; ++j, ++i) {
            // Checked before each store, so a count that is too large throws instead of writing
            // past the array.
            if (i >= frame.abBytes.size())
                Fail(iLine, "more than 69 bytes");
            frame.abBytes[i] = std::uint8_t(uValue);
            frame.abBlanked[i] = bBlank;
        }
    }
    if (i != frame.abBytes.size())
        Fail(iLine, std::to_string(i) + " bytes, not 69");
    return frame;
}

// Splits at spaces, with quotes around words that hold spaces or nothing: --name "two words" gives
// two words, and "" gives an empty one. A quote or backslash inside an unquoted word is an
// ordinary character.
std::vector<std::string> ReadWords(const std::string &strText, int iLine)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < strText.size()) {
        if (strText[i] == ' ') {
            ++i;
            continue;
        }
        std::string strWord;
        if (strText[i] == '"') {
            for (++i; i < strText.size() && strText[i] != '"'; ++i) {
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the word.
                if (strText[i] == '\\' && i + 1 < strText.size())
                    ++i;
                strWord += strText[i];
            }
            if (i == strText.size())
                Fail(iLine, "unterminated quote");
            ++i;
        } else {
            while (i < strText.size() && strText[i] != ' ')
                strWord += strText[i++];
        }
        words.push_back(strWord);
    }
    return words;
}

CAPTURED_INTERFACE ReadInterface(const std::string &strText, int iLine)
{
    CAPTURED_INTERFACE item;
    // The name has to come last, because everything after " name=" is the product name, spaces
    // included. Only the text before it is split into fields.
    const std::size_t iName = strText.find(" name=");
    if (iName == std::string::npos)
        Fail(iLine, "an interface without name=");
    item.strProduct = strText.substr(iName + 6);
    std::istringstream fields(strText.substr(0, iName));
    std::string strField;
    while (fields >> strField) {
        const std::size_t iEq = strField.find('=');
        const std::string strKey = strField.substr(0, iEq);
        const std::string strValue = iEq == std::string::npos ? "" : strField.substr(iEq + 1);
        // The three ids are hexadecimal, but length is read as decimal.
        if (strKey == "vendor")
            item.wVendorId = std::uint16_t(HexValue(strValue, iLine));
        else if (strKey == "product")
            item.wProductId = std::uint16_t(HexValue(strValue, iLine));
        else if (strKey == "version")
            item.wVersion = std::uint16_t(HexValue(strValue, iLine));
        else if (strKey == "length")
            item.wFeatureLength = std::uint16_t(std::stoul(strValue));
        else if (strKey == "serial")
            item.strSerial = strValue;
        else
            Fail(iLine, "unknown field " + strKey);
    }
    return item;
}

} // namespace

CAPTURE ReadCapture(const std::string &strText)
{
    CAPTURE capture;
    std::istringstream lines(strText);
    std::string strLine;
    int iLine = 0;
    bool bHeader = false;
    while (std::getline(lines, strLine)) {
        ++iLine;
        // Skipped lines are still counted, and they may stand before the header.
        if (strLine.empty() || strLine[0] == '#')
            continue;
        if (!bHeader) {
            if (strLine != "kovrand capture 1")
                Fail(iLine, "not a capture of version 1");
            bHeader = true;
            continue;
        }
        const std::size_t iSpace = strLine.find(' ');
        const std::string strKey = strLine.substr(0, iSpace);
        const std::string strRest = iSpace == std::string::npos ? "" : strLine.substr(iSpace + 1);
        CAPTURE_RECORD record{CAPTURE_RECORD::Kind::Request, {}, iLine};
        if (strKey == "command") {
            capture.vecCommand = ReadWords(strRest, iLine);
            continue;
        }
        if (strKey == "interface") {
            capture.vecInterfaces.push_back(ReadInterface(strRest, iLine));
            continue;
        }
        if (strKey == "exit") {
            capture.iExit = std::stoi(strRest);
            continue;
        }
        // An exchange line is told by its first word, but a fault must match as a whole line, so
        // "x write" with anything after it is unknown.
        if (strKey == ">" || strKey == "<") {
            record.eKind =
                strKey == ">" ? CAPTURE_RECORD::Kind::Request : CAPTURE_RECORD::Kind::Reply;
            record.frame = ReadFrame(strRest, iLine);
        } else if (strLine == "x write") {
            record.eKind = CAPTURE_RECORD::Kind::WriteFails;
        } else if (strLine == "x flush") {
            record.eKind = CAPTURE_RECORD::Kind::FlushFails;
        } else if (strLine == "x read") {
            record.eKind = CAPTURE_RECORD::Kind::ReadFails;
        } else {
            Fail(iLine, "unknown record: " + strLine);
        }
        capture.vecRecords.push_back(record);
    }
    // Reached when the text has nothing but blank lines and comments, or no lines, in which case
    // the number reported is 0.
    if (!bHeader)
        Fail(iLine, "empty");
    return capture;
}

} // namespace kovrand::test
