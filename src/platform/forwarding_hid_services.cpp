// SPDX-License-Identifier: BSD-2-Clause
#include "platform/forwarding_hid_services.h"

namespace kovrand::platform {

// Hands each call unchanged to the wrapped services and returns their answer as it is. Lists,
// handles and preparsed data therefore belong to the wrapped platform, and output pointers go
// straight through to it, with nothing cached or checked here. Control runs one way: a call the
// wrapped object makes on itself does not come back through this layer, so an override in a
// derived class sees only calls made on the layer.
HidList CForwardingHidServices::GetInterfaceList() { return m_Inner.GetInterfaceList(); }

bool CForwardingHidServices::EnumInterface(HidList list, std::uint32_t iIndex)
{
    return m_Inner.EnumInterface(list, iIndex);
}

bool CForwardingHidServices::GetInterfacePathSize(HidList list, std::uint32_t iIndex,
                                                  std::size_t *pSize)
{
    return m_Inner.GetInterfacePathSize(list, iIndex, pSize);
}

bool CForwardingHidServices::GetInterfacePath(HidList list, std::uint32_t iIndex, char *pBuffer,
                                              std::size_t iSize)
{
    return m_Inner.GetInterfacePath(list, iIndex, pBuffer, iSize);
}

void CForwardingHidServices::DestroyInterfaceList(HidList list)
{
    m_Inner.DestroyInterfaceList(list);
}

// The handle stored is the wrapped platform's own, so it must be used and closed through the same
// platform or a layer over it.
OpenOutcome CForwardingHidServices::OpenExclusive(const char *szPath, HidHandle *phDevice)
{
    return m_Inner.OpenExclusive(szPath, phDevice);
}

// Forwarded although the interface has a default: that default would call this layer's
// OpenExclusive, and the wrapped platform's own way of examining would be lost. A derived class
// that overrides only OpenExclusive does not see these opens.
OpenOutcome CForwardingHidServices::OpenToExamine(const char *szPath, const HidAttributes &wanted,
                                                  HidHandle *phDevice)
{
    return m_Inner.OpenToExamine(szPath, wanted, phDevice);
}

void CForwardingHidServices::Close(HidHandle hDevice) { m_Inner.Close(hDevice); }

bool CForwardingHidServices::GetAttributes(HidHandle hDevice, HidAttributes *pAttributes)
{
    return m_Inner.GetAttributes(hDevice, pAttributes);
}

bool CForwardingHidServices::GetPreparsedData(HidHandle hDevice, HidPreparsed *pData)
{
    return m_Inner.GetPreparsedData(hDevice, pData);
}

bool CForwardingHidServices::GetFeatureReportLength(HidPreparsed data, std::uint16_t *pLength)
{
    return m_Inner.GetFeatureReportLength(data, pLength);
}

bool CForwardingHidServices::FreePreparsedData(HidPreparsed data)
{
    return m_Inner.FreePreparsedData(data);
}

// The inherited default answers false; without this override a wrapped platform that knows the
// usage would seem unable to tell.
bool CForwardingHidServices::GetTopLevelUsage(HidPreparsed data, HidUsage *pUsage)
{
    return m_Inner.GetTopLevelUsage(data, pUsage);
}

bool CForwardingHidServices::GetProductString(HidHandle hDevice, void *pBuffer, std::size_t iSize)
{
    return m_Inner.GetProductString(hDevice, pBuffer, iSize);
}

bool CForwardingHidServices::GetSerialNumberString(HidHandle hDevice, void *pBuffer,
                                                   std::size_t iSize)
{
    return m_Inner.GetSerialNumberString(hDevice, pBuffer, iSize);
}

bool CForwardingHidServices::SetFeature(HidHandle hDevice, const std::uint8_t *pReport,
                                        std::size_t iLength)
{
    return m_Inner.SetFeature(hDevice, pReport, iLength);
}

bool CForwardingHidServices::FlushQueue(HidHandle hDevice) { return m_Inner.FlushQueue(hDevice); }

bool CForwardingHidServices::GetFeature(HidHandle hDevice, std::uint8_t *pReport,
                                        std::size_t iLength)
{
    return m_Inner.GetFeature(hDevice, pReport, iLength);
}

} // namespace kovrand::platform
