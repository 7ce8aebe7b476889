// SPDX-License-Identifier: BSD-2-Clause
// A small JSON value for the --json output: objects keep the order in which
// their members were set, so the output reads in the order of the text form.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kovrand::tool {

class CJson {
public:
    CJson() = default; // null
    CJson(bool bValue) : m_eKind(Kind::Bool), m_bValue(bValue) {}
    template <typename T,
              typename = std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>
    CJson(T value) : m_eKind(Kind::Number), m_iValue(static_cast<std::int64_t>(value))
    {
    }
    CJson(const char *szValue) : m_eKind(Kind::String), m_strValue(szValue) {}
    CJson(std::string strValue) : m_eKind(Kind::String), m_strValue(std::move(strValue)) {}

    static CJson Object();
    static CJson Array();

    // Object member (replaces a member of the same name); returns *this.
    CJson &Set(const std::string &strKey, CJson value);
    // Array element; returns *this.
    CJson &Push(CJson value);

    std::string Dump() const;

private:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    void DumpTo(std::string &strOut) const;
    static void Quote(const std::string &strText, std::string &strOut);

    Kind m_eKind = Kind::Null;
    bool m_bValue = false;
    std::int64_t m_iValue = 0;
    std::string m_strValue;
    std::vector<CJson> m_vecItems;
    std::vector<std::pair<std::string, CJson>> m_vecMembers;
};

} // namespace kovrand::tool
