// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/virtual_hid_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "device/token_report.h"

namespace kovrand::emulator {

namespace {

constexpr platform::HidHandle kHandleStep = 4;
constexpr std::uint64_t kFirstDefaultSerial = 0x0123456789ABCDEFull;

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

TokenFrame ForcedReply(std::uint8_t bStatus)
{
    TokenFrame reply{};
    reply[device::kReplyStatusOffset] = bStatus;
    reply[platform::kFeatureBufferSize - 1] = bStatus; // the XOR of bytes 1..67
    return reply;
}

} // namespace

std::unique_ptr<platform::ScopedHidServices> CVirtualHidPlatform::Install()
{
    return std::make_unique<platform::ScopedHidServices>(*this);
}

TokenPtr CVirtualHidPlatform::AddToken(const TOKEN_OPTIONS &options)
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
        std::lock_guard<std::mutex> lock(m_Mutex);
        identity.strSerial = options.strSerial.empty()
                                ? SerialText(kFirstDefaultSerial + m_qwDefaultSerials++)
                                : options.strSerial;
    }
    const TOKEN_STATE initial = options.eMemory == TokenMemory::Blank
                                    ? BlankTokenState(identity)
                                    : FactoryTokenState(identity);
    TokenPtr pToken = options.strImagePath.empty()
                          ? std::make_shared<CVirtualToken>(initial)
                          : CVirtualToken::FromImage(options.strImagePath, initial);
    if (options.qwRandomSeed)
        pToken->SeedRandom(*options.qwRandomSeed);
    return AddToken(pToken, options.strPath);
}

TokenPtr CVirtualHidPlatform::AddToken(TokenPtr pToken, const std::string &strPath)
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
    entry.setup.strProduct = identity.strProduct;
    entry.setup.strSerial = identity.strSerial;
    entry.pToken = pToken;
    AddEntry(std::move(entry));
    return pToken;
}

InterfaceId CVirtualHidPlatform::AddInterface(const INTERFACE_SETUP &setup)
{
    INTERFACE entry;
    entry.setup = setup;
    return AddEntry(std::move(entry));
}

InterfaceId CVirtualHidPlatform::AddEntry(INTERFACE entry)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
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

InterfaceId CVirtualHidPlatform::IdOfLocked(const TokenPtr &pToken) const
{
    for (InterfaceId id = 0; id < m_vecInterfaces.size(); ++id)
        if (pToken && m_vecInterfaces[id].pToken == pToken)
            return id;
    throw std::invalid_argument("the token is not on this platform");
}

InterfaceId CVirtualHidPlatform::InterfaceOf(const TokenPtr &pToken) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return IdOfLocked(pToken);
}

std::string CVirtualHidPlatform::PathOf(InterfaceId id) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vecInterfaces.at(id).setup.strPath;
}

std::size_t CVirtualHidPlatform::InterfaceCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vecInterfaces.size();
}

void CVirtualHidPlatform::SetFaults(InterfaceId id, const INTERFACE_FAULTS &faults)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_vecInterfaces.at(id).setup.faults = faults;
}

INTERFACE_FAULTS CVirtualHidPlatform::Faults(InterfaceId id) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vecInterfaces.at(id).setup.faults;
}

void CVirtualHidPlatform::UnplugLocked(InterfaceId id)
{
    INTERFACE &entry = m_vecInterfaces.at(id);
    if (!entry.bPresent)
        return;
    entry.bPresent = false;
    for (auto &[hDevice, handle] : m_mapHandles)
        if (handle.iId == id) {
            handle.bAlive = false;
            handle.bReplyPending = false;
        }
    if (entry.pToken)
        entry.pToken->PowerCycle();
}

void CVirtualHidPlatform::Unplug(const TokenPtr &pToken)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    UnplugLocked(IdOfLocked(pToken));
}

void CVirtualHidPlatform::Unplug(InterfaceId id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    UnplugLocked(id);
}

void CVirtualHidPlatform::Replug(const TokenPtr &pToken)
{
    Replug(InterfaceOf(pToken));
}

void CVirtualHidPlatform::Replug(InterfaceId id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    INTERFACE &entry = m_vecInterfaces.at(id);
    if (entry.bPresent)
        return;
    entry.bPresent = true;
    if (entry.pToken)
        entry.pToken->PowerCycle();
}

bool CVirtualHidPlatform::IsPresent(InterfaceId id) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vecInterfaces.at(id).bPresent;
}

