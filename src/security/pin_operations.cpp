// SPDX-License-Identifier: BSD-2-Clause
#include "security/pin_operations.h"

#include "kovrandapi.h"
#include "security/pin_code.h"

namespace kovrand::security {

namespace {

constexpr std::uint8_t kTokenLevel1 = 1;
constexpr std::uint8_t kTokenLevel2 = 2;
// The security state the token must report before ChangePin accepts type 1.
constexpr int kStateForLevel1Change = 2;

} // namespace

// Levels 0 and 1 of the caller become token levels 1 and 2. Unlike ChangePin, this takes no empty
// PIN.
std::uint32_t VerifyPin(CTokenContext &context, std::int32_t iLevel, const void *pPin,
                        std::int32_t iPinLen)
{
    // A negative count would be read as an enormous one.
    if (pPin == nullptr || iPinLen <= 0)
        return KOVR_E_INVALID_ARG;
    std::uint8_t bLevel;
    switch (iLevel) {
    case 0:
        bLevel = kTokenLevel1;
        break;
    case 1:
        bLevel = kTokenLevel2;
        break;
    default:
        return KOVR_E_INVALID_ARG;
    }
    // A named object, so the code outlives the exchange that reads it and is wiped on return. It
    // is built only after the level is accepted.
    const CPinCode code(pPin, std::size_t(iPinLen));
    return context.m_pDevice->VerifyCode(bLevel, code.Bytes()).Ok() ? KOVR_OK : KOVR_E_REFUSED;
}

std::uint32_t ChangePin(CTokenContext &context, std::int32_t iType, const void *pNewPin,
                        std::int32_t iNewPinLen)
{
    // A null PIN is accepted only with length 0; a non-null one with length 0 is also the empty
    // PIN. The sign test keeps the later cast to size_t from wrapping.
    if ((pNewPin == nullptr && iNewPinLen != 0) || iNewPinLen < 0)
        return KOVR_E_INVALID_ARG;
    std::uint8_t bLevel;
    switch (iType) {
    case 0:
        bLevel = kTokenLevel1;
        break;
    case 1:
        // Changing the level-1 code from level 2: the token must say so.
        if (context.m_pDevice->GetSecurityState() != kStateForLevel1Change)
            return KOVR_E_REFUSED;
        // Same target as type 0; the two types differ only in the state check above.
        bLevel = kTokenLevel1;
        break;
    case 2:
        bLevel = kTokenLevel2;
        break;
    default:
        return KOVR_E_INVALID_ARG;
    }
    const CPinCode code(pNewPin, std::size_t(iNewPinLen));
    return context.m_pDevice->ChangeCode(bLevel, code.Bytes()).Ok() ? KOVR_OK : KOVR_E_REFUSED;
}

std::uint32_t ResetSecurityState(CTokenContext &context, std::int32_t iReserved)
{
    if (iReserved != 0)
        return KOVR_E_INVALID_ARG;
    // Passes on the raw exchange status, where the other two functions fold failures into
    // KOVR_E_REFUSED.
    return context.m_pDevice->ResetSecurity().dwStatus;
}

} // namespace kovrand::security
