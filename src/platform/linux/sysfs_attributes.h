// SPDX-License-Identifier: BSD-2-Clause
// Reading the small text and binary attributes of sysfs. Their reported size
// says nothing (sysfs reports a page for every attribute), so a file is read
// until its end, within a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovrand::platform::hidraw {

// Largest attribute read: a report descriptor's limit, and far beyond any
// text attribute.
constexpr std::size_t kMaxAttributeSize = 4096;

// The whole file, or nothing when it cannot be read or exceeds iMaxSize.
std::optional<std::string> ReadAttribute(const std::string &strPath,
                                         std::size_t iMaxSize = kMaxAttributeSize);

// An attribute's text without its trailing newline.
std::optional<std::string> ReadTextAttribute(const std::string &strPath);

// The value of KEY=VALUE in a uevent file's text.
std::optional<std::string> UeventValue(std::string_view svUevent, std::string_view svKey);

// Hexadecimal digits only (no prefix, no sign), at most 8 of them.
std::optional<std::uint32_t> ParseHexField(std::string_view svText);

// True when strPath names an existing file or folder.
bool PathExists(const std::string &strPath);

// The folder that holds strPath; empty at the root or for a bare name.
std::string ParentFolder(const std::string &strPath);

// strPath with every link followed; empty when it cannot be resolved.
std::string ResolvePath(const std::string &strPath);

// The bus, vendor and product of a uevent's HID_ID=BBBB:VVVVVVVV:PPPPPPPP.
bool ParseHidId(const std::string &strValue, std::uint32_t *pdwBus, std::uint16_t *pwVendor,
                std::uint16_t *pwProduct);

} // namespace kovrand::platform::hidraw
