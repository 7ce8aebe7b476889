// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/virtual_hid_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kovrand::emulator {

namespace {

constexpr std::uint64_t kFirstDefaultSerial = 0x0123456789ABCDEFull;

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

std::string SerialText(std::uint64_t qwSerial)
{
    char sz[17];
    std::snprintf(sz, sizeof sz, "%016llX", static_cast<unsigned long long>(qwSerial));
    return sz;
}

void CheckIdentityString(const std::string &str, const char *szWhat)
{
    if (str.size() > kMaxIdentityString || str.find('\0') != std::string::npos)
        throw std::invalid_argument(std::string(szWhat) +
                                    " must be at most 126 bytes without zero bytes");
}

// Latin-1 to UTF-16LE; a text longer than the buffer is cut, and the
// terminator always fits.
bool PutUtf16(const std::string &strText, void *pBuffer, std::size_t iSize)
{
    if (iSize < 2)
        return false;
    auto *pOut = static_cast<std::uint8_t *>(pBuffer);
    const std::size_t iChars = std::min(strText.size(), iSize / 2 - 1);
    for (std::size_t i = 0; i < iChars; ++i) {
        pOut[2 * i] = static_cast<std::uint8_t>(strText[i]);
        pOut[2 * i + 1] = 0;
    }
    pOut[2 * iChars] = 0;
    pOut[2 * iChars + 1] = 0;
    return true;
}

} // namespace

// ---- the interfaces --------------------------------------------------------

TokenPtr CVirtualHidBus::AddToken(const TOKEN_OPTIONS &options)
{
    TOKEN_IDENTITY identity;
    identity.wVendorId = options.wVendorId;
    identity.wProductId = options.wProductId;
    identity.wVersion = options.wVersion;
    identity.wFeatureLength = options.wFeatureLength;
    identity.strProduct = options.strProduct;
    identity.abInfo = options.abInfo;
    CheckIdentityString(identity.strProduct, "product string");
    CheckIdentityString(options.strSerial, "serial string");
    {
        WriteLock lock(m_Mutex);
        identity.strSerial = options.strSerial.empty()
                                 ? SerialText(kFirstDefaultSerial + m_qwDefaultSerials++)
                                 : options.strSerial;
    }
    const TOKEN_STATE initial = options.eMemory == TokenMemory::Blank ? BlankTokenState(identity)
                                                                      : FactoryTokenState(identity);
    TokenPtr pToken = options.strImagePath.empty()
                          ? std::make_shared<CVirtualToken>(initial)
                          : CVirtualToken::FromImage(options.strImagePath, initial);
    if (options.qwRandomSeed)
        pToken->SeedRandom(*options.qwRandomSeed);
    return AddToken(pToken, options.strPath);
}

TokenPtr CVirtualHidBus::AddToken(TokenPtr pToken, const std::string &strPath)
{
    if (!pToken)
        throw std::invalid_argument("no token to add");
    const TOKEN_IDENTITY &identity = pToken->Identity();
    INTERFACE entry;
    entry.setup.strPath = strPath;
    entry.setup.wVendorId = identity.wVendorId;
    entry.setup.wProductId = identity.wProductId;
    entry.setup.wVersion = identity.wVersion;
    entry.setup.wFeatureLength = identity.wFeatureLength;
    entry.setup.usage = kTokenUsage;
    entry.setup.strProduct = identity.strProduct;
    entry.setup.strSerial = identity.strSerial;
    entry.pToken = pToken;
    AddEntry(std::move(entry));
    return pToken;
}

InterfaceId CVirtualHidBus::AddInterface(const INTERFACE_SETUP &setup)
{
    INTERFACE entry;
    entry.setup = setup;
    return AddEntry(std::move(entry));
}

InterfaceId CVirtualHidBus::AddEntry(INTERFACE entry)
{
    WriteLock lock(m_Mutex);
    const InterfaceId id = m_vecInterfaces.size();
    if (entry.setup.strPath.empty())
        entry.setup.strPath = "virtual-hid:" + std::to_string(id);
    for (const INTERFACE &other : m_vecInterfaces)
        if (other.setup.strPath == entry.setup.strPath)
            throw std::invalid_argument("an interface with path " + entry.setup.strPath +
                                        " exists already");
    if (entry.pToken)
        for (const INTERFACE &other : m_vecInterfaces)
            if (other.pToken == entry.pToken)
                throw std::invalid_argument("the token is on this platform already");
    m_vecInterfaces.push_back(std::move(entry));
    return id;
}