bool CVirtualHidPlatform::IsOpen(InterfaceId id) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::any_of(m_mapHandles.begin(), m_mapHandles.end(), [id](const auto &item) {
        return item.second.iId == id && item.second.bAlive;
    });
}

void CVirtualHidPlatform::SetListFails(bool bFails)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bListFails = bFails;
}

void CVirtualHidPlatform::FailExchange(std::uint64_t qwIndex, Stage eStage)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (eStage == Stage::None)
        m_mapFailAt.erase(qwIndex);
    else
        m_mapFailAt[qwIndex] = eStage;
}

void CVirtualHidPlatform::ForceStatus(std::uint64_t qwIndex, std::uint8_t bStatus)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_mapForceAt[qwIndex] = bStatus;
}

void CVirtualHidPlatform::UnplugAtExchange(std::uint64_t qwIndex, const TokenPtr &pToken)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    IdOfLocked(pToken); // refuses a token that is not here
    m_mapUnplugAt.emplace(qwIndex, pToken);
}

void CVirtualHidPlatform::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_mapFailAt.clear();
    m_mapForceAt.clear();
    m_mapUnplugAt.clear();
}

std::vector<EXCHANGE_RECORD> CVirtualHidPlatform::Trace() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_vecTrace;
}

void CVirtualHidPlatform::ClearTrace()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_vecTrace.clear();
    m_qwExchanges = 0;
    m_mapFailAt.clear();
    m_mapForceAt.clear();
    m_mapUnplugAt.clear();
    for (auto &[hDevice, handle] : m_mapHandles)
        handle.eReplyFault = Stage::None;
}

std::uint64_t CVirtualHidPlatform::ExchangeCount() const
{
    return m_qwExchanges;
}

std::vector<COMMAND_TRIPLE> CVirtualHidPlatform::Commands() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<COMMAND_TRIPLE> commands;
    commands.reserve(m_vecTrace.size());
    for (const EXCHANGE_RECORD &record : m_vecTrace)
        commands.push_back({record.abRequest[1], record.abRequest[2], record.abRequest[3]});
    return commands;
}

std::size_t CVirtualHidPlatform::CountCommand(std::uint8_t bCommand) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<std::size_t>(
        std::count_if(m_vecTrace.begin(), m_vecTrace.end(), [bCommand](const EXCHANGE_RECORD &r) {
            return r.abRequest[1] == bCommand;
        }));
}

std::size_t CVirtualHidPlatform::CountCommand(std::uint8_t bCommand, std::uint8_t bP1,
                                              std::uint8_t bP2) const
{
    const COMMAND_TRIPLE wanted{bCommand, bP1, bP2};
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<std::size_t>(
        std::count_if(m_vecTrace.begin(), m_vecTrace.end(), [&wanted](const EXCHANGE_RECORD &r) {
            return COMMAND_TRIPLE{r.abRequest[1], r.abRequest[2], r.abRequest[3]} == wanted;
        }));
}

void CVirtualHidPlatform::EnableTrace(bool bEnabled)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bTraceEnabled = bEnabled;
}

void CVirtualHidPlatform::SetTransferLatency(std::uint32_t dwMicroseconds)
{
    m_dwLatency = dwMicroseconds;
}

void CVirtualHidPlatform::Sleep() const
{
    if (const std::uint32_t dwLatency = m_dwLatency; dwLatency != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(dwLatency));
}

void CVirtualHidPlatform::SetReplyHook(ReplyHook hook)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_fnReplyHook = std::move(hook);
}

void CVirtualHidPlatform::EnableHandleChecks(bool bEnabled)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bHandleChecks = bEnabled;
    m_setReleased.clear();
}

void CVirtualHidPlatform::Misuse(const char *szWhat)
{
    std::fprintf(stderr, "virtual HID platform: %s\n", szWhat);
    std::abort();
}

void CVirtualHidPlatform::CheckAllReleased() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_mapLists.empty())
        Misuse("an interface list was never released");
    if (!m_mapHandles.empty())
        Misuse("a handle was left open");
    if (!m_mapPreparsed.empty())
        Misuse("preparsed data was never released");
}

platform::HidHandle CVirtualHidPlatform::NextHandle()
{
    const platform::HidHandle h = m_hNext;
    m_hNext += kHandleStep;
    return h;
}

// ---- listing -------------------------------------------------------------

