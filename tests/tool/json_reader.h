// SPDX-License-Identifier: BSD-2-Clause
// A small JSON reader for the tool's --json output, written apart from the
// tool's writer so that the tests read what the tool prints, not what it
// meant to print. Throws std::runtime_error on anything that is not JSON.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kovrand::test {

struct JSON_VALUE {
    enum class Kind { Null, Bool, Number, String, Array, Object } eKind = Kind::Null;
    bool bValue = false;
    double dValue = 0;
    std::string strValue;
    std::vector<JSON_VALUE> vecItems;
    std::map<std::string, JSON_VALUE> mapMembers;

    // Member access that throws std::out_of_range for a missing key.
    const JSON_VALUE &operator[](const std::string &strKey) const { return mapMembers.at(strKey); }
    const JSON_VALUE &operator[](std::size_t i) const { return vecItems.at(i); }
    bool Has(const std::string &strKey) const { return mapMembers.count(strKey) != 0; }
    std::int64_t Int() const { return static_cast<std::int64_t>(dValue); }
};

JSON_VALUE ParseJson(const std::string &strText);

} // namespace kovrand::test
