// The context's part of the directory operations: what a listing shows and
// what deleting a directory checks and gives back.
#include "device/token_context.h"
#include "fs/access_levels.h"
#include "fs/unit_geometry.h"

namespace kovrand {

using namespace fs;

bool CTokenContext::GetVisibleEntry(std::uint8_t bIndex, DIR_ENTRY *pEntry) const
{
    if (!m_bFileSystemReady)
        return false;
    // The root shows itself, the directories and its own files; any other
    // directory shows its files.
    int iCount = 0;
    for (const auto &[wKey, entry] : m_mapEntries) {
        const bool bVisible = m_bCurrentDir == 0
                                  ? entry.bFileId == 0 || entry.bDirId == 0
                                  : entry.bFileId != 0 && entry.bDirId == m_bCurrentDir;
        if (!bVisible)
            continue;
        if (iCount++ == bIndex) {
            *pEntry = entry;
            return true;
        }
    }
    return false;
}

bool CTokenContext::CheckDirLevels(std::uint8_t bDirId)
{
    const int iState = m_pTokenDevice->GetSecurityState();
    for (const auto &[wKey, entry] : m_mapEntries)
        if (entry.bDirId == bDirId && iState < HigherLevelOf(entry.bAttr))
            return false;
    return true;
}

std::uint8_t CTokenContext::ReleaseDirFiles(std::uint8_t bDirId)
{
    const int iState = m_pTokenDevice->GetSecurityState();
    int nFreed = 0;
    for (const auto &[wKey, entry] : m_mapEntries) {
        if (entry.bDirId != bDirId || IsSystemFileId(entry.bFileId) || entry.bFileId == 0)
            continue;
        if ((entry.bAttr & ATTR_KEY_FILE) != 0) {
            m_pTokenDevice->DeleteKey(entry.bUnit);
        } else if (entry.bUnit != 0 && iState >= HigherLevelOf(entry.bAttr)) {
            const CHAIN chain = ReadChain(m_abAllocTable, entry.bUnit);
            for (int i = 0; i < chain.iCount; ++i)
                m_abAllocTable[chain.abUnits[i]] = UNIT_FREE;
            nFreed += chain.iCount;
        }
    }
    if (!SaveAllocTable())
        return 0;
    return std::uint8_t(nFreed);
}

} // namespace kovrand
