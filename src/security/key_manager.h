// SPDX-License-Identifier: BSD-2-Clause
// Installing, replacing and deleting the keys of the token's key slots by
// slot number. The slot table is read from the token for every operation:
// key files and other programs change it behind our back.
#pragma once

#include <cstdint>

#include "device/token_context.h"

namespace kovrand::security {

// KEYMGR_INSTALL: pKeyBytes is a zero-terminated text of exactly 16
// characters, iKeyAttr1 (0..3) and the low 2 bits of iKeyAttr2 go into the
// key's attribute byte. KEYMGR_CHANGE: 16 key bytes taken as they are.
// KEYMGR_DELETE: pKeyBytes is not used. Slot and first attribute are judged
// by their low byte. Expects a context that passed ProbeContext.
std::uint32_t ManageKey(CTokenContext &context, std::int32_t iOperation, std::uint32_t iKeyAttr1,
                        std::uint32_t iKeyAttr2, std::uint32_t bKeySlot, const void *pKeyBytes);

// True when pText holds exactly iLength non-zero bytes followed by a zero;
// reads no further than that zero.
bool IsTextOfLength(const void *pText, std::size_t iLength);

} // namespace kovrand::security