InterfaceId CVirtualHidBus::IdOfLocked(const TokenPtr &pToken) const
{
    for (InterfaceId id = 0; id < m_vecInterfaces.size(); ++id)
        if (pToken && m_vecInterfaces[id].pToken == pToken)
            return id;
    throw std::invalid_argument("the token is not on this platform");
}

InterfaceId CVirtualHidBus::InterfaceOf(const TokenPtr &pToken) const
{
    ReadLock lock(m_Mutex);
    return IdOfLocked(pToken);
}

std::string CVirtualHidBus::PathOf(InterfaceId id) const
{
    ReadLock lock(m_Mutex);
    return m_vecInterfaces.at(id).setup.strPath;
}

std::size_t CVirtualHidBus::InterfaceCount() const
{
    ReadLock lock(m_Mutex);
    return m_vecInterfaces.size();
}

void CVirtualHidBus::SetFaults(InterfaceId id, const INTERFACE_FAULTS &faults)
{
    WriteLock lock(m_Mutex);
    m_vecInterfaces.at(id).setup.faults = faults;
}

INTERFACE_FAULTS CVirtualHidBus::Faults(InterfaceId id) const
{
    ReadLock lock(m_Mutex);
    return m_vecInterfaces.at(id).setup.faults;
}

void CVirtualHidBus::Unplug(InterfaceId id)
{
    WriteLock lock(m_Mutex);
    INTERFACE &entry = m_vecInterfaces.at(id);
    if (!entry.bPresent)
        return;
    entry.bPresent = false;
    m_Handles.KillAll(id);
    if (entry.pToken)
        entry.pToken->PowerCycle();
}

void CVirtualHidBus::Replug(InterfaceId id)
{
    WriteLock lock(m_Mutex);
    INTERFACE &entry = m_vecInterfaces.at(id);
    if (entry.bPresent)
        return;
    entry.bPresent = true;
    if (entry.pToken)
        entry.pToken->PowerCycle();
}

bool CVirtualHidBus::IsPresent(InterfaceId id) const
{
    ReadLock lock(m_Mutex);
    return m_vecInterfaces.at(id).bPresent;
}

bool CVirtualHidBus::IsOpen(InterfaceId id) const
{
    ReadLock lock(m_Mutex);
    return m_Handles.InUse(id);
}

void CVirtualHidBus::SetListFails(bool bFails)
{
    WriteLock lock(m_Mutex);
    m_bListFails = bFails;
}

void CVirtualHidBus::SetReplyHook(ReplyHook hook)
{
    WriteLock lock(m_Mutex);
    m_fnReplyHook = std::move(hook);
}

void CVirtualHidBus::EnableHandleChecks(bool bEnabled)
{
    WriteLock lock(m_Mutex);
    m_Handles.EnableChecks(bEnabled);
}

void CVirtualHidBus::CheckAllReleased() const
{
    ReadLock lock(m_Mutex);
    m_Handles.CheckAllReleased();
}

// ---- listing -------------------------------------------------------------

platform::HidList CVirtualHidBus::GetInterfaceList()
{
    WriteLock lock(m_Mutex);
    if (m_bListFails)
        return 0;
    std::vector<InterfaceId> vecPresent;
    for (InterfaceId id = 0; id < m_vecInterfaces.size(); ++id)
        if (m_vecInterfaces[id].bPresent)
            vecPresent.push_back(id);
    return m_Handles.AddList(std::move(vecPresent));
}

const CVirtualHidBus::INTERFACE *CVirtualHidBus::InterfaceAt(platform::HidList list,
                                                             std::uint32_t iIndex) const
{
    const std::vector<InterfaceId> *pIds = m_Handles.List(list);
    if (pIds == nullptr || iIndex >= pIds->size())
        return nullptr;
    return &m_vecInterfaces[(*pIds)[iIndex]];
}

bool CVirtualHidBus::EnumInterface(platform::HidList list, std::uint32_t iIndex)
{
    ReadLock lock(m_Mutex);
    return InterfaceAt(list, iIndex) != nullptr;
}

bool CVirtualHidBus::GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex,
                                          std::size_t *pSize)
{
    ReadLock lock(m_Mutex);
    const INTERFACE *pEntry = InterfaceAt(list, iIndex);
    if (pEntry == nullptr || pSize == nullptr)
        return false;
    const std::size_t iReported = pEntry->setup.faults.iReportedPathSize;
    *pSize = iReported != 0 ? iReported : pEntry->setup.strPath.size() + 1;
    return true;
}

