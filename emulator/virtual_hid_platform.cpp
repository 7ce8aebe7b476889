// SPDX-License-Identifier: BSD-2-Clause
#include "emulator/virtual_hid_platform.h"

namespace kovrand::emulator {

std::unique_ptr<platform::ScopedHidServices> CVirtualHidPlatform::Install()
{
    return std::make_unique<platform::ScopedHidServices>(*this);
}

TokenPtr CVirtualHidPlatform::AddToken(const TOKEN_OPTIONS &options)
{
    return m_Bus.AddToken(options);
}

TokenPtr CVirtualHidPlatform::AddToken(TokenPtr pToken, const std::string &strPath)
{
    return m_Bus.AddToken(std::move(pToken), strPath);
}

InterfaceId CVirtualHidPlatform::AddInterface(const INTERFACE_SETUP &setup)
{
    return m_Bus.AddInterface(setup);
}

InterfaceId CVirtualHidPlatform::InterfaceOf(const TokenPtr &pToken) const
{
    return m_Bus.InterfaceOf(pToken);
}

std::string CVirtualHidPlatform::PathOf(InterfaceId id) const { return m_Bus.PathOf(id); }

std::size_t CVirtualHidPlatform::InterfaceCount() const { return m_Bus.InterfaceCount(); }

void CVirtualHidPlatform::SetFaults(InterfaceId id, const INTERFACE_FAULTS &faults)
{
    m_Bus.SetFaults(id, faults);
}

INTERFACE_FAULTS CVirtualHidPlatform::Faults(InterfaceId id) const { return m_Bus.Faults(id); }

void CVirtualHidPlatform::Unplug(const TokenPtr &pToken)
{
    m_Bus.Unplug(m_Bus.InterfaceOf(pToken));
}

void CVirtualHidPlatform::Unplug(InterfaceId id) { m_Bus.Unplug(id); }

void CVirtualHidPlatform::Replug(const TokenPtr &pToken)
{
    m_Bus.Replug(m_Bus.InterfaceOf(pToken));
}

void CVirtualHidPlatform::Replug(InterfaceId id) { m_Bus.Replug(id); }

bool CVirtualHidPlatform::IsPresent(InterfaceId id) const { return m_Bus.IsPresent(id); }

bool CVirtualHidPlatform::IsOpen(InterfaceId id) const { return m_Bus.IsOpen(id); }

void CVirtualHidPlatform::SetListFails(bool bFails) { m_Bus.SetListFails(bFails); }

void CVirtualHidPlatform::FailExchange(std::uint64_t qwIndex, Stage eStage)
{
    m_Faults.FailExchange(qwIndex, eStage);
}

void CVirtualHidPlatform::ForceStatus(std::uint64_t qwIndex, std::uint8_t bStatus)
{
    m_Faults.ForceStatus(qwIndex, bStatus);
}

void CVirtualHidPlatform::UnplugAtExchange(std::uint64_t qwIndex, const TokenPtr &pToken)
{
    m_Faults.UnplugAtExchange(qwIndex, m_Bus.InterfaceOf(pToken)); // refuses a token not here
}

void CVirtualHidPlatform::ClearFaults() { m_Faults.ClearFaults(); }

std::vector<EXCHANGE_RECORD> CVirtualHidPlatform::Trace() const { return m_Recorder.Records(); }

void CVirtualHidPlatform::ClearTrace()
{
    m_Recorder.Clear();
    m_Faults.Restart();
}

std::uint64_t CVirtualHidPlatform::ExchangeCount() const { return m_Faults.ExchangeCount(); }

std::vector<COMMAND_TRIPLE> CVirtualHidPlatform::Commands() const { return m_Recorder.Commands(); }

std::size_t CVirtualHidPlatform::CountCommand(std::uint8_t bCommand) const
{
    return m_Recorder.CountCommand(bCommand);
}

std::size_t CVirtualHidPlatform::CountCommand(std::uint8_t bCommand, std::uint8_t bP1,
                                              std::uint8_t bP2) const
{
    return m_Recorder.CountCommand(bCommand, bP1, bP2);
}

void CVirtualHidPlatform::EnableTrace(bool bEnabled) { m_Recorder.Enable(bEnabled); }

void CVirtualHidPlatform::SetTransferLatency(std::uint32_t dwMicroseconds)
{
    m_Latency.Set(dwMicroseconds);
}

void CVirtualHidPlatform::SetReplyHook(ReplyHook hook) { m_Bus.SetReplyHook(std::move(hook)); }

std::string CVirtualHidPlatform::TakeStoreError(platform::HidHandle hDevice)
{
    return m_Bus.TakeStoreError(hDevice);
}

std::string CVirtualHidPlatform::TakeStoreError(const char *szPath)
{
    return m_Bus.TakeStoreError(szPath);
}

void CVirtualHidPlatform::EnableHandleChecks(bool bEnabled) { m_Bus.EnableHandleChecks(bEnabled); }

void CVirtualHidPlatform::CheckAllReleased() const { m_Bus.CheckAllReleased(); }

} // namespace kovrand::emulator
