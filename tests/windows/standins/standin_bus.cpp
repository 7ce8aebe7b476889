// SPDX-License-Identifier: BSD-2-Clause
#include "standin_bus.h"

#include <cwctype>
#include <cstdio>

#include "device/build_constants.h"

namespace kovrand::standin {

namespace {

std::wstring Upper(std::wstring wstr)
{
    for (wchar_t &c : wstr)
        c = wchar_t(std::towupper(wint_t(c)));
    return wstr;
}

// The name the system gives an open file, or "" (the error kept).
std::wstring FinalName(HANDLE hFile)
{
    wchar_t wszName[1024];
    const DWORD dwLength = GetFinalPathNameByHandleW(hFile, wszName, DWORD(std::size(wszName)),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (dwLength == 0 || dwLength >= std::size(wszName))
        return {};
    return std::wstring(wszName, dwLength);
}

std::uint64_t Position(HANDLE hFile)
{
    LARGE_INTEGER zero = {}, position = {};
    if (!SetFilePointerEx(hFile, zero, &position, FILE_CURRENT))
        return 0;
    return std::uint64_t(position.QuadPart);
}

void SetPosition(HANDLE hFile, std::uint64_t qwPosition)
{
    LARGE_INTEGER position = {};
    position.QuadPart = LONGLONG(qwPosition);
    SetFilePointerEx(hFile, position, nullptr, FILE_BEGIN);
}

// The access a handle was opened with, as the object manager keeps it.
struct BASIC_INFORMATION {
    ULONG ulAttributes;
    ACCESS_MASK GrantedAccess;
    ULONG aulRest[12];
};
using NtQueryObjectFunction = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);

bool GrantedAccess(HANDLE hFile, ACCESS_MASK *pAccess)
{
    static const auto pfnQuery =
        reinterpret_cast<NtQueryObjectFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    BASIC_INFORMATION information = {};
    if (pfnQuery == nullptr ||
        pfnQuery(hFile, 0 /* basic information */, &information, sizeof information, nullptr) != 0)
        return false;
    *pAccess = information.GrantedAccess;
    return true;
}

std::string Narrow(const std::wstring &wstr)
{
    std::string str;
    for (const wchar_t c : wstr)
        str += c < 0x80 ? char(c) : '?';
    return str;
}

} // namespace

const GUID &HidInterfaceGuid()
{
    static const GUID guid = {
        0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    return guid;
}

CStandInBus &CStandInBus::Instance()
{
    static CStandInBus bus;
    return bus;
}

bool CStandInBus::Plug(platform::IHidServices *pBus, IStandInHost *pHost, const wchar_t *wszFolder)
{
    std::lock_guard lock(m_Mutex);
    if (pBus == nullptr) {
        Unplug();
        return true;
    }
    if (pHost == nullptr || wszFolder == nullptr)
        return false;
    const DWORD dwAttributes = GetFileAttributesW(wszFolder);
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return PlugLocked(pBus, pHost, wszFolder);
}

void CStandInBus::Unplug()
{
    if (m_Plugged.pBus == nullptr)
        return;
    for (auto &[qwTag, session] : m_Plugged.mapSessions)
        CloseSession(session);
    for (const auto &pInterface : m_Plugged.vecInterfaces) {
        if (pInterface->hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(pInterface->hHeld);
        if (pInterface->bFileMade)
            DeleteFileW(pInterface->wstrFile.c_str());
    }
    m_eMisbehaviour = Misbehaviour::None;
    m_nMisbehavingReads = 0;
    m_nGoodReads = 0;
    m_Plugged = PLUGGED{};
    if (!m_vecBehind.empty()) {
        m_Plugged = std::move(m_vecBehind.back());
        m_vecBehind.pop_back();
    }
}

bool CStandInBus::EnsureBus()
{
    if (m_Plugged.pBus == nullptr && !m_bOwnTried) {
        m_bOwnTried = true;
        PlugOwnTokens(*this);
    }
    return m_Plugged.pBus != nullptr;
}

bool CStandInBus::PlugLocked(platform::IHidServices *pBus, IStandInHost *pHost,
                             const std::wstring &wstrFolder)
{
    if (m_Plugged.pBus != nullptr)
        m_vecBehind.push_back(std::move(m_Plugged));
    m_Plugged = PLUGGED{};
    m_Plugged.pBus = pBus;
    m_Plugged.pHost = pHost;
    m_Plugged.wstrFolder = wstrFolder;
    return true;
}

void CStandInBus::Broken(const std::string &strWhat)
{
    if (m_Plugged.pHost != nullptr)
        m_Plugged.pHost->ContractBroken(strWhat.c_str());
    else
        std::fprintf(stderr, "hid stand-in: %s\n", strWhat.c_str());
}

bool CStandInBus::WindowsPath(const char *szBusPath, char *pBuffer, std::size_t iSize)
{
    std::lock_guard lock(m_Mutex);
    const auto it = m_Plugged.mapByBusPath.find(szBusPath);
    if (it == m_Plugged.mapByBusPath.end() ||
        iSize <= m_Plugged.vecInterfaces[it->second]->strDevicePath.size())
        return false;
    const std::string &strPath = m_Plugged.vecInterfaces[it->second]->strDevicePath;
    std::copy(strPath.begin(), strPath.end(), pBuffer);
    pBuffer[strPath.size()] = 0;
    return true;
}

void CStandInBus::Misbehave(Misbehaviour eHow, std::uint32_t nGoodReads, std::uint32_t nReads)
{
    std::lock_guard lock(m_Mutex);
    m_eMisbehaviour = eHow;
    m_nGoodReads = nGoodReads;
    m_nMisbehavingReads = nReads;
}

Misbehaviour CStandInBus::NextReadFault()
{
    if (m_nGoodReads > 0) {
        --m_nGoodReads;
        return Misbehaviour::None;
    }
    if (m_nMisbehavingReads == 0)
        return Misbehaviour::None;
    --m_nMisbehavingReads;
    return m_eMisbehaviour;
}

// ------------------------------------------------------------ listing

std::uintptr_t CStandInBus::OpenList()
{
    const platform::HidList busList = m_Plugged.pBus->GetInterfaceList();
    if (busList == 0)
        return 0;
    // What the bus shows now: its interfaces get their files, those gone
    // lose theirs as soon as nobody holds them.
    for (const auto &pInterface : m_Plugged.vecInterfaces)
        pInterface->bListed = false;
    char szPath[platform::kDetailBufferSize];
    for (std::uint32_t i = 0; m_Plugged.pBus->EnumInterface(busList, i); ++i) {
        if (m_Plugged.pBus->GetInterfacePath(busList, i, szPath, sizeof szPath))
            Prepare(szPath)->bListed = true;
    }
    EndStaleSessions();
    for (const auto &pInterface : m_Plugged.vecInterfaces) {
        if (!pInterface->bListed) {
            if (pInterface->hHeld != INVALID_HANDLE_VALUE)
                CloseHandle(pInterface->hHeld);
            pInterface->hHeld = INVALID_HANDLE_VALUE;
            if (pInterface->bFileMade)
                pInterface->bFileMade = !DeleteFileW(pInterface->wstrFile.c_str());
        }
    }
    const std::uintptr_t list = m_NextList;
    m_NextList += 0x10;
    m_Plugged.setLists.insert(list);
    m_Plugged.mapLists[list] = busList;
    return list;
}

void CStandInBus::CloseList(std::uintptr_t list)
{
    m_Plugged.pBus->DestroyInterfaceList(m_Plugged.mapLists.at(list));
    m_Plugged.mapLists.erase(list);
    m_Plugged.setLists.erase(list);
}

STANDIN_INTERFACE *CStandInBus::Prepare(const std::string &strBusPath)
{
    std::size_t iInterface;
    if (const auto it = m_Plugged.mapByBusPath.find(strBusPath);
        it != m_Plugged.mapByBusPath.end()) {
        iInterface = it->second;
    } else {
        iInterface = m_Plugged.vecInterfaces.size();
        auto pInterface = std::make_unique<STANDIN_INTERFACE>();
        pInterface->strBusPath = strBusPath;
        wchar_t wszName[96];
        std::swprintf(wszName, std::size(wszName),
                      L"\\hid#standin_%zu#{4d1e55b2-f16f-11cf-88cb-001111000030}", iInterface);
        pInterface->wstrFile = m_Plugged.wstrFolder + wszName;
        m_Plugged.vecInterfaces.push_back(std::move(pInterface));
        m_Plugged.mapByBusPath[strBusPath] = iInterface;
    }
    STANDIN_INTERFACE &iface = *m_Plugged.vecInterfaces[iInterface];

    const Access eAccess =
        m_Plugged.pHost != nullptr ? m_Plugged.pHost->AccessOf(strBusPath.c_str()) : Access::Free;
    if (iface.hHeld != INVALID_HANDLE_VALUE && eAccess != iface.eAccess) {
        CloseHandle(iface.hHeld);
        iface.hHeld = INVALID_HANDLE_VALUE;
    }
    iface.eAccess = eAccess;
    if (eAccess == Access::Missing) {
        if (iface.bFileMade)
            iface.bFileMade = !DeleteFileW(iface.wstrFile.c_str());
        return &iface;
    }
    // The file exists (made afresh if it had gone) and is named as the
    // system names it.
    HANDLE hFile = INVALID_HANDLE_VALUE;
    if (!iface.bFileMade)
        hFile = CreateFileW(iface.wstrFile.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile != INVALID_HANDLE_VALUE) {
        iface.bFileMade = true;
        if (iface.strDevicePath.empty()) {
            const std::wstring wstrFinal = FinalName(hFile);
            iface.strDevicePath = Narrow(wstrFinal);
            m_Plugged.mapByFile[Upper(wstrFinal)] = iInterface;
        }
        CloseHandle(hFile);
    }
    if (iface.hHeld == INVALID_HANDLE_VALUE && eAccess != Access::Free) {
        // Another program holds it alone, or the system reads it and lets
        // others only share its reading.
        const bool bElsewhere = eAccess == Access::HeldElsewhere;
        iface.hHeld = CreateFileW(iface.wstrFile.c_str(),
                                  bElsewhere ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                  bElsewhere ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    }
    return &iface;
}

// ------------------------------------------------------------ sessions

void CStandInBus::CloseSession(const STANDIN_SESSION &session)
{
    if (session.hBus != 0)
        m_Plugged.pBus->Close(session.hBus);
}

bool CStandInBus::HeldForUse(const STANDIN_INTERFACE &iface) const
{
    // Someone holds the file alone exactly when reading it with every
    // sharing allowed is refused.
    HANDLE hProbe =
        CreateFileW(iface.wstrFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (hProbe != INVALID_HANDLE_VALUE) {
        CloseHandle(hProbe);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

void CStandInBus::EndStaleSessions()
{
    for (auto it = m_Plugged.mapSessions.begin(); it != m_Plugged.mapSessions.end();) {
        if (HeldForUse(*m_Plugged.vecInterfaces[it->second.iInterface])) {
            ++it;
            continue;
        }
        CloseSession(it->second);
        it = m_Plugged.mapSessions.erase(it);
    }
}

STANDIN_SESSION *CStandInBus::StartSession(HANDLE hDevice, std::size_t iInterface)
{
    STANDIN_INTERFACE &iface = *m_Plugged.vecInterfaces[iInterface];
    // Only one file object can hold an interface alone: an older session
    // of it has ended.
    for (auto it = m_Plugged.mapSessions.begin(); it != m_Plugged.mapSessions.end();) {
        if (it->second.iInterface == iInterface) {
            CloseSession(it->second);
            it = m_Plugged.mapSessions.erase(it);
        } else {
            ++it;
        }
    }
    if (!HeldForUse(iface))
        Broken("an interface opened for reading and writing with sharing allowed: the library "
               "holds a token alone (" +
               iface.strDevicePath + ")");
    STANDIN_SESSION session;
    session.iInterface = iInterface;
    if (m_Plugged.pBus->OpenExclusive(iface.strBusPath.c_str(), &session.hBus) !=
        platform::OpenOutcome::Opened)
        session.hBus = 0; // gone or held on the bus: every call of the session fails
    platform::HidPreparsed preparsed = 0;
    if (session.hBus != 0 && m_Plugged.pBus->GetPreparsedData(session.hBus, &preparsed)) {
        m_Plugged.pBus->GetFeatureReportLength(preparsed, &session.wFeatureLength);
        m_Plugged.pBus->FreePreparsedData(preparsed);
    }
    const std::uint64_t qwTag = m_qwNextTag++;
    SetPosition(hDevice, qwTag);
    return &(m_Plugged.mapSessions[qwTag] = session);
}

bool CStandInBus::View(HANDLE hDevice, HANDLE_VIEW *pView)
{
    // A session's file object is known by its position alone: only a
    // handle opened for use gets one.
    const std::uint64_t qwTag = Position(hDevice);
    if (const auto it = m_Plugged.mapSessions.find(qwTag);
        qwTag != 0 && it != m_Plugged.mapSessions.end()) {
        pView->iInterface = it->second.iInterface;
        pView->bForUse = true;
        pView->pSession = &it->second;
        return true;
    }
    if (const auto it = m_Plugged.mapExamined.find(qwTag);
        qwTag != 0 && it != m_Plugged.mapExamined.end()) {
        pView->iInterface = it->second;
        pView->bForUse = false;
        pView->pSession = nullptr;
        return true;
    }
    ACCESS_MASK access = 0;
    if (hDevice == nullptr || hDevice == INVALID_HANDLE_VALUE || !GrantedAccess(hDevice, &access)) {
        Broken("a HID call on a handle that is not open");
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const auto it = m_Plugged.mapByFile.find(Upper(FinalName(hDevice)));
    if (it == m_Plugged.mapByFile.end()) {
        SetLastError(ERROR_INVALID_FUNCTION); // a file, a pipe: no HID interface
        return false;
    }
    pView->iInterface = it->second;
    pView->bForUse =
        (access & (FILE_READ_DATA | FILE_WRITE_DATA)) == (FILE_READ_DATA | FILE_WRITE_DATA);
    pView->pSession = nullptr;
    if (pView->bForUse) {
        if (qwTag != 0) {
            // A session of a bus unplugged since: its interface is gone.
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return false;
        }
        pView->pSession = StartSession(hDevice, it->second);
    } else if (qwTag == 0) {
        const std::uint64_t qwExamined = m_qwNextTag++;
        SetPosition(hDevice, qwExamined);
        m_Plugged.mapExamined[qwExamined] = it->second;
    }
    return true;
}

platform::HidHandle CStandInBus::Borrow(const HANDLE_VIEW &view)
{
    if (view.pSession != nullptr)
        return view.pSession->hBus;
    for (const auto &[qwTag, session] : m_Plugged.mapSessions) {
        if (session.iInterface == view.iInterface)
            return session.hBus;
    }
    platform::HidHandle hBus = 0;
    static constexpr platform::HidAttributes kTokenIds = {device::kTokenVendorId,
                                                          device::kTokenProductId, 0};
    if (m_Plugged.pBus->OpenToExamine(m_Plugged.vecInterfaces[view.iInterface]->strBusPath.c_str(),
                                      kTokenIds, &hBus) != platform::OpenOutcome::Opened)
        return 0;
    return hBus;
}

void CStandInBus::Release(const HANDLE_VIEW &view, platform::HidHandle hBus)
{
    if (hBus == 0 || view.pSession != nullptr)
        return;
    for (const auto &[qwTag, session] : m_Plugged.mapSessions) {
        if (session.hBus == hBus)
            return; // borrowed from the interface's session
    }
    m_Plugged.pBus->Close(hBus);
}

bool CStandInBus::PresentOnBus(const std::string &strBusPath)
{
    const platform::HidList busList = m_Plugged.pBus->GetInterfaceList();
    bool bPresent = false;
    char szPath[platform::kDetailBufferSize];
    for (std::uint32_t i = 0;
         busList != 0 && !bPresent && m_Plugged.pBus->EnumInterface(busList, i); ++i)
        bPresent = m_Plugged.pBus->GetInterfacePath(busList, i, szPath, sizeof szPath) &&
                   strBusPath == szPath;
    if (busList != 0)
        m_Plugged.pBus->DestroyInterfaceList(busList);
    return bPresent;
}

void CStandInBus::SetFailure(std::size_t iInterface)
{
    SetLastError(PresentOnBus(m_Plugged.vecInterfaces[iInterface]->strBusPath)
                     ? ERROR_GEN_FAILURE
                     : ERROR_DEVICE_NOT_CONNECTED);
}

// ------------------------------------------------------------ preparsed data

std::uintptr_t CStandInBus::AddPreparsed(platform::HidPreparsed busData, std::size_t iInterface)
{
    const std::uintptr_t block = m_NextPreparsed;
    m_NextPreparsed += 0x20;
    m_Plugged.mapPreparsed[block] = PREPARSED{busData, iInterface, false};
    return block;
}

bool CStandInBus::TakePreparsed(std::uintptr_t block, platform::HidPreparsed *pBusData,
                                std::size_t *pInterface, bool bFree)
{
    const auto it = m_Plugged.mapPreparsed.find(block);
    if (it == m_Plugged.mapPreparsed.end() || it->second.bFreed) {
        Broken(it == m_Plugged.mapPreparsed.end()
                   ? "preparsed data that HidD_GetPreparsedData never gave"
                   : "preparsed data used after HidD_FreePreparsedData");
        return false;
    }
    *pBusData = it->second.busData;
    *pInterface = it->second.iInterface;
    it->second.bFreed = bFree;
    return true;
}

} // namespace kovrand::standin