platform::HidList CVirtualHidPlatform::GetInterfaceList()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bListFails)
        return 0;
    std::vector<InterfaceId> present;
    for (InterfaceId id = 0; id < m_vecInterfaces.size(); ++id)
        if (m_vecInterfaces[id].bPresent)
            present.push_back(id);
    const platform::HidList list = NextHandle();
    m_mapLists.emplace(list, std::move(present));
    return list;
}

const CVirtualHidPlatform::INTERFACE *CVirtualHidPlatform::InterfaceAt(platform::HidList list,
                                                                       std::uint32_t iIndex) const
{
    const auto it = m_mapLists.find(list);
    if (it == m_mapLists.end() && m_bHandleChecks)
        Misuse("an interface list used that is not live");
    if (it == m_mapLists.end() || iIndex >= it->second.size())
        return nullptr;
    return &m_vecInterfaces[it->second[iIndex]];
}

bool CVirtualHidPlatform::EnumInterface(platform::HidList list, std::uint32_t iIndex)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return InterfaceAt(list, iIndex) != nullptr;
}

bool CVirtualHidPlatform::GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex,
                                               std::size_t *pSize)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const INTERFACE *pEntry = InterfaceAt(list, iIndex);
    if (pEntry == nullptr || pSize == nullptr)
        return false;
    const std::size_t iReported = pEntry->setup.faults.iReportedPathSize;
    *pSize = iReported != 0 ? iReported : pEntry->setup.strPath.size() + 1;
    return true;
}

bool CVirtualHidPlatform::GetInterfacePath(platform::HidList list, std::uint32_t iIndex,
                                           char *pBuffer, std::size_t iSize)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const INTERFACE *pEntry = InterfaceAt(list, iIndex);
    if (pEntry == nullptr || pBuffer == nullptr || pEntry->setup.faults.bPathReadFails)
        return false;
    const std::string &strPath = pEntry->setup.strPath;
    if (iSize < strPath.size() + 1)
        return false;
    std::memcpy(pBuffer, strPath.c_str(), strPath.size() + 1);
    return true;
}

void CVirtualHidPlatform::DestroyInterfaceList(platform::HidList list)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_mapLists.erase(list) == 0 && m_bHandleChecks)
        Misuse("an interface list released twice or never made");
}

// ---- opening and identity ------------------------------------------------

platform::OpenOutcome CVirtualHidPlatform::OpenExclusive(const char *szPath,
                                                         platform::HidHandle *phDevice)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (phDevice != nullptr)
        *phDevice = 0;
    if (szPath == nullptr || phDevice == nullptr)
        return platform::OpenOutcome::Failed;
    for (InterfaceId id = 0; id < m_vecInterfaces.size(); ++id) {
        const INTERFACE &entry = m_vecInterfaces[id];
        if (!entry.bPresent || entry.setup.strPath != szPath)
            continue;
        if (entry.setup.faults.bHeldElsewhere)
            return platform::OpenOutcome::SharingViolation;
        if (entry.setup.faults.bOpenFails)
            return platform::OpenOutcome::Failed;
        for (const auto &[hOther, other] : m_mapHandles)
            if (other.iId == id && other.bAlive)
                return platform::OpenOutcome::SharingViolation;
        // A token's image is another program's while that program has it open.
        if (entry.pToken) {
            const ImageHold eHold = entry.pToken->HoldImage();
            if (eHold == ImageHold::Busy)
                return platform::OpenOutcome::SharingViolation;
            if (eHold == ImageHold::Failed)
                return platform::OpenOutcome::Failed;
        }
        const platform::HidHandle hDevice = NextHandle();
        OPEN_HANDLE handle;
        handle.iId = id;
        m_mapHandles.emplace(hDevice, handle);
        *phDevice = hDevice;
        return platform::OpenOutcome::Opened;
    }
    return platform::OpenOutcome::Failed;
}

void CVirtualHidPlatform::Close(platform::HidHandle hDevice)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_mapHandles.find(hDevice);
    if (it == m_mapHandles.end() && m_bHandleChecks)
        Misuse("a handle closed twice or never opened");
    if (it == m_mapHandles.end())
        return;
    if (m_bHandleChecks)
        m_setReleased.insert(hDevice);
    const InterfaceId id = it->second.iId;
    m_mapHandles.erase(it);
    m_pLastHandle = nullptr;
    // A handle left dead by pulling the token out may be closed after a
    // new one was opened: the image stays held for the live one.
    const bool bStillOpen = std::any_of(m_mapHandles.begin(), m_mapHandles.end(), [id](const auto &item) {
        return item.second.iId == id && item.second.bAlive;
    });
    if (!bStillOpen && m_vecInterfaces[id].pToken)
        m_vecInterfaces[id].pToken->ReleaseImage();
}

