// SPDX-License-Identifier: BSD-2-Clause
#include "security/key_manager.h"

#include "kovrandapi.h"

namespace kovrand::security {

namespace {

// The kind of key this operation installs; key files install kind 1.
constexpr std::uint8_t kSlotKeyKind = 2;
// Checked against the low byte of the caller's attribute; 4 and above are rejected before the
// token is asked anything.
constexpr std::uint8_t kMaxKeyAttr1 = 3;

enum class SlotState { Free, Used, Unreadable };

// Reads the whole table and judges one entry, zero meaning free. bSlot indexes the array
// unchecked, so callers must test it against kKeySlotCount first. A failed read has its own state,
// so that it can't pass for a free or a used slot.
SlotState ReadSlotState(device::CHidTokenDevice &device, std::uint8_t bSlot)
{
    std::uint8_t abTable[device::kKeySlotCount];
    if (!device.GetKeyTable(abTable).Ok())
        return SlotState::Unreadable;
    return abTable[bSlot] == 0 ? SlotState::Free : SlotState::Used;
}

std::uint32_t InstallKey(device::CHidTokenDevice &device, std::uint8_t bAttr1,
                         std::uint32_t iKeyAttr2, std::uint8_t bSlot, const void *pKeyBytes)
{
    // The order matters: the null test protects IsTextOfLength, which reads the bytes, and the
    // slot test protects the table lookup below.
    if (pKeyBytes == nullptr || bAttr1 > kMaxKeyAttr1 || bSlot >= device::kKeySlotCount ||
        !IsTextOfLength(pKeyBytes, device::kKeySize))
        return KOVR_E_INVALID_ARG;
    switch (ReadSlotState(device, bSlot)) {
    case SlotState::Unreadable:
        return KOVR_E_REFUSED;
    case SlotState::Used:
        return KOVR_E_SLOT_IN_USE;
    case SlotState::Free:
        break;
    }
    // The second attribute is masked rather than refused: 6 goes out as 2. Any failure of the
    // command is reported as KOVR_E_NO_ROOM, whatever its cause.
    const bool bOk = device
                         .CreateKey(kSlotKeyKind, bAttr1, std::uint8_t(iKeyAttr2 & 3), bSlot,
                                    static_cast<const std::uint8_t *>(pKeyBytes))
                         .Ok();
    return bOk ? KOVR_OK : KOVR_E_NO_ROOM;
}

// The reverse of InstallKey's condition: the slot must already be used. The key is not checked as
// text, so it may contain zero bytes and needs no terminator.
std::uint32_t ChangeKey(device::CHidTokenDevice &device, std::uint8_t bSlot, const void *pKeyBytes)
{
    if (pKeyBytes == nullptr || bSlot >= device::kKeySlotCount)
        return KOVR_E_INVALID_ARG;
    switch (ReadSlotState(device, bSlot)) {
    case SlotState::Unreadable:
        return KOVR_E_REFUSED;
    case SlotState::Free:
        return KOVR_E_SLOT_EMPTY;
    case SlotState::Used:
        break;
    }
    const bool bOk = device.UpdateKey(bSlot, static_cast<const std::uint8_t *>(pKeyBytes)).Ok();
    return bOk ? KOVR_OK : KOVR_E_REFUSED;
}

std::uint32_t DeleteKey(device::CHidTokenDevice &device, std::uint8_t bSlot)
{
    if (bSlot >= device::kKeySlotCount)
        return KOVR_E_INVALID_ARG;
    switch (ReadSlotState(device, bSlot)) {
    case SlotState::Unreadable:
        return KOVR_E_REFUSED;
    case SlotState::Free:
        return KOVR_E_SLOT_EMPTY;
    case SlotState::Used:
        break;
    }
    return device.EraseKeySlot(bSlot).Ok() ? KOVR_OK : KOVR_E_REFUSED;
}

} // namespace

// An early zero ends the scan, so a short text is not read past its end. For length 3, "ab" fails
// at index 2, "abc" passes, and "abcd" fails at index 3.
bool IsTextOfLength(const void *pText, std::size_t iLength)
{
    const auto *p = static_cast<const std::uint8_t *>(pText);
    for (std::size_t i = 0; i < iLength; ++i)
        if (p[i] == 0)
            return false;
    return p[iLength] == 0;
}

std::uint32_t ManageKey(CTokenContext &context, std::int32_t iOperation, std::uint32_t iKeyAttr1,
                        std::uint32_t iKeyAttr2, std::uint32_t bKeySlot, const void *pKeyBytes)
{
    device::CHidTokenDevice &device = *context.m_pDevice;
    // Narrowed before any range check, so 0x102 means slot 2.
    const auto bSlot = std::uint8_t(bKeySlot);
    switch (iOperation) {
    case KEYMGR_INSTALL:
        return InstallKey(device, std::uint8_t(iKeyAttr1), iKeyAttr2, bSlot, pKeyBytes);
    case KEYMGR_CHANGE:
        return ChangeKey(device, bSlot, pKeyBytes);
    case KEYMGR_DELETE:
        return DeleteKey(device, bSlot);
    default:
        return KOVR_E_INVALID_ARG;
    }
}

} // namespace kovrand::security
