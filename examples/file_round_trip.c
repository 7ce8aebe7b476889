/* SPDX-License-Identifier: BSD-2-Clause */
/* Opens the first token, creates a data file in its root (or takes the one a
 * previous run made), writes a text into it and reads it back.
 *   file_round_trip [TEXT]      TEXT: at most 64 bytes, default "hello, token" */
#include <stdio.h>
#include <string.h>

#include "kovrandapi.h"
#include "kovrandapi_status.h"

#define FILE_ID 0x21
#define FILE_SIZE 64u

static int Failed(const char *szWhat, KOVR_STATUS status)
{
    const char *szMeaning = KOVR_StatusMeaning(status);
    if (status == KOVR_OK)
        return 0;
    fprintf(stderr, "file_round_trip: %s: error %lu: %s\n", szWhat, (unsigned long)status,
            szMeaning != NULL ? szMeaning : "unknown status");
    return 1;
}

/* A level-0 file: anyone may read and write it, no PIN needed. */
static KOVR_STATUS CreateOrOpen(KOVR_CONTEXT pContext, int *pbCreated)
{
    FILE_INFO info;
    KOVR_STATUS status;
    memset(&info, 0, sizeof info);
    info.bId = FILE_ID;
    info.wSize = FILE_SIZE;
    info.bType = FILE_TYPE_DATA;
    info.bReadLevel = 0;
    info.bWriteLevel = 0;
    status = kovr_CreateFile(pContext, 0, &info, sizeof info);
    *pbCreated = status == KOVR_OK;
    if (status == KOVR_E_EXISTS)
        status = kovr_OpenFile(pContext, 0, FILE_ID, &info, sizeof info);
    return status;
}

static int RoundTrip(KOVR_CONTEXT pContext, const char *szText)
{
    uint8_t abWritten[FILE_SIZE], abRead[FILE_SIZE];
    uint16_t wCount = 0;
    FILE_INFO info;
    int bCreated = 0;

    /* The whole file is written: the text, then zeros. */
    memset(abWritten, 0, sizeof abWritten);
    memcpy(abWritten, szText, strlen(szText));
    if (Failed("cannot create the file", CreateOrOpen(pContext, &bCreated)) ||
        Failed("cannot write the file",
               kovr_Write(pContext, 0, 0, abWritten, FILE_SIZE, &wCount)) ||
        Failed("cannot close the file", kovr_CloseFile(pContext)))
        return 1;

    if (Failed("cannot open the file",
               kovr_OpenFile(pContext, OPEN_READ_ONLY, FILE_ID, &info, sizeof info)) ||
        Failed("cannot read the file", kovr_Read(pContext, 0, 0, abRead, FILE_SIZE, &wCount)) ||
        Failed("cannot close the file", kovr_CloseFile(pContext)))
        return 1;
    if (wCount != FILE_SIZE || memcmp(abRead, abWritten, FILE_SIZE) != 0) {
        fprintf(stderr, "file_round_trip: the file reads back differently\n");
        return 1;
    }
    printf("%s file 0x%02X (%u bytes), read back: %s\n", bCreated ? "created" : "opened", FILE_ID,
           (unsigned)info.wSize, (const char *)abRead);
    return 0;
}

int main(int argc, char **argv)
{
    const char *szText = argc > 1 ? argv[1] : "hello, token";
    KOVR_CONTEXT pContext = NULL;
    int iResult;

    if (strlen(szText) >= FILE_SIZE) {
        fprintf(stderr, "file_round_trip: the text is longer than %u bytes\n", FILE_SIZE - 1);
        return 2;
    }
    if (Failed("cannot create a context", kovr_CreateContext(&pContext, 0, 0)))
        return 1;
    if (Failed("cannot open the first token", kovr_OpenDevice(pContext, 1, 0))) {
        kovr_DeleteContext(pContext);
        return 1;
    }
    iResult = RoundTrip(pContext, szText);
    kovr_CloseDevice(pContext);
    kovr_DeleteContext(pContext);
    return iResult;
}