bool CVirtualHidBus::GetInterfacePath(platform::HidList list, std::uint32_t iIndex, char *pBuffer,
                                      std::size_t iSize)
{
    ReadLock lock(m_Mutex);
    const INTERFACE *pEntry = InterfaceAt(list, iIndex);
    if (pEntry == nullptr || pBuffer == nullptr || pEntry->setup.faults.bPathReadFails)
        return false;
    const std::string &strPath = pEntry->setup.strPath;
    if (iSize < strPath.size() + 1)
        return false;
    std::memcpy(pBuffer, strPath.c_str(), strPath.size() + 1);
    return true;
}

void CVirtualHidBus::DestroyInterfaceList(platform::HidList list)
{
    WriteLock lock(m_Mutex);
    m_Handles.RemoveList(list);
}

// ---- opening and identity ------------------------------------------------

CVirtualHidBus::INTERFACE *CVirtualHidBus::PresentAt(const char *szPath, InterfaceId *pId)
{
    for (InterfaceId id = 0; id < m_vecInterfaces.size(); ++id)
        if (m_vecInterfaces[id].bPresent && m_vecInterfaces[id].setup.strPath == szPath) {
            *pId = id;
            return &m_vecInterfaces[id];
        }
    return nullptr;
}

platform::OpenOutcome CVirtualHidBus::OpenExclusive(const char *szPath,
                                                    platform::HidHandle *phDevice)
{
    if (phDevice != nullptr)
        *phDevice = 0;
    platform::HidHandle hDevice = 0;
    TokenPtr pToken;
    std::mutex *pTokenLock = nullptr;
    {
        WriteLock lock(m_Mutex);
        InterfaceId id = 0;
        const INTERFACE *pEntry =
            szPath != nullptr && phDevice != nullptr ? PresentAt(szPath, &id) : nullptr;
        if (pEntry == nullptr)
            return platform::OpenOutcome::Failed;
        if (pEntry->setup.faults.bHeldElsewhere)
            return platform::OpenOutcome::SharingViolation;
        if (pEntry->setup.faults.bOpenFails)
            return platform::OpenOutcome::Failed;
        if (m_Handles.InUse(id))
            return platform::OpenOutcome::SharingViolation;
        // The handle keeps every other opener out from here on.
        hDevice = m_Handles.Open(id, false);
        pToken = pEntry->pToken;
        pTokenLock = pEntry->pTokenLock.get();
    }
    // A token's image is another program's while that program has it open.
    // It is read and locked under the token's lock alone, so that exchanges
    // with other tokens go on meanwhile.
    if (pToken) {
        ImageHold eHold = ImageHold::Held;
        {
            const std::lock_guard<std::mutex> tokenLock(*pTokenLock);
            eHold = pToken->HoldImage();
        }
        if (eHold != ImageHold::Held) {
            WriteLock lock(m_Mutex);
            m_Handles.Withdraw(hDevice);
            return eHold == ImageHold::Busy ? platform::OpenOutcome::SharingViolation
                                            : platform::OpenOutcome::Failed;
        }
    }
    *phDevice = hDevice;
    return platform::OpenOutcome::Opened;
}

platform::OpenOutcome CVirtualHidBus::OpenToExamine(const char *szPath,
                                                    const platform::HidAttributes &wanted,
                                                    platform::HidHandle *phDevice)
{
    (void)wanted; // every interface's identity is at hand once it is open
    WriteLock lock(m_Mutex);
    if (phDevice != nullptr)
        *phDevice = 0;
    InterfaceId id = 0;
    const INTERFACE *pEntry =
        szPath != nullptr && phDevice != nullptr ? PresentAt(szPath, &id) : nullptr;
    if (pEntry == nullptr || pEntry->setup.faults.bOpenFails)
        return platform::OpenOutcome::Failed;
    *phDevice = m_Handles.Open(id, true);
    return platform::OpenOutcome::Opened;
}

void CVirtualHidBus::Close(platform::HidHandle hDevice)
{
    WriteLock lock(m_Mutex);
    const std::optional<OPEN_HANDLE> closed = m_Handles.Close(hDevice);
    // A handle left dead by pulling the token out may be closed after a
    // new one was opened: the image stays held for the live one.
    if (!closed || closed->bExamine || m_Handles.InUse(closed->iId))
        return;
    INTERFACE &entry = m_vecInterfaces[closed->iId];
    if (entry.pToken) {
        const std::lock_guard<std::mutex> tokenLock(*entry.pTokenLock);
        entry.pToken->ReleaseImage();
    }
}