CVirtualHidPlatform::OPEN_HANDLE *CVirtualHidPlatform::LiveHandle(platform::HidHandle hDevice)
{
    // An exchange asks three times for the same handle.
    if (m_pLastHandle == nullptr || m_hLastHandle != hDevice) {
        const auto it = m_mapHandles.find(hDevice);
        if (it == m_mapHandles.end() && m_bHandleChecks && m_setReleased.count(hDevice) != 0)
            Misuse("a handle used after its close");
        if (it == m_mapHandles.end())
            return nullptr;
        m_hLastHandle = hDevice;
        m_pLastHandle = &it->second;
    }
    if (!m_pLastHandle->bAlive || !m_vecInterfaces[m_pLastHandle->iId].bPresent)
        return nullptr;
    return m_pLastHandle;
}

bool CVirtualHidPlatform::GetAttributes(platform::HidHandle hDevice,
                                        platform::HidAttributes *pAttributes)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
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

bool CVirtualHidPlatform::GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const OPEN_HANDLE *pHandle = LiveHandle(hDevice);
    if (pHandle == nullptr || pData == nullptr ||
        m_vecInterfaces[pHandle->iId].setup.faults.bPreparsedFails)
        return false;
    const platform::HidPreparsed data = NextHandle();
    m_mapPreparsed.emplace(data, pHandle->iId);
    *pData = data;
    return true;
}

bool CVirtualHidPlatform::GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_mapPreparsed.find(data);
    if (it == m_mapPreparsed.end() && m_bHandleChecks)
        Misuse("preparsed data used that is not live");
    if (it == m_mapPreparsed.end() || pLength == nullptr)
        return false;
    const INTERFACE_SETUP &setup = m_vecInterfaces[it->second].setup;
    if (setup.faults.bCapsFails)
        return false;
    *pLength = setup.wFeatureLength;
    return true;
}

bool CVirtualHidPlatform::FreePreparsedData(platform::HidPreparsed data)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const auto it = m_mapPreparsed.find(data);
    if (it == m_mapPreparsed.end() && m_bHandleChecks)
        Misuse("preparsed data released twice or never made");
    if (it == m_mapPreparsed.end())
        return false;
    const bool bFails = m_vecInterfaces[it->second].setup.faults.bFreePreparsedFails;
    m_mapPreparsed.erase(it);
    return !bFails;
}

bool CVirtualHidPlatform::GetIdentityString(
    platform::HidHandle hDevice, std::string INTERFACE_SETUP::*pText,
    std::optional<std::vector<std::uint8_t>> INTERFACE_SETUP::*pRaw,
    bool INTERFACE_FAULTS::*pFails, void *pBuffer, std::size_t iSize)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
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

bool CVirtualHidPlatform::GetProductString(platform::HidHandle hDevice, void *pBuffer,
                                           std::size_t iSize)
{
    return GetIdentityString(hDevice, &INTERFACE_SETUP::strProduct, &INTERFACE_SETUP::vecRawProduct,
                             &INTERFACE_FAULTS::bProductStringFails, pBuffer, iSize);
}

bool CVirtualHidPlatform::GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer,
                                                std::size_t iSize)
{
    return GetIdentityString(hDevice, &INTERFACE_SETUP::strSerial, &INTERFACE_SETUP::vecRawSerial,
                             &INTERFACE_FAULTS::bSerialStringFails, pBuffer, iSize);
}

// ---- the exchange --------------------------------------------------------

