// SPDX-License-Identifier: BSD-2-Clause
// What a command reports: sentences and tables by default, one JSON value
// per command with --json. Everything here goes to standard output; errors,
// prompts and progress go to standard error elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json_writer.h"

namespace kovrand::tool {

class COutput {
public:
    explicit COutput(bool bJson) : m_bJson(bJson) {}

    bool Json() const { return m_bJson; }
    // A line of the text form (nothing in JSON mode).
    void Line(const std::string &strText) const;
    // A table of the text form: columns padded to their widest cell; no
    // header line when headers is empty.
    void Table(const std::vector<std::string> &headers,
               const std::vector<std::vector<std::string>> &rows) const;
    // The JSON form (nothing in text mode).
    void Emit(const CJson &value) const;
    // Raw bytes to standard output, whatever the mode.
    void Bytes(const std::vector<std::uint8_t> &data) const;

private:
    bool m_bJson;
};

// Writes out what standard output still buffers; throws CHostError (with
// the host's reason) when standard output has failed at any point.
void FlushStdout();

// Token text made safe to print: control bytes become '.'.
std::string Printable(const std::string &strText);

} // namespace kovrand::tool
