// SPDX-License-Identifier: BSD-2-Clause
// What the project's own tools ask of the library beyond the 31 exports:
// facts that no export reports, computed where the file system and the
// device table are known. Not part of the public API: applications never see
// this header and the shared library exports none of it. Each call checks
// the handle as the exports do (8 when it has no usable token), answers with
// a status and lets no exception out.
#pragma once

#include <cstdint>
#include <vector>

#include "kovrandapi.h"

namespace kovrand::api {

// The token's fixed limits.
struct TOKEN_LIMITS {
    int iTableEntries;  // entries of the directory table, the root's included
    int iNameFileBytes; // bytes of the root's name file (directory names and GUIDs)
    int iKeySlots;      // key slots
};
TOKEN_LIMITS TokenLimits();

// The bytes of the units a data file of iDataSize bytes holds on the token
// (its stored size carries 2 bytes more than its data).
int UnitBytesOf(int iDataSize);
// The data areas a data file of iDataSize bytes may span (a pool keeps 31
// of its units in each of its areas), for estimates of a transfer's
// exchanges.
int DataAreasOf(int iDataSize);

struct KEY_FILE_BINDING {
    std::uint8_t bDirId = 0;
    std::uint8_t bFileId = 0;
    std::uint8_t bSlot = 0; // the key slot the file's key lives in
};

struct KEY_SLOTS {
    std::vector<std::uint8_t> vecTable;        // one attribute byte per slot, 0 for a free slot
    std::vector<KEY_FILE_BINDING> vecKeyFiles; // every key file, by file id, then directory id
};
// The token's slot table, read afresh, and the key files bound to its slots:
// 0, or 4 when the table cannot be read.
KOVR_STATUS ReadKeySlots(KOVR_CONTEXT pContext, KEY_SLOTS *pSlots);

struct SPACE_USE {
    int iTableEntries = 0;  // directory-table entries in use, the root's included
    int iNameFileBytes = 0; // bytes of name and GUID records in the name file
    // The largest data file each pool would take now; 0 when none fits.
    std::int32_t iLargestOpen = 0;
    std::int32_t iLargestProtected = 0;
};
// How full the token is. The name file is read from the root; the current
// directory stays as it was.
KOVR_STATUS ReadSpaceUse(KOVR_CONTEXT pContext, SPACE_USE *pUse);

} // namespace kovrand::api
