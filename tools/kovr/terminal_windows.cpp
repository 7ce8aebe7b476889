// SPDX-License-Identifier: BSD-2-Clause
// The console on Windows, the counterpart of the controlling terminal: the
// process's CONIN$ and CONOUT$, whatever standard input, output and error
// are. Typed lines are read as UTF-16 and handed on as UTF-8, so a PIN typed
// in a console gives the same bytes as the same PIN typed on a Linux
// terminal or piped in from a UTF-8 script.
#include "terminal.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "errors.h"

namespace kovrand::tool {

namespace {

// The console input whose echo is off, and its mode before, for the
// Ctrl+C handler.
HANDLE g_hEchoOff = INVALID_HANDLE_VALUE;
DWORD g_dwSavedMode = 0;
std::atomic<bool> g_bEchoOff{false};

// Runs on a thread of its own when Ctrl+C or Ctrl+Break is pressed or the
// console closes: the echo comes back before the handlers registered
// earlier (in the end the system's, which ends the process) run.
BOOL WINAPI RestoreEchoOnBreak(DWORD)
{
    if (g_bEchoOff.exchange(false))
        SetConsoleMode(g_hEchoOff, g_dwSavedMode);
    return FALSE;
}

// Echo off for one entry. The Enter that ends it is not shown either, so
// a line end is written when the entry is done.
class CEchoOff {
public:
    CEchoOff(HANDLE hInput, HANDLE hOutput) : m_hOutput(hOutput)
    {
        DWORD dwMode = 0;
        if (!GetConsoleMode(hInput, &dwMode))
            return;
        g_hEchoOff = hInput;
        g_dwSavedMode = dwMode;
        m_bHandler = SetConsoleCtrlHandler(RestoreEchoOnBreak, TRUE) != 0;
        g_bEchoOff = true;
        const DWORD dwQuiet =
            (dwMode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
        if (!SetConsoleMode(hInput, dwQuiet))
            g_bEchoOff = false;
    }
    ~CEchoOff()
    {
        if (g_bEchoOff.exchange(false)) {
            SetConsoleMode(g_hEchoOff, g_dwSavedMode);
            DWORD dwWritten = 0;
            WriteConsoleW(m_hOutput, L"\r\n", 2, &dwWritten, nullptr);
        }
        if (m_bHandler)
            SetConsoleCtrlHandler(RestoreEchoOnBreak, FALSE);
    }
    CEchoOff(const CEchoOff &) = delete;
    CEchoOff &operator=(const CEchoOff &) = delete;

private:
    HANDLE m_hOutput;
    bool m_bHandler = false;
};

// UTF-16 units in, UTF-8 bytes out; a surrogate without its partner
// becomes U+FFFD.
class CUtf8Encoder {
public:
    template <typename F> void Put(wchar_t wcUnit, F &&emit)
    {
        const char32_t cUnit = char32_t(wcUnit);
        if (m_cHigh != 0) {
            const char32_t cHigh = m_cHigh;
            m_cHigh = 0;
            if (cUnit >= 0xDC00 && cUnit <= 0xDFFF) {
                Emit(0x10000 + ((cHigh - 0xD800) << 10) + (cUnit - 0xDC00), emit);
                return;
            }
            Emit(0xFFFD, emit);
        }
        if (cUnit >= 0xD800 && cUnit <= 0xDBFF)
            m_cHigh = cUnit;
        else
            Emit(cUnit >= 0xDC00 && cUnit <= 0xDFFF ? 0xFFFD : cUnit, emit);
    }
    template <typename F> void Finish(F &&emit)
    {
        if (m_cHigh != 0)
            Emit(0xFFFD, emit);
        m_cHigh = 0;
    }

private:
    template <typename F> static void Emit(char32_t cPoint, F &&emit)
    {
        if (cPoint < 0x80) {
            emit(std::uint8_t(cPoint));
        } else if (cPoint < 0x800) {
            emit(std::uint8_t(0xC0 | (cPoint >> 6)));
            emit(std::uint8_t(0x80 | (cPoint & 0x3F)));
        } else if (cPoint < 0x10000) {
            emit(std::uint8_t(0xE0 | (cPoint >> 12)));
            emit(std::uint8_t(0x80 | ((cPoint >> 6) & 0x3F)));
            emit(std::uint8_t(0x80 | (cPoint & 0x3F)));
        } else {
            emit(std::uint8_t(0xF0 | (cPoint >> 18)));
            emit(std::uint8_t(0x80 | ((cPoint >> 12) & 0x3F)));
            emit(std::uint8_t(0x80 | ((cPoint >> 6) & 0x3F)));
            emit(std::uint8_t(0x80 | (cPoint & 0x3F)));
        }
    }

