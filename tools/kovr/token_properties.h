// SPDX-License-Identifier: BSD-2-Clause
// The token's properties through the C API: label, security state, serial
// number, version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kovrandapi.h"

namespace kovrand::tool {

// Property bytes; the current directory is kept.
std::vector<std::uint8_t> GetPropertyBytes(KOVR_CONTEXT pContext, std::int32_t iProperty,
                                           std::uint32_t uSize);
std::int32_t GetPropertyInt(KOVR_CONTEXT pContext, std::int32_t iProperty);
std::string ReadLabel(KOVR_CONTEXT pContext);
void WriteLabel(KOVR_CONTEXT pContext, const std::string &strLabel);
int SecurityState(KOVR_CONTEXT pContext);
// The 16 hex digits of the token's serial number, as the token reports it.
std::string SerialText(KOVR_CONTEXT pContext);
// Every version the tool shows (the token's, the library's): its four
// bytes in decimal, most significant first, "1.0.16.0".
std::string VersionText(const std::uint8_t *pBytes);
std::string VersionText(KOVR_CONTEXT pContext);

} // namespace kovrand::tool
