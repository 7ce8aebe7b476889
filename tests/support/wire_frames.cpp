// SPDX-License-Identifier: BSD-2-Clause
#include "support/wire_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace kovrand::test::wire {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

WIRE_FRAME FrameOf(std::string_view svText)
{
    WIRE_FRAME frame{};
    std::size_t iAt = 0;
    while (!svText.empty()) {
        const std::size_t iSpace = svText.find(' ');
        const std::string_view svWord = svText.substr(0, iSpace);
        svText = iSpace == std::string_view::npos ? std::string_view() : svText.substr(iSpace + 1);
        if (svWord.empty())
            continue;
        std::size_t iCount = 1;
        if (svWord.size() > 3 && svWord[2] == '*')
            iCount = std::stoul(std::string(svWord.substr(3)));
        else if (svWord.size() != 2) {
            ADD_FAILURE() << "bad byte \"" << svWord << "\" in a frame's text";
            return {};
        }
        const int iHigh = HexValue(svWord[0]), iLow = HexValue(svWord[1]);
        if (iHigh < 0 || iLow < 0 || iAt + iCount > frame.size()) {
            ADD_FAILURE() << "bad byte or too many bytes at \"" << svWord << "\"";
            return {};
        }
        for (std::size_t i = 0; i < iCount; ++i)
            frame[iAt++] = std::uint8_t(iHigh * 16 + iLow);
    }
    if (iAt != frame.size())
        ADD_FAILURE() << "a frame's text makes " << iAt << " bytes, not " << frame.size();
    return frame;
}

} // namespace kovrand::test::wire
