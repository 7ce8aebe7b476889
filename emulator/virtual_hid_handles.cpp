// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/virtual_hid_handles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kovrand::emulator {

namespace {
constexpr std::uintptr_t kHandleStep = 4;
} // namespace

std::uintptr_t CHidHandles::Next()
{
    const std::uintptr_t h = m_hNext;
    m_hNext += kHandleStep;
    return h;
}

platform::HidList CHidHandles::AddList(std::vector<InterfaceId> vecIds)
{
    const platform::HidList list = Next();
    m_mapLists.emplace(list, std::move(vecIds));
    return list;
}

const std::vector<InterfaceId> *CHidHandles::List(platform::HidList list) const
{
    const auto it = m_mapLists.find(list);
    if (it == m_mapLists.end() && m_bChecks)
        Misuse("an interface list used that is not live");
    return it == m_mapLists.end() ? nullptr : &it->second;
}

void CHidHandles::RemoveList(platform::HidList list)
{
    if (m_mapLists.erase(list) == 0 && m_bChecks)
        Misuse("an interface list released twice or never made");
}

platform::HidHandle CHidHandles::Open(InterfaceId id, bool bExamine)
{
    const platform::HidHandle hDevice = Next();
    OPEN_HANDLE handle;
    handle.iId = id;
    handle.bExamine = bExamine;
    m_mapHandles.emplace(hDevice, handle);
    return hDevice;
}

const OPEN_HANDLE *CHidHandles::Find(platform::HidHandle hDevice) const
{
    const auto it = m_mapHandles.find(hDevice);
    if (it == m_mapHandles.end() && m_bChecks && m_setReleased.count(hDevice) != 0)
        Misuse("a handle used after its close");
    return it == m_mapHandles.end() ? nullptr : &it->second;
}

OPEN_HANDLE *CHidHandles::Find(platform::HidHandle hDevice)
{
    return const_cast<OPEN_HANDLE *>(std::as_const(*this).Find(hDevice));
}

std::optional<OPEN_HANDLE> CHidHandles::Close(platform::HidHandle hDevice)
{
    const auto it = m_mapHandles.find(hDevice);
    if (it == m_mapHandles.end() && m_bChecks)
        Misuse("a handle closed twice or never opened");
    if (it == m_mapHandles.end())
        return std::nullopt;
    if (m_bChecks)
        m_setReleased.insert(hDevice);
    const OPEN_HANDLE handle = it->second;
    m_mapHandles.erase(it);
    return handle;
}

bool CHidHandles::InUse(InterfaceId id) const
{
    return std::any_of(m_mapHandles.begin(), m_mapHandles.end(), [id](const auto &item) {
        return item.second.iId == id && item.second.bAlive && !item.second.bExamine;
    });
}

void CHidHandles::KillAll(InterfaceId id)
{
    for (auto &[hDevice, handle] : m_mapHandles)
        if (handle.iId == id) {
            handle.bAlive = false;
            handle.bReplyPending = false;
        }
}

platform::HidPreparsed CHidHandles::AddPreparsed(InterfaceId id)
{
    const platform::HidPreparsed data = Next();
    m_mapPreparsed.emplace(data, id);
    return data;
}

std::optional<InterfaceId> CHidHandles::Preparsed(platform::HidPreparsed data) const
{
    const auto it = m_mapPreparsed.find(data);
    if (it == m_mapPreparsed.end() && m_bChecks)
        Misuse("preparsed data used that is not live");
    if (it == m_mapPreparsed.end())
        return std::nullopt;
    return it->second;
}

std::optional<InterfaceId> CHidHandles::RemovePreparsed(platform::HidPreparsed data)
{
    const auto it = m_mapPreparsed.find(data);
    if (it == m_mapPreparsed.end() && m_bChecks)
        Misuse("preparsed data released twice or never made");
    if (it == m_mapPreparsed.end())
        return std::nullopt;
    const InterfaceId id = it->second;
    m_mapPreparsed.erase(it);
    return id;
}

void CHidHandles::EnableChecks(bool bEnabled)
{
    m_bChecks = bEnabled;
    m_setReleased.clear();
}

void CHidHandles::CheckAllReleased() const
{
    if (!m_mapLists.empty())
        Misuse("an interface list was never released");
    if (!m_mapHandles.empty())
        Misuse("a handle was left open");
    if (!m_mapPreparsed.empty())
        Misuse("preparsed data was never released");
}

void CHidHandles::Misuse(const char *szWhat)
{
    std::fprintf(stderr, "virtual HID platform: %s\n", szWhat);
    std::abort();
}

} // namespace kovrand::emulator
