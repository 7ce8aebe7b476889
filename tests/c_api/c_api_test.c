/* SPDX-License-Identifier: BSD-2-Clause */
/* A C application's view of the library: compiled as C against the public
 * header and linked against the shared library (the import library on
 * Windows). No token is present where the test runs. */
#include <stdio.h>
#include <string.h>

#include "kovrandapi.h"
#include "kovrandapi_status.h"

/* Runs each group of checks in turn and counts the results in these two counters, which CHECK
   updates and main turns into the exit code. A failed check prints its place and the run goes on,
   so one run reports all failures it reaches. The cryptography and status text groups need no
   context; the last group follows one context from creation to deletion with no device ever
   opened. */
static int g_iPassed, g_iFailed;

/* The do-while wrapper makes the macro a single statement, so it can stand before an else. The
   condition is evaluated once, which matters because most uses call the library inside it. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (cond) {                                                                                \
            ++g_iPassed;                                                                           \
        } else {                                                                                   \
            ++g_iFailed;                                                                           \
            printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);                                 \
        }                                                                                          \
    } while (0)

/* The caller provides 2 * iLen + 1 characters, which is why a 16-byte digest needs szHex[33]. */
static void ToHex(const unsigned char *pBytes, size_t iLen, char *szOut)
{
    static const char kDigits[] = "0123456789abcdef";
    size_t i;
    for (i = 0; i < iLen; ++i) {
        /* The high half of the byte comes first, so 0x90 becomes "90". */
        szOut[2 * i] = kDigits[pBytes[i] >> 4];
        szOut[2 * i + 1] = kDigits[pBytes[i] & 15];
    }
    szOut[2 * iLen] = 0;
}

static void TestHostCryptography(void)
{
    unsigned char abDigest[16];
    char szHex[33];
    unsigned char abKey[16];
    /* The 16 characters are themselves the 16 key bytes; they are not read as hex digits. */
    const char *szKey = "0123456789ABCDEF";
    unsigned char abZero[8] = {0};
    char szCipher[64] = {0};
    unsigned char abPlain[32] = {0};
    int32_t iLen;
    uint32_t uOutLen;

    /* RFC 1321 and RFC 2104 (test case 1) */
    CHECK(MD5_Hash("abc", 3, abDigest) == abDigest);
    ToHex(abDigest, 16, szHex);
    CHECK(strcmp(szHex, "900150983cd24fb0d6963f7d28e17f72") == 0);
    memset(abKey, 0x0b, sizeof abKey);
    CHECK(MD5_HMAC("Hi There", 8, abKey, 16, NULL, NULL, abDigest) == abDigest);
    ToHex(abDigest, 16, szHex);
    CHECK(strcmp(szHex, "9294727a3638bb1c13f48ef8158bfc9d") == 0);

    /* One block, no padding, as uppercase text. */
    iLen = 8;
    /* Cleared so that the length checked below must come from this call. */
    uOutLen = 0;
    CHECK(TEA(TEA_ENCRYPT, szKey, 16, abZero, &iLen, szCipher, &uOutLen) == KOVR_OK);
    /* The output is text, two digits to a byte, so one 8-byte block counts as 16. */
    CHECK(uOutLen == 16);
    CHECK(strcmp(szCipher, "32DD9FC4DFB02423") == 0);

    /* Three bytes are padded to a block and come back as three. */
    iLen = 3;
    /* With a null output buffer the call only reports the length needed, and iLen must still be 3
       for the real call that follows. */
    CHECK(TEA(TEA_ENCRYPT, szKey, 16, "abc", &iLen, NULL, &uOutLen) == KOVR_OK);
    CHECK(uOutLen == 16);
    CHECK(TEA(TEA_ENCRYPT, szKey, 16, "abc", &iLen, szCipher, &uOutLen) == KOVR_OK);
    CHECK(uOutLen == 16 && strlen(szCipher) == 16);
    /* For decryption the input length counts the characters of the hex text, not the 8 bytes they
       stand for. */
    iLen = 16;
    CHECK(TEA(TEA_DECRYPT, szKey, 16, szCipher, &iLen, abPlain, &uOutLen) == KOVR_OK);
    CHECK(uOutLen == 3 && memcmp(abPlain, "abc", 3) == 0);

    /* A key length other than 16 is refused. */
    CHECK(TEA(TEA_ENCRYPT, szKey, 8, "abc", &iLen, szCipher, &uOutLen) == KOVR_E_INVALID_ARG);
}

