// SPDX-License-Identifier: BSD-2-Clause
#include "key_slots.h"

#include "api/tool_access.h"
#include "directories.h"
#include "errors.h"
#include "parse_args.h"

namespace kovrand::tool {

namespace {

// Joins the token's slot table with its key files and puts the result into words. ReadKeySlots
// builds the joined list, DescribeInitErasure sorts the used slots by whether a key file names
// them, and the text functions phrase slots and files for messages. Directory names are read from
// the token while a phrase is being built, so making text can mean more token access. A CToolError
// on the way to a name or to the erasure description leads to a less detailed answer instead of a
// failure.
std::string DirText(KOVR_CONTEXT pContext, std::uint8_t bDirId)
{
    if (bDirId == 0)
        return "/ (the root)";
    std::string strText = "directory " + IdText(bDirId);
    try {
        // The name is preferred and the GUID is used only when the name is empty; with neither,
        // the id stands alone.
        const DIR_NAMING naming = NamingOf(pContext, bDirId);
        if (!naming.strName.empty())
            strText += " '" + naming.strName + "'";
        else if (!naming.strGuid.empty())
            strText += " {" + naming.strGuid + "}";
    } catch (const CToolError &) {
        // A name that cannot be read leaves the id alone to name it.
    }
    return strText;
}

} // namespace

std::vector<KEY_SLOT> ReadKeySlots(KOVR_CONTEXT pContext)
{
    api::KEY_SLOTS table;
    Check(api::ReadKeySlots(pContext, &table), "cannot read the token's key slot table");
    // The table decides how many slots there are, and a slot's number is its index in it.
    std::vector<KEY_SLOT> slots(table.vecTable.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].iSlot = int(i);
        slots[i].bInUse = table.vecTable[i] != 0;
    }
    // One slot may gather several key files. A binding whose slot number lies outside the table is
    // passed over, since it would index past the end of slots.
    for (const api::KEY_FILE_BINDING &file : table.vecKeyFiles)
        if (file.bSlot < slots.size())
            slots[file.bSlot].vecKeyFiles.push_back({file.bDirId, file.bFileId});
    return slots;
}

std::string KeyFileText(KOVR_CONTEXT pContext, const KEY_FILE_REF &ref)
{
    return "key file " + IdText(ref.bFileId) + " in " + DirText(pContext, ref.bDirId);
}

// Three files read "A, B and C": the last gets " and " before it, the earlier ones a comma. An
// empty list gives an empty string. Each file looks up its directory anew, even when several share
// one.
std::string KeyFilesText(KOVR_CONTEXT pContext, const std::vector<KEY_FILE_REF> &refs)
{
    std::string strText;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i > 0)
            strText += i + 1 == refs.size() ? " and " : ", ";
        strText += KeyFileText(pContext, refs[i]);
    }
    return strText;
}

std::string SlotListText(const std::vector<int> &slots)
{
    std::string strText;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i > 0)
            strText += i + 1 == slots.size() ? " and " : ", ";
        strText += std::to_string(slots[i]);
    }
    return strText;
}

// Only reads from the token; nothing is erased here. When the slot table cannot be read, both slot
// lists stay empty and only the texts carry the rule, so empty lists alone do not mean that no
// slot holds a key.
INIT_ERASURE DescribeInitErasure(KOVR_CONTEXT pContext)
{
    INIT_ERASURE erasure;
    std::vector<KEY_SLOT> slots;
    try {
        slots = ReadKeySlots(pContext);
    } catch (const CToolError &) {
        // Without the slot table the rule is all that can be told.
        erasure.strErased = "every file and directory, with the data areas overwritten (0xFF), and "
                            "the keys of the key files (the key slots cannot be read now)";
        erasure.strKept = "keys installed by slot number";
        return erasure;
    }
    std::vector<KEY_FILE_REF> keyFiles;
    // A free slot goes into neither list, even when a key file names it, because there is no key
    // to erase or keep.
    for (const KEY_SLOT &slot : slots) {
        if (!slot.bInUse)
            continue;
        if (slot.vecKeyFiles.empty()) {
            erasure.vecKeptSlots.push_back(slot.iSlot);
            continue;
        }
        erasure.vecErasedSlots.push_back(slot.iSlot);
        // Two key files sharing slot 3 are both named in the text, while slot 3 is listed once.
        keyFiles.insert(keyFiles.end(), slot.vecKeyFiles.begin(), slot.vecKeyFiles.end());
    }
    erasure.strErased = "every file and directory, with the data areas overwritten (0xFF)";
    // With slot 3 alone the text goes on ", and the key in slot 3 (of ...)"; with 3 and 5 it is ",
    // and the keys in slots 3 and 5 (of ...)".
    if (erasure.vecErasedSlots.empty())
        erasure.strErased += "; no key file holds a key";
    else
        erasure.strErased +=
            std::string(", and the key") + (erasure.vecErasedSlots.size() == 1 ? "" : "s") +
            " in slot" + (erasure.vecErasedSlots.size() == 1 ? " " : "s ") +
            SlotListText(erasure.vecErasedSlots) + " (of " + KeyFilesText(pContext, keyFiles) + ")";
    if (erasure.vecKeptSlots.empty())
        erasure.strKept = "no other key slot holds a key";
    else
        erasure.strKept = std::string("the key") + (erasure.vecKeptSlots.size() == 1 ? "" : "s") +
                          " in slot" + (erasure.vecKeptSlots.size() == 1 ? " " : "s ") +
                          SlotListText(erasure.vecKeptSlots) +
                          ", which no key file uses ('kovr key delete SLOT' removes one)";
    return erasure;
}

} // namespace kovrand::tool
