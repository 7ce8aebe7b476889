// SPDX-License-Identifier: BSD-2-Clause
#include "exchange_meter.h"

#include <atomic>

#include "progress.h"

namespace kovrand::tool {

namespace {
std::atomic<std::uint64_t> g_qwExchanges{0};
} // namespace

CExchangeMeter::CExchangeMeter()
    : m_Inner(platform::CurrentHidServices()), m_pScope(std::make_unique<platform::ScopedHidServices>(*this))
{
}

CExchangeMeter::~CExchangeMeter() = default;

std::uint64_t CExchangeMeter::Exchanges() { return g_qwExchanges.load(); }

platform::HidList CExchangeMeter::GetInterfaceList() { return m_Inner.GetInterfaceList(); }

bool CExchangeMeter::EnumInterface(platform::HidList list, std::uint32_t iIndex)
{
    return m_Inner.EnumInterface(list, iIndex);
}

bool CExchangeMeter::GetInterfacePathSize(platform::HidList list, std::uint32_t iIndex, std::size_t *pSize)
{
    return m_Inner.GetInterfacePathSize(list, iIndex, pSize);
}

bool CExchangeMeter::GetInterfacePath(platform::HidList list, std::uint32_t iIndex, char *pBuffer,
                                      std::size_t iSize)
{
    return m_Inner.GetInterfacePath(list, iIndex, pBuffer, iSize);
}

void CExchangeMeter::DestroyInterfaceList(platform::HidList list) { m_Inner.DestroyInterfaceList(list); }

platform::OpenOutcome CExchangeMeter::OpenExclusive(const char *szPath, platform::HidHandle *phDevice)
{
    return m_Inner.OpenExclusive(szPath, phDevice);
}

platform::OpenOutcome CExchangeMeter::OpenToExamine(const char *szPath, const platform::HidAttributes &wanted,
                                                    platform::HidHandle *phDevice)
{
    return m_Inner.OpenToExamine(szPath, wanted, phDevice);
}

void CExchangeMeter::Close(platform::HidHandle hDevice) { m_Inner.Close(hDevice); }

bool CExchangeMeter::GetAttributes(platform::HidHandle hDevice, platform::HidAttributes *pAttributes)
{
    return m_Inner.GetAttributes(hDevice, pAttributes);
}

bool CExchangeMeter::GetPreparsedData(platform::HidHandle hDevice, platform::HidPreparsed *pData)
{
    return m_Inner.GetPreparsedData(hDevice, pData);
}

bool CExchangeMeter::GetFeatureReportLength(platform::HidPreparsed data, std::uint16_t *pLength)
{
    return m_Inner.GetFeatureReportLength(data, pLength);
}

bool CExchangeMeter::FreePreparsedData(platform::HidPreparsed data) { return m_Inner.FreePreparsedData(data); }

bool CExchangeMeter::GetProductString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    return m_Inner.GetProductString(hDevice, pBuffer, iSize);
}

bool CExchangeMeter::GetSerialNumberString(platform::HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    return m_Inner.GetSerialNumberString(hDevice, pBuffer, iSize);
}

bool CExchangeMeter::SetFeature(platform::HidHandle hDevice, const std::uint8_t *pReport, std::size_t iLength)
{
    return m_Inner.SetFeature(hDevice, pReport, iLength);
}

bool CExchangeMeter::FlushQueue(platform::HidHandle hDevice) { return m_Inner.FlushQueue(hDevice); }

bool CExchangeMeter::GetFeature(platform::HidHandle hDevice, std::uint8_t *pReport, std::size_t iLength)
{
    const bool bOk = m_Inner.GetFeature(hDevice, pReport, iLength);
    ++g_qwExchanges;
    CProgress::OnExchange();
    return bOk;
}

} // namespace kovrand::tool
