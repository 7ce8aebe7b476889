/* SPDX-License-Identifier: BSD-2-Clause */
/* An ordinary application of the library, built against the real one and
 * knowing nothing of virtual tokens:
 *   edition_client open          opens the first token, prints the status
 *   edition_client write ID TEXT opens it, creates data file ID, writes TEXT
 *   edition_client read ID       opens it and prints data file ID
 *   edition_client hold          opens it, prints "held" and keeps it open
 *                                until its standard input ends
 *   edition_client count ID N    N times: opens it (again while another
 *                                program has it), adds one to the number
 *                                in data file ID, closes it
 * Every run prints "status N" for the first call that fails. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kovrandapi.h"

static int Fail(const char *szWhat, KOVR_STATUS status)
{
    printf("%s: status %lu\n", szWhat, (unsigned long)status);
    return 1;
}

/* One round of count: the four-digit number in file bId goes up by one. */
static KOVR_STATUS CountOnce(KOVR_CONTEXT pContext, uint32_t bId)
{
    FILE_INFO info;
    char szNumber[8] = {0};
    uint16_t wDone = 0;
    KOVR_STATUS status;

    memset(&info, 0, sizeof info);
    if ((status = kovr_OpenFile(pContext, 0, bId, &info, sizeof info)) != KOVR_OK)
        return status;
    if ((status = kovr_Read(pContext, 0, 0, szNumber, 4, &wDone)) != KOVR_OK)
        return status;
    snprintf(szNumber, sizeof szNumber, "%04d", (atoi(szNumber) + 1) % 10000);
    return kovr_Write(pContext, 0, 0, szNumber, 4, &wDone);
}

static int Count(KOVR_CONTEXT pContext, uint32_t bId, long lRounds)
{
    long lBusy = 0, i;
    KOVR_STATUS status;

    for (i = 0; i < lRounds; ++i) {
        while ((status = kovr_OpenDevice(pContext, 1, 0)) == KOVR_E_IN_USE) {
            if (++lBusy > 10000000L)
                return Fail("open (held elsewhere for too long)", status);
        }
        if (status != KOVR_OK)
            return Fail("open", status);
        status = CountOnce(pContext, bId);
        kovr_CloseDevice(pContext);
        if (status != KOVR_OK)
            return Fail("count", status);
    }
    printf("counted %ld, found it held %ld times\n", lRounds, lBusy);
    return 0;
}

int main(int argc, char **argv)
{
    KOVR_CONTEXT pContext = NULL;
    KOVR_STATUS status;
    FILE_INFO info;
    char szText[256];
    uint16_t wDone = 0;
    int iResult = 0;

    if (argc < 2)
        return 2;
    if (kovr_CreateContext(&pContext, 0, 0) != KOVR_OK)
        return Fail("create context", KOVR_E_CONTEXT);
    if (strcmp(argv[1], "count") == 0 && argc == 4) {
        iResult = Count(pContext, (uint32_t)atoi(argv[2]), atol(argv[3]));
        kovr_DeleteContext(pContext);
        return iResult;
    }
    status = kovr_OpenDevice(pContext, 1, 0);
    if (strcmp(argv[1], "open") == 0) {
        printf("open: status %lu\n", (unsigned long)status);
    } else if (status != KOVR_OK) {
        iResult = Fail("open", status);
    } else if (strcmp(argv[1], "write") == 0 && argc == 4) {
        memset(&info, 0, sizeof info);
        info.bId = (uint8_t)atoi(argv[2]);
        info.wSize = (uint16_t)strlen(argv[3]);
        info.bType = FILE_TYPE_DATA;
        if ((status = kovr_CreateFile(pContext, 0, &info, sizeof info)) != KOVR_OK)
            iResult = Fail("create", status);
        else if ((status = kovr_Write(pContext, 0, 0, argv[3], info.wSize, &wDone)) != KOVR_OK)
            iResult = Fail("write", status);
        else
            printf("wrote %u bytes\n", (unsigned)wDone);
    } else if (strcmp(argv[1], "read") == 0 && argc == 3) {
        memset(&info, 0, sizeof info);
        status =
            kovr_OpenFile(pContext, OPEN_READ_ONLY, (uint32_t)atoi(argv[2]), &info, sizeof info);
        if (status != KOVR_OK)
            iResult = Fail("open file", status);
        else if (info.wSize >= sizeof szText)
            iResult = Fail("file size", KOVR_E_INVALID_ARG);
        else if ((status = kovr_Read(pContext, 0, 0, szText, info.wSize, &wDone)) != KOVR_OK)
            iResult = Fail("read", status);
        else {
            szText[wDone] = 0;
            printf("read: %s\n", szText);
        }
    } else if (strcmp(argv[1], "hold") == 0) {
        printf("held\n");
        fflush(stdout);
        while (fgets(szText, sizeof szText, stdin) != NULL)
            ;
    } else {
        iResult = 2;
    }
    kovr_CloseDevice(pContext);
    kovr_DeleteContext(pContext);
    return iResult;
}
