// SPDX-License-Identifier: BSD-2-Clause
#include "process_guard.h"

#include <chrono>
#include <csignal>
#include <ctime>

#include "io/pending_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace kovrand::tool {

namespace {

// When this process started, in seconds and nanoseconds of the Unix epoch.
std::time_t g_tStarted = 0;
long g_lStartedNanoseconds = 0;

#ifdef _WIN32

// The top-level filter runs before the system's crash reporting; ending
// here means that no report and no dump of the process's memory is made.
LONG WINAPI EndWithoutReport(EXCEPTION_POINTERS *pException)
{
    io::RemovePendingFilesNow();
    TerminateProcess(GetCurrentProcess(), pException->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ctrl+C, Ctrl+Break and a closed console: the temporary files are marked
// for deletion and the default handler ends the process.
BOOL WINAPI RemoveOnConsoleEvent(DWORD)
{
    io::RemovePendingFilesNow();
    return FALSE;
}

void InstallHandlers() { SetConsoleCtrlHandler(RemoveOnConsoleEvent, TRUE); }

void MakeNonDumpable()
{
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndWithoutReport);
}

#else

// Every signal whose default action ends the process (the real-time ones
// besides), so that none leaves a temporary file behind; SIGKILL and
// SIGSTOP cannot be caught, and SIGXFSZ is ignored below.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The handler runs with the default action already back in place (one-shot)
// and the signal blocked; raised again, it ends the process once the
// handler returns, with the status a killed process shows.
extern "C" void RemoveAndEnd(int iSignal)
{
    io::RemovePendingFilesNow();
    (void)std::raise(iSignal);
}

void InstallHandlers()
{
    struct sigaction action = {};
    action.sa_handler = RemoveAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int iSignal : kEndingSignals)
        (void)::sigaction(iSignal, &action, nullptr);
    for (int iSignal = SIGRTMIN; iSignal <= SIGRTMAX; ++iSignal)
        (void)::sigaction(iSignal, &action, nullptr);
    // A file size limit becomes a failed write that the writer sees: it
    // removes its temporary file and kovr reports the error.
    (void)std::signal(SIGXFSZ, SIG_IGN);
}

void MakeNonDumpable()
{
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit noCore = {0, 0};
    (void)::setrlimit(RLIMIT_CORE, &noCore);
}

#endif

} // namespace

void GuardProcess()
{
    MakeNonDumpable();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    g_tStarted = std::time_t(seconds.count());
    g_lStartedNanoseconds =
        long(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    InstallHandlers();
}

void PrepareOutput(const std::string &strTarget)
{
    InstallHandlers();
    (void)io::RemoveStalePendingFiles(strTarget, g_tStarted, g_lStartedNanoseconds);
}

} // namespace kovrand::tool
