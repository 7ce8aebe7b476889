// SPDX-License-Identifier: BSD-2-Clause
// The ways a kovr command ends early. Each carries the exit code that the
// process (or a shell script) reports, so that callers can tell a refused
// token operation from a mistyped command or a failed check.
#pragma once

#include <stdexcept>
#include <string>

#include "kovrandapi.h"

namespace kovrand::tool {

constexpr int kExitOk = 0;
constexpr int kExitStatus = 1; // the library returned a failure status
constexpr int kExitUsage = 2;  // wrong arguments or input
constexpr int kExitCheck = 3;  // a result was wrong (demo, comparisons)
constexpr int kExitHost = 4;   // a host file or an image could not be used

class CToolError : public std::runtime_error {
public:
    CToolError(int iExitCode, const std::string &strMessage)
        : std::runtime_error(strMessage), m_iExitCode(iExitCode)
    {
    }
    int ExitCode() const { return m_iExitCode; }

private:
    int m_iExitCode;
};

// A library call failed; the message names the operation and the status.
class CStatusError : public CToolError {
public:
    CStatusError(KOVR_STATUS status, const std::string &strWhat);
    // The status with a reason in the tool's words in place of its meaning.
    CStatusError(KOVR_STATUS status, const std::string &strWhat, const std::string &strReason)
        : CToolError(kExitStatus, strWhat + ": " + strReason), m_dwStatus(status)
    {
    }
    KOVR_STATUS Status() const { return m_dwStatus; }

private:
    KOVR_STATUS m_dwStatus;
};

class CUsageError : public CToolError {
public:
    explicit CUsageError(const std::string &strMessage) : CToolError(kExitUsage, strMessage) {}
};

class CCheckError : public CToolError {
public:
    explicit CCheckError(const std::string &strMessage) : CToolError(kExitCheck, strMessage) {}
};

class CHostError : public CToolError {
public:
    explicit CHostError(const std::string &strMessage) : CToolError(kExitHost, strMessage) {}
};

// Throws CStatusError unless status is KOVR_OK.
inline void Check(KOVR_STATUS status, const std::string &strWhat)
{
    if (status != KOVR_OK)
        throw CStatusError(status, strWhat);
}

} // namespace kovrand::tool
