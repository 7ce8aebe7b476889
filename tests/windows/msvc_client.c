/* SPDX-License-Identifier: BSD-2-Clause */
/* A program as the MSVC tool chain builds it: compiled by clang-cl, linked
 * by lld-link with /SAFESEH against KOVRANDAPI.lib, and free of any C
 * run-time (none of Microsoft's is at hand), so it talks to the system
 * through three kernel32 functions. It opens the first token and prints
 * "open: status N"; on a token it writes data file 7 when it is missing,
 * reads it back and prints "read: TEXT". */
#include <stddef.h>
#include <stdint.h>

#include "kovrandapi.h"

typedef void *HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(uint32_t dwWhich);
__declspec(dllimport) int __stdcall WriteFile(HANDLE hFile, const void *pData, uint32_t dwSize,
                                              uint32_t *pdwWritten, void *pOverlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(uint32_t dwCode);

/* The compiler zeroes structures with memset, which a C run-time would
 * have brought. */
void *memset(void *pData, int iValue, size_t iSize)
{
    volatile uint8_t *p = (volatile uint8_t *)pData;
    while (iSize-- != 0)
        *p++ = (uint8_t)iValue;
    return pData;
}

static const char kText[] = "linked the MSVC way";

static void Print(const char *szText)
{
    uint32_t dwLength = 0, dwWritten = 0;
    while (szText[dwLength] != 0)
        ++dwLength;
    WriteFile(GetStdHandle((uint32_t)-11), szText, dwLength, &dwWritten, 0);
}

static void PrintNumber(uint32_t dwValue)
{
    char szDigits[12];
    int i = (int)sizeof szDigits - 1;
    szDigits[i] = 0;
    do {
        szDigits[--i] = (char)('0' + dwValue % 10);
        dwValue /= 10;
    } while (dwValue != 0);
    Print(szDigits + i);
}

static uint32_t Session(void)
{
    KOVR_CONTEXT pContext = 0;
    KOVR_STATUS status;
    FILE_INFO info = {0};
    char szBack[sizeof kText] = {0};
    uint16_t wDone = 0;
    uint8_t abDigest[16];

    /* The host functions need no token: MD5("abc") begins 90 01 50. */
    if (MD5_Hash("abc", 3, abDigest) != abDigest || abDigest[0] != 0x90 || abDigest[2] != 0x50)
        return 3;
    Print("version ");
    PrintNumber(kovr_GetLibVersion());
    Print("\n");
    if (kovr_CreateContext(&pContext, 0, 0) != KOVR_OK)
        return 3;
    status = kovr_OpenDevice(pContext, 1, 0);
    Print("open: status ");
    PrintNumber(status);
    Print("\n");
    if (status == KOVR_OK) {
        info.bId = 7;
        info.wSize = sizeof kText;
        info.bType = FILE_TYPE_DATA;
        if (kovr_GetFileInfo(pContext, 0, 7, 0, &info, sizeof info) != KOVR_OK &&
            (kovr_CreateFile(pContext, 0, &info, sizeof info) != KOVR_OK ||
             kovr_Write(pContext, 0, 0, kText, sizeof kText, &wDone) != KOVR_OK ||
             kovr_CloseFile(pContext) != KOVR_OK))
            return 4;
        if (kovr_OpenFile(pContext, OPEN_READ_ONLY, 7, &info, sizeof info) != KOVR_OK ||
            kovr_Read(pContext, 0, 0, szBack, sizeof szBack, &wDone) != KOVR_OK ||
            wDone != sizeof kText || szBack[sizeof kText - 1] != 0)
            return 5;
        Print("read: ");
        Print(szBack);
        Print("\n");
        kovr_CloseDevice(pContext);
    }
    kovr_DeleteContext(pContext);
    return 0;
}

void ClientStart(void) { ExitProcess(Session()); }
