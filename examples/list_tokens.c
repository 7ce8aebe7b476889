/* SPDX-License-Identifier: BSD-2-Clause */
/* Lists the tokens present, one line each with its serial number.
 *   list_tokens */
#include <stdio.h>

#include "kovrandapi.h"
#include "kovrandapi_status.h"

/* Open also counts a token without a usable file system: it is still there. */
static int IsOpen(KOVR_STATUS status)
{
    return status == KOVR_OK || status == KOVR_E_NO_ROOM || status == KOVR_E_CONTEXT;
}

static void PrintError(const char *szWhat, KOVR_STATUS status)
{
    const char *szMeaning = KOVR_StatusMeaning(status);
    fprintf(stderr, "list_tokens: %s: error %lu: %s\n", szWhat, (unsigned long)status,
            szMeaning != NULL ? szMeaning : "unknown status");
}

/* The serial's 16 hexadecimal digits: property PROP_SERIAL holds the last 8
 * and the token id, which is the first 8 XOR the last 8. */
static void PrintSerial(KOVR_CONTEXT pContext, int iIndex)
{
    uint8_t abSerial[8] = {0};
    uint32_t dwLow, dwHigh;
    KOVR_STATUS status = kovr_GetProperty(pContext, PROP_SERIAL, 0, abSerial, sizeof abSerial);
    /* The serial is stored before the move to the root, which fails on a
     * token whose file system did not load. */
    if (status != KOVR_OK && status != KOVR_E_NO_DIRECTORY) {
        PrintError("cannot read the serial", status);
        return;
    }
    dwLow = (uint32_t)abSerial[0] | (uint32_t)abSerial[1] << 8 | (uint32_t)abSerial[2] << 16 |
            (uint32_t)abSerial[3] << 24;
    dwHigh = ((uint32_t)abSerial[4] | (uint32_t)abSerial[5] << 8 | (uint32_t)abSerial[6] << 16 |
              (uint32_t)abSerial[7] << 24) ^
             dwLow;
    printf("token %d: serial %08lX%08lX\n", iIndex, (unsigned long)dwHigh, (unsigned long)dwLow);
}

int main(void)
{
    KOVR_CONTEXT pContext = NULL;
    KOVR_STATUS status;
    int iCount = 0;

    status = kovr_CreateContext(&pContext, 0, 0);
    if (status != KOVR_OK) {
        PrintError("cannot create a context", status);
        return 1;
    }
    /* Mode 1 opens the first token, mode 0 each next one in turn. */
    for (status = kovr_OpenDevice(pContext, 1, 0); IsOpen(status);
         status = kovr_OpenDevice(pContext, 0, 0))
        PrintSerial(pContext, iCount++);
    kovr_CloseDevice(pContext);
    kovr_DeleteContext(pContext);

    if (status != KOVR_E_NO_TOKEN) {
        PrintError("cannot look for tokens", status);
        return 1;
    }
    printf("%d token%s\n", iCount, iCount == 1 ? "" : "s");
    return 0;
}
