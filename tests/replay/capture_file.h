// SPDX-License-Identifier: BSD-2-Clause
// A capture file (docs/captures.md) read back: the command line, the
// interfaces, the exchange records and the exit code. Written apart from
// kovr's writer, so that the replay reads what the format says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kovrand::test {

struct CAPTURED_FRAME {
    std::array<std::uint8_t, 69> abBytes{};
    std::array<bool, 69> abBlanked{}; // not compared
};

struct CAPTURED_INTERFACE {
    std::uint16_t wVendorId = 0, wProductId = 0, wVersion = 0, wFeatureLength = 0;
    std::string strSerial, strProduct;
};

struct CAPTURE_RECORD {
    enum class Kind { Request, Reply, WriteFails, FlushFails, ReadFails } eKind;
    CAPTURED_FRAME frame; // Request and Reply
    int iLine = 0;        // in the file, for messages
};

struct CAPTURE {
    std::vector<std::string> vecCommand; // kovr's words
    std::vector<CAPTURED_INTERFACE> vecInterfaces;
    std::vector<CAPTURE_RECORD> vecRecords;
    int iExit = 0;
};

// Throws std::runtime_error naming the line for anything off the format.
CAPTURE ReadCapture(const std::string &strText);

} // namespace kovrand::test