bool CVirtualHidPlatform::SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport,
                                     std::size_t iLength)
{
    constexpr std::size_t kFrame = platform::kFeatureBufferSize;
    bool bResult = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Written only under the lock, so a plain store does.
        const std::uint64_t k = m_qwExchanges.load(std::memory_order_relaxed);
        m_qwExchanges.store(k + 1, std::memory_order_relaxed);

        if (!m_mapUnplugAt.empty()) {
            const auto [first, last] = m_mapUnplugAt.equal_range(k);
            for (auto it = first; it != last; ++it)
                UnplugLocked(IdOfLocked(it->second));
            m_mapUnplugAt.erase(first, last);
        }

        // The faults armed for this exchange fire now or at its flush or
        // read, and are gone either way.
        Stage eFault = Stage::None;
        if (const auto fault = m_mapFailAt.find(k); fault != m_mapFailAt.end()) {
            eFault = fault->second;
            m_mapFailAt.erase(fault);
        }
        std::optional<std::uint8_t> forcedStatus;
        if (const auto forced = m_mapForceAt.find(k); forced != m_mapForceAt.end()) {
            forcedStatus = forced->second;
            m_mapForceAt.erase(forced);
        }

        OPEN_HANDLE *pHandle = LiveHandle(hDevice);
        if (pHandle != nullptr && m_bHandleChecks && (pReport == nullptr || iLength != kFrame))
            Misuse("a feature report of the wrong length");
        CVirtualToken *pToken =
            pHandle != nullptr ? m_vecInterfaces[pHandle->iId].pToken.get() : nullptr;
        const bool bAnswered = pToken != nullptr || (pHandle != nullptr && m_fnReplyHook);
        bool bExecuted = false;
        if (!bAnswered || pReport == nullptr || iLength != kFrame || eFault == Stage::Write) {
            if (pHandle != nullptr) {
                pHandle->bReplyPending = false;
                pHandle->eReplyFault = Stage::None;
            }
        } else {
            if (forcedStatus) {
                pHandle->abReply = ForcedReply(*forcedStatus);
            } else if (m_fnReplyHook) {
                pHandle->abReply.fill(0);
                if (!m_fnReplyHook(pReport, pHandle->abReply.data()) && eFault == Stage::None)
                    eFault = Stage::Read; // the hook lost the reply
            } else {
                pToken->Process(pReport, pHandle->abReply.data());
                bExecuted = true;
            }
            pHandle->bReplyPending = true;
            pHandle->qwLastExchange = k;
            pHandle->eReplyFault = eFault;
            bResult = true;
        }
        if (m_bTraceEnabled) {
            EXCHANGE_RECORD record;
            record.qwIndex = k;
            record.hDevice = hDevice;
            if (pReport != nullptr)
                std::memcpy(record.abRequest.data(), pReport, std::min(iLength, kFrame));
            if (bResult)
                record.abReply = pHandle->abReply;
            record.bExecuted = bExecuted;
            record.bForced = bResult && forcedStatus.has_value();
            record.eFailed = bResult ? Stage::None : Stage::Write;
            m_vecTrace.push_back(record);
        }
    }
    Sleep();
    return bResult;
}

void CVirtualHidPlatform::MarkFailed(std::uint64_t qwIndex, Stage eStage)
{
    for (auto it = m_vecTrace.rbegin(); it != m_vecTrace.rend(); ++it)
        if (it->qwIndex == qwIndex) {
            it->eFailed = eStage;
            return;
        }
}

bool CVirtualHidPlatform::FlushQueue(platform::HidHandle hDevice)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    OPEN_HANDLE *pHandle = LiveHandle(hDevice);
    if (pHandle == nullptr)
        return false;
    if (pHandle->eReplyFault != Stage::Flush)
        return true;
    pHandle->eReplyFault = Stage::None;
    pHandle->bReplyPending = false;
    MarkFailed(pHandle->qwLastExchange, Stage::Flush);
    return false;
}

bool CVirtualHidPlatform::GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport,
                                     std::size_t iLength)
{
    bool bResult = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        OPEN_HANDLE *pHandle = LiveHandle(hDevice);
        const bool bAnswered =
            pHandle != nullptr && (m_vecInterfaces[pHandle->iId].pToken != nullptr || m_fnReplyHook);
        if (pHandle != nullptr && m_bHandleChecks) {
            if (pReport == nullptr || iLength != platform::kFeatureBufferSize)
                Misuse("a feature report of the wrong length");
            if (!pHandle->bReplyPending)
                Misuse("a feature read without a request before it");
        }
        if (bAnswered && pReport != nullptr && iLength == platform::kFeatureBufferSize) {
            if (pHandle->eReplyFault == Stage::Read) {
                pHandle->eReplyFault = Stage::None;
                pHandle->bReplyPending = false;
                MarkFailed(pHandle->qwLastExchange, Stage::Read);
            } else {
                if (pHandle->bReplyPending)
                    std::memcpy(pReport, pHandle->abReply.data(), platform::kFeatureBufferSize);
                else
                    std::memset(pReport, 0, platform::kFeatureBufferSize);
                pHandle->bReplyPending = false;
                bResult = true;
            }
        }
    }
    Sleep();
    return bResult;
}

} // namespace kovrand::emulator