const OPEN_HANDLE *CVirtualHidBus::LiveHandle(platform::HidHandle hDevice) const
{
    const OPEN_HANDLE *pHandle = m_Handles.Find(hDevice);
    if (pHandle == nullptr || !pHandle->bAlive || !m_vecInterfaces[pHandle->iId].bPresent)
        return nullptr;
    return pHandle;
}

OPEN_HANDLE *CVirtualHidBus::LiveHandle(platform::HidHandle hDevice)
{
    return const_cast<OPEN_HANDLE *>(std::as_const(*this).LiveHandle(hDevice));
}

bool CVirtualHidBus::GetAttributes(platform::HidHandle hDevice,
                                   platform::HidAttributes *pAttributes)
{
    ReadLock lock(m_Mutex);
    const OPEN_HANDLE *pHandle = LiveHandle(hDevice);
    if (pHandle == nullptr || pAttributes == nullptr)
        return false;
    const INTERFACE_SETUP &setup = m_vecInterfaces[pHandle->iId].setup;
    if (setup.faults.bAttributesFail)
        return false;
    pAttributes->wVendorId = setup.wVendorId;
    pAttributes->wProductId = setup.wProductId;
    pAttributes->wVersion = setup.wVersion;
    return true;
}

bool CVirtualHidBus::GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData)
{
    WriteLock lock(m_Mutex);
    const OPEN_HANDLE *pHandle = LiveHandle(hDevice);
    if (pHandle == nullptr || pData == nullptr ||
        m_vecInterfaces[pHandle->iId].setup.faults.bPreparsedFails)
        return false;
    *pData = m_Handles.AddPreparsed(pHandle->iId);
    return true;
}

bool CVirtualHidBus::GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength)
{
    ReadLock lock(m_Mutex);
    const std::optional<InterfaceId> id = m_Handles.Preparsed(data);
    if (!id || pLength == nullptr)
        return false;
    const INTERFACE_SETUP &setup = m_vecInterfaces[*id].setup;
    if (setup.faults.bCapsFails)
        return false;
    *pLength = setup.wFeatureLength;
    return true;
}

bool CVirtualHidBus::GetTopLevelUsage(platform::HidPreparsed data, platform::HidUsage *pUsage)
{
    ReadLock lock(m_Mutex);
    const std::optional<InterfaceId> id = m_Handles.Preparsed(data);
    if (!id || pUsage == nullptr)
        return false;
    *pUsage = m_vecInterfaces[*id].setup.usage;
    return true;
}

bool CVirtualHidBus::FreePreparsedData(platform::HidPreparsed data)
{
    WriteLock lock(m_Mutex);
    const std::optional<InterfaceId> id = m_Handles.RemovePreparsed(data);
    return id && !m_vecInterfaces[*id].setup.faults.bFreePreparsedFails;
}

bool CVirtualHidBus::GetIdentityString(
    platform::HidHandle hDevice, std::string INTERFACE_SETUP::*pText,
    std::optional<std::vector<std::uint8_t>> INTERFACE_SETUP::*pRaw, bool INTERFACE_FAULTS::*pFails,
    void *pBuffer, std::size_t iSize)
{
    ReadLock lock(m_Mutex);
    const OPEN_HANDLE *pHandle = LiveHandle(hDevice);
    if (pHandle == nullptr || pBuffer == nullptr)
        return false;
    const INTERFACE_SETUP &setup = m_vecInterfaces[pHandle->iId].setup;
    if (setup.faults.*pFails)
        return false;
    if (const auto &raw = setup.*pRaw) {
        std::memset(pBuffer, 0, iSize);
        if (!raw->empty())
            std::memcpy(pBuffer, raw->data(), std::min(iSize, raw->size()));
        return true;
    }
    return PutUtf16(setup.*pText, pBuffer, iSize);
}

bool CVirtualHidBus::GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    return GetIdentityString(hDevice, &INTERFACE_SETUP::strProduct, &INTERFACE_SETUP::vecRawProduct,
                             &INTERFACE_FAULTS::bProductStringFails, pBuffer, iSize);
}

bool CVirtualHidBus::GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer,
                                           std::size_t iSize)
{
    return GetIdentityString(hDevice, &INTERFACE_SETUP::strSerial, &INTERFACE_SETUP::vecRawSerial,
                             &INTERFACE_FAULTS::bSerialStringFails, pBuffer, iSize);
}

} // namespace kovrand::emulator
