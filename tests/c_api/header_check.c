/* SPDX-License-Identifier: BSD-2-Clause */
/* Compiled as every C and C++ standard, with and without
 * KOVRAND_NO_LEGACY_NAMES, and on Windows beside the winsock headers: the
 * public headers must compile cleanly wherever an application includes them. */
#if defined(_WIN32) && defined(KOVRAND_NO_LEGACY_NAMES)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <nspapi.h>
#endif

#include "kovrandapi.h"
#include "kovrandapi_status.h"
#include "kovrandapi.h"

/* Each hidden name keeps a KOVR_ spelling with the same value. */
#if KOVR_PROP_VERSION != 6 || KOVR_TEA_ENCRYPT != 1 || KOVR_TEA_DECRYPT != 2 ||                    \
    KOVR_HASH_HMAC_MD5 != 1 || KOVR_LABEL_SIZE != 32u || KOVR_FILE_INFO_SIZE != 44u ||             \
    KOVR_DIR_SELECTOR_MASK != 0xF00u || KOVR_FILE_FLAG_KEY_FILE != 0x02
#error "a KOVR_ name has the wrong value"
#endif

#if defined(KOVRAND_NO_LEGACY_NAMES)
#if defined(TEA_ENCRYPT) || defined(TEA_DECRYPT) || defined(HASH_HMAC_MD5) ||                      \
    defined(LABEL_SIZE) || defined(FILE_INFO_SIZE) || defined(DIR_SELECTOR_MASK) ||                \
    defined(FILE_FLAG_KEY_FILE)
#error "KOVRAND_NO_LEGACY_NAMES leaves an unprefixed name defined"
#endif
#if defined(_WIN32) && PROP_VERSION != 0x00000008
#error "PROP_VERSION is not the one of nspapi.h"
#endif
#if !defined(_WIN32) && defined(PROP_VERSION)
#error "KOVRAND_NO_LEGACY_NAMES leaves PROP_VERSION defined"
#endif
#else
#if PROP_VERSION != KOVR_PROP_VERSION || TEA_ENCRYPT != KOVR_TEA_ENCRYPT ||                        \
    LABEL_SIZE != KOVR_LABEL_SIZE || FILE_INFO_SIZE != KOVR_FILE_INFO_SIZE
#error "a legacy name differs from its KOVR_ spelling"
#endif
#endif

/* The names of the original interface stay in both modes. */
#if PROP_SERIAL != 7 || PROP_LABEL != 11 || FILE_TYPE_KEY != 4 || DIR_BY_GUID_TEXT != 0x500u
#error "an original name is missing"
#endif

typedef char KOVR_FILE_INFO_HAS_44_BYTES[sizeof(FILE_INFO) == KOVR_FILE_INFO_SIZE ? 1 : -1];

int KovrHeaderCheck(void);
int KovrHeaderCheck(void)
{
    KOVR_FILE_INFO_HAS_44_BYTES abSize;
    const char *szName = KOVR_StatusName(KOVR_E_NO_FILE);
    const char *szMeaning = KOVR_StatusMeaning(KOVR_E_NO_FILE);
    abSize[0] = 0;
    return abSize[0] + (szName != NULL) + (szMeaning != NULL);
}
