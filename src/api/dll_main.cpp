// SPDX-License-Identifier: BSD-2-Clause
// The load-time entry point of KOVRANDAPI.dll. The library starts no threads
// and keeps no per-thread state, so thread notifications are switched off;
// nothing else happens at load time.
#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hModule, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(hModule);
    return TRUE;
}
#endif