    char32_t m_cHigh = 0;
};

// One typed line, its bytes handed to emit without the line end. False at
// the end of the input: nothing read, or Ctrl+Z first on the line.
template <typename F> bool ReadConsoleLine(HANDLE hInput, F &&emit)
{
    wchar_t awcChunk[128];
    CUtf8Encoder encoder;
    bool bAny = false, bReturn = false, bEnd = false;
    while (!bEnd) {
        DWORD dwRead = 0;
        if (!ReadConsoleW(hInput, awcChunk, DWORD(std::size(awcChunk)), &dwRead, nullptr)) {
            // Ctrl+C interrupts a read; unless its handlers end the
            // process, the read goes on.
            if (GetLastError() == ERROR_OPERATION_ABORTED)
                continue;
            throw CHostError("cannot read the console");
        }
        if (dwRead == 0 || (!bAny && awcChunk[0] == 0x1A))
            break;
        bAny = true;
        for (DWORD i = 0; i < dwRead && !bEnd; ++i) {
            const wchar_t wc = awcChunk[i];
            if (wc == L'\n') {
                bEnd = true;
                continue;
            }
            // A return counts only when something other than the line end
            // follows it.
            if (bReturn)
                encoder.Put(L'\r', emit);
            bReturn = wc == L'\r';
            if (!bReturn)
                encoder.Put(wc, emit);
        }
        SecureZeroMemory(awcChunk, sizeof awcChunk);
    }
    encoder.Finish(emit);
    return bAny;
}

class CConsoleTerminal : public ITerminal {
public:
    CConsoleTerminal(HANDLE hInput, HANDLE hOutput) : m_hInput(hInput), m_hOutput(hOutput) {}
    ~CConsoleTerminal() override
    {
        CloseHandle(m_hInput);
        CloseHandle(m_hOutput);
    }
    CConsoleTerminal(const CConsoleTerminal &) = delete;
    CConsoleTerminal &operator=(const CConsoleTerminal &) = delete;

    void Ask(std::string_view svQuestion) override
    {
        const int iChars =
            MultiByteToWideChar(CP_UTF8, 0, svQuestion.data(), int(svQuestion.size()), nullptr, 0);
        std::wstring wstrQuestion(std::size_t(iChars > 0 ? iChars : 0), L'\0');
        if (iChars > 0)
            MultiByteToWideChar(CP_UTF8, 0, svQuestion.data(), int(svQuestion.size()),
                                wstrQuestion.data(), iChars);
        DWORD dwWritten = 0;
        if (!WriteConsoleW(m_hOutput, wstrQuestion.data(), DWORD(wstrQuestion.size()), &dwWritten,
                           nullptr))
            throw CHostError("cannot write to the console");
    }
    bool AskHidden(std::string_view svQuestion, CSecret &secret) override
    {
        CEchoOff quiet(m_hInput, m_hOutput);
        Ask(svQuestion);
        secret.Wipe();
        bool bTooLong = false;
        const bool bRead = ReadConsoleLine(m_hInput, [&](std::uint8_t b) {
            if (!secret.Append(b))
                bTooLong = true; // read on to the end of the line all the same
        });
        if (bTooLong) {
            secret.Wipe();
            throw CUsageError("a PIN or key line is longer than " +
                              std::to_string(CSecret::kMaxLength) + " bytes");
        }
        return bRead;
    }
    bool ReadLine(std::string &strLine) override
    {
        strLine.clear();
        return ReadConsoleLine(m_hInput, [&](std::uint8_t b) { strLine += char(b); });
    }

private:
    HANDLE m_hInput;
    HANDLE m_hOutput;
};

HANDLE OpenConsoleFile(const wchar_t *wszName)
{
    return CreateFileW(wszName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

bool IsConsole(HANDLE hHandle)
{
    DWORD dwMode = 0;
    return hHandle != nullptr && hHandle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(hHandle, &dwMode) != 0;
}

} // namespace

std::unique_ptr<ITerminal> OpenControllingTerminal()
{
    // A console without a window (a service's, one made with
    // CREATE_NO_WINDOW) has nobody to type on it: a question there would
    // wait for ever.
    if (GetConsoleWindow() == nullptr)
        return nullptr;
    const HANDLE hInput = OpenConsoleFile(L"CONIN$");
    const HANDLE hOutput = OpenConsoleFile(L"CONOUT$");
    if (IsConsole(hInput) && IsConsole(hOutput))
        return std::make_unique<CConsoleTerminal>(hInput, hOutput);
    for (HANDLE hHandle : {hInput, hOutput})
        if (hHandle != INVALID_HANDLE_VALUE)
            CloseHandle(hHandle);
    return nullptr;
}

bool IsTerminalStream(int iStream)
{
    return IsConsole(reinterpret_cast<HANDLE>(_get_osfhandle(iStream)));
}

void PrepareStandardStreams()
{
    for (FILE *pStream : {stdin, stdout, stderr})
        _setmode(_fileno(pStream), _O_BINARY);
}

bool IsInputDescriptor(int iFd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(iFd)) != INVALID_HANDLE_VALUE;
}

const char *EndOfInputKeys() { return "Ctrl+Z and Enter"; }

} // namespace kovrand::tool