static void TestContextWithoutToken(void)
{
    KOVR_CONTEXT pContext = NULL;
    /* A marker value: the refused kovr_GetCurrentDir below must not write to it. */
    uint8_t bDir = 0xAA;

    CHECK(kovr_GetLibVersion() == KOVR_LIB_VERSION);
    CHECK(KOVR_LIB_VERSION_MAJOR(kovr_GetLibVersion()) == 1);
    CHECK(KOVR_LIB_VERSION_MINOR(kovr_GetLibVersion()) == 1);
    CHECK(kovr_CreateContext(&pContext, 0, 0) == KOVR_OK);
    CHECK(pContext != NULL);
    CHECK(kovr_OpenDevice(pContext, 1, 0) == KOVR_E_NO_TOKEN);
    CHECK(kovr_OpenDevice(pContext, 9, 0) == KOVR_E_INVALID_ARG);
    /* The failed opens leave the context without a device, so calls that need one report
       KOVR_E_BAD_CONTEXT although the pointer is valid. */
    CHECK(kovr_Cleanup(pContext, 0) == KOVR_E_BAD_CONTEXT);
    CHECK(kovr_GetCurrentDir(pContext, 0, &bDir, 0, 0) == KOVR_E_BAD_CONTEXT);
    CHECK(bDir == 0xAA);
    CHECK(kovr_CloseDevice(pContext) == KOVR_E_BAD_CONTEXT);
    /* Deleting works without an open device, even after kovr_CloseDevice has refused the same
       context. */
    CHECK(kovr_DeleteContext(pContext) == KOVR_OK);
    /* Deleting a null context has its own status, not the KOVR_E_BAD_CONTEXT seen above. */
    CHECK(kovr_DeleteContext(NULL) == KOVR_E_DEVICE_TABLE);
}

static int SameText(const char *szActual, const char *szExpected)
{
    /* strcmp must not be given a null pointer. With at least one null here, comparing the pointers
       is true only when both are null. */
    if (szActual == NULL || szExpected == NULL)
        return szActual == szExpected;
    return strcmp(szActual, szExpected) == 0;
}

static void TestStatusText(void)
{
    /* The last three values are not known statuses, and both lookups must return null for them
       instead of a placeholder text. */
    static const struct {
        KOVR_STATUS dwStatus;
        const char *szName;
        const char *szMeaning;
    } kCases[] = {
        {KOVR_OK, "KOVR_OK", "success"},
        {KOVR_E_NO_FILE, "KOVR_E_NO_FILE", "no such file in the current directory"},
        {KOVR_E_CONTEXT, "KOVR_E_CONTEXT",
         "no context, or the token's directory could not be loaded"},
        {TOKEN_E_STATUS_UNKNOWN, "TOKEN_E_STATUS_UNKNOWN",
         "the token answered with an unknown status"},
        {TOKEN_E_STATUS_63, "TOKEN_E_STATUS_63", "the token's PIN level is blocked"},
        {1u, NULL, NULL},
        {0xA0100003u, NULL, NULL},
        {0xFFFFFFFFu, NULL, NULL},
    };
    size_t i;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        CHECK(SameText(KOVR_StatusName(kCases[i].dwStatus), kCases[i].szName));
        CHECK(SameText(KOVR_StatusMeaning(kCases[i].dwStatus), kCases[i].szMeaning));
    }
}

int main(void)
{
    TestHostCryptography();
    TestStatusText();
    TestContextWithoutToken();
    printf("%d passed, %d failed\n", g_iPassed, g_iFailed);
    /* The exit code is what a test runner sees, so a single failed check makes the whole program
       fail. */
    return g_iFailed == 0 ? 0 : 1;
}
