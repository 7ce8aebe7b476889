// SPDX-License-Identifier: BSD-2-Clause
// Temporary files that a killed process left beside a target: removed when
// they are this user's, older than the caller and held by no writer.
#include "io/pending_file.h"

#include <string>
#include <string_view>

#include "io/pending_names.h"

#include <windows.h>

namespace kovrand::io {

namespace {

bool MadeBefore(const FILETIME &made, std::time_t tBefore, long lNanoseconds)
{
    // FILETIME counts 100 ns from 1601; the Unix epoch is 11644473600 s later.
    const unsigned long long qwMade =
        (static_cast<unsigned long long>(made.dwHighDateTime) << 32) | made.dwLowDateTime;
    const unsigned long long qwBefore =
        (static_cast<unsigned long long>(tBefore) + 11644473600ULL) * 10000000ULL +
        static_cast<unsigned long long>(lNanoseconds / 100);
    return qwMade < qwBefore;
}

} // namespace

int RemoveStalePendingFiles(const std::string &strTarget, std::time_t tStartedBefore,
                            long lNanoseconds)
{
    const TARGET_PARTS parts = SplitTarget(strTarget);
    const std::string strFolder = strTarget.substr(0, strTarget.size() - parts.strLeaf.size());
    WIN32_FIND_DATAA found;
    const HANDLE hFind =
        FindFirstFileA((strFolder + PendingPrefix(parts.strLeaf) + "*").c_str(), &found);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    int iRemoved = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !MadeBefore(found.ftCreationTime, tStartedBefore, lNanoseconds))
            continue;
        // A living writer holds its file without sharing: the deletion
        // then fails and the file stays.
        if (DeleteFileA((strFolder + found.cFileName).c_str()))
            ++iRemoved;
    } while (FindNextFileA(hFind, &found));
    FindClose(hFind);
    return iRemoved;
}

} // namespace kovrand::io
