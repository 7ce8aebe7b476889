// SPDX-License-Identifier: BSD-2-Clause
// Security: PINs and the security state, token random numbers, keyed
// hashing and key management. Each export checks the context, then hands
// over to the security room; no exception leaves an export.
#include "api/export_guard.h"
#include "device/token_context.h"
#include "kovrandapi.h"
#include "security/key_manager.h"
#include "security/keyed_hash.h"
#include "security/pin_operations.h"
#include "security/token_random.h"

using kovrand::CTokenContext;

using kovrand::api::WithContext;

extern "C" {

// The outcome is only returned, not recorded here. kovr_TEA, for one, asks the device for its
// security state on every call and refuses when that reads 0. A negative iPinLen is not filtered
// out before VerifyPin.
KOVR_STATUS KOVR_CALL kovr_Verify(KOVR_CONTEXT pContext, int32_t iLevel, const void *pPin,
                                  int32_t iPinLen)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::security::VerifyPin(context, iLevel, pPin, iPinLen);
    });
}

// Only the new PIN is passed, so ChangePin cannot compare an old one taken from these arguments.
KOVR_STATUS KOVR_CALL kovr_ChangeCode(KOVR_CONTEXT pContext, int32_t iType, const void *pNewPin,
                                      int32_t iNewPinLen)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::security::ChangePin(context, iType, pNewPin, iNewPinLen);
    });
}

KOVR_STATUS KOVR_CALL kovr_ResetSecurityState(KOVR_CONTEXT pContext, int32_t iReserved)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::security::ResetSecurityState(context, iReserved);
    });
}

// The unnamed int32_t has no effect. Buffer and length reach MixTokenRandom as given, including
// null or zero.
KOVR_STATUS KOVR_CALL kovr_GenRandom(KOVR_CONTEXT pContext, int32_t, void *pRandomBuf,
                                     uint32_t uRandomLen)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::security::MixTokenRandom(context, pRandomBuf, uRandomLen);
    });
}

// The unnamed int32_t between pDigest and pDigestLen is dropped. As pDigestLen is a pointer, it
// must not be confused with that number when arguments are reordered.
KOVR_STATUS KOVR_CALL kovr_HashToken(KOVR_CONTEXT pContext, int32_t iAlgorithm, uint32_t bKeyFileId,
                                     const void *pMessage, uint32_t iMessageLen, void *pDigest,
                                     int32_t, uint32_t *pDigestLen)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::security::HashWithSelectedKeyFile(context, iAlgorithm, bKeyFileId, pMessage,
                                                          iMessageLen, pDigest, pDigestLen);
    });
}

// Unlike kovr_HashToken, this takes two key file ids and has no digest length in either direction,
// so the caller must know beforehand how large pDigest has to be.
KOVR_STATUS KOVR_CALL kovr_MD5_HMAC(KOVR_CONTEXT pContext, uint32_t bFirstKeyFileId,
                                    uint32_t bSecondKeyFileId, const void *pMessage,
                                    uint32_t iMessageLen, void *pDigest)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::security::HashWithKeyFiles(context, bFirstKeyFileId, bSecondKeyFileId,
                                                   pMessage, iMessageLen, pDigest);
    });
}

// kovr_TEA cuts its slot number to the low byte, so 259 means slot 3 there; here bKeySlot is
// handed to ManageKey without such a cast. pKeyBytes has no length beside it.
KOVR_STATUS KOVR_CALL kovr_TEA_KeyMgr(KOVR_CONTEXT pContext, int32_t iOperation, uint32_t iKeyAttr1,
                                      uint32_t iKeyAttr2, uint32_t bKeySlot, const void *pKeyBytes)
{
    return WithContext(pContext, [&](CTokenContext &context) {
        return kovrand::security::ManageKey(context, iOperation, iKeyAttr1, iKeyAttr2, bKeySlot,
                                            pKeyBytes);
    });
}

} // extern "C"
