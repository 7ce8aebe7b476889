// SPDX-License-Identifier: BSD-2-Clause
// The survey of every HID interface (kovr diagnose) against the scan of the
// device table: the same interfaces are taken, each other one names the
// check it fails, and the probe times one exchange of command 1.
#include <gtest/gtest.h>

#include "device/hid_token_device.h"
#include "device/interface_survey.h"
#include "emulator/virtual_token_platform.h"
#include "kovrandapi.h"
#include "support/wire_frames.h"

namespace kovrand::test {
namespace {

using device::Verdict;
using emulator::CVirtualHidPlatform;
using emulator::INTERFACE_FAULTS;
using emulator::INTERFACE_SETUP;

// Starts from a token's identity and lets the caller change one thing, so the resulting verdict
// can be put down to that change. The parameter is a plain function pointer, so a lambda passed
// here cannot capture anything.
INTERFACE_SETUP TokenLike(void (*set)(INTERFACE_SETUP &))
{
    INTERFACE_SETUP setup = INTERFACE_SETUP::TokenIdentity("FFFFFFFF00000001");
    set(setup);
    return setup;
}

// Reduces the survey to its verdicts in list order, so that one vector comparison checks the
// number of interfaces, their order and each outcome.
std::vector<Verdict> Verdicts(const device::INTERFACE_SURVEY &survey)
{
    std::vector<Verdict> verdicts;
    for (const device::INTERFACE_FACTS &facts : survey.vecInterfaces)
        verdicts.push_back(facts.eVerdict);
    return verdicts;
}

// Keeps list order, which lets the result be compared directly with the paths from Scan.
std::vector<std::string> TakenPaths(const device::INTERFACE_SURVEY &survey)
{
    std::vector<std::string> paths;
    for (const device::INTERFACE_FACTS &facts : survey.vecInterfaces)
        if (facts.eVerdict == Verdict::Token)
            paths.push_back(facts.strPath);
    return paths;
}

// What the device table's scan finds, and its result.
std::pair<std::uint32_t, std::vector<std::string>> Scan(CVirtualHidPlatform &platform)
{
    // A new table for each call, so nothing from an earlier scan can show up in the result.
    device::CHidTokenDevice table(platform);
    std::uint32_t dwSelected = 0;
    const std::uint32_t dwResult = table.Enumerate(&dwSelected, 1, 0);
    std::vector<std::string> paths;
    // The paths are copied into strings here, before CloseAll and before the table goes out of
    // scope.
    for (int i = 0; i < table.GetDeviceCount(); ++i)
        paths.push_back(table.GetEntry(i).szDevicePath);
    table.CloseAll();
    return {dwResult, paths};
}

// The order of the AddInterface and AddToken calls is the order of the verdicts and of the indexes
// used further down, so an interface added in the middle shifts them all.
TEST(InterfaceSurvey, EachInterfaceNamesTheCheckItFailsAndTheTokensAreTheScans)
{
    CVirtualHidPlatform platform;
    platform.AddInterface(INTERFACE_SETUP::Foreign());
    platform.AddToken({.strSerial = "0123456789ABCDEF"});
    platform.AddInterface(INTERFACE_SETUP::ShortReports());
    platform.AddInterface(INTERFACE_SETUP::WrongProduct());
    platform.AddInterface(
        TokenLike([](INTERFACE_SETUP &s) { s.faults.bSerialStringFails = true; }));
    platform.AddInterface(TokenLike([](INTERFACE_SETUP &s) { s.faults.bCapsFails = true; }));
    platform.AddInterface(
        TokenLike([](INTERFACE_SETUP &s) { s.faults.bFreePreparsedFails = true; }));
    platform.AddInterface(TokenLike([](INTERFACE_SETUP &s) { s.faults.bAttributesFail = true; }));
    platform.AddInterface(INTERFACE_SETUP::OpenFails());
    platform.AddInterface(TokenLike([](INTERFACE_SETUP &s) { s.faults.bPathReadFails = true; }));
    // A good token behind all the faulty interfaces shows that none of those faults ends the
    // survey early.
    platform.AddToken({.strSerial = "00000002000000AA"});

    const device::INTERFACE_SURVEY survey = device::SurveyInterfaces(platform);
    ASSERT_TRUE(survey.bListed);
    EXPECT_EQ(Verdicts(survey),
              (std::vector<Verdict>{Verdict::Foreign, Verdict::Token, Verdict::WrongReportLength,
                                    Verdict::WrongProduct, Verdict::NoSerialString, Verdict::NoCaps,
                                    Verdict::FreeFailed, Verdict::NoAttributes, Verdict::OpenFailed,
                                    Verdict::NoPath, Verdict::Token}));
    // Only the paths are compared here. The scan's result code is left to the next test.
    EXPECT_EQ(TakenPaths(survey), Scan(platform).second);

    // A foreign interface is reported whole: ids, usage, length, strings.
    const device::INTERFACE_FACTS &foreign = survey.vecInterfaces[0];
    // Tests that the values are present, not that they are nonzero: the foreign interface's
    // feature length was read and is 0. The check has to come before the dereferences below.
    ASSERT_TRUE(foreign.attributes && foreign.usage && foreign.featureLength);
    EXPECT_EQ(foreign.attributes->wVendorId, 0x046D);
    EXPECT_EQ(foreign.usage->wUsagePage, 0x01);
    EXPECT_EQ(foreign.usage->wUsage, 0x06);
    EXPECT_EQ(*foreign.featureLength, 0);
    EXPECT_EQ(foreign.product, "USB Receiver");
    const device::INTERFACE_FACTS &token = survey.vecInterfaces[1];
    ASSERT_TRUE(token.attributes && token.usage && token.featureLength);
    EXPECT_EQ(token.attributes->wProductId, device::kTokenProductId);
    EXPECT_EQ(token.usage->wUsagePage, 0xFF00);
    EXPECT_EQ(*token.featureLength, 69);
    EXPECT_EQ(token.serial, "0123456789ABCDEF");
    // Index 2 is the interface with short reports and index 3 the one with the wrong product. The
    // value that failed the check is still reported, so a reader of the survey can see why.
    EXPECT_EQ(survey.vecInterfaces[2].featureLength, 64);
    EXPECT_EQ(survey.vecInterfaces[3].product, "HID Token2");
    // At index 4 the serial read fails, which leaves the serial absent.
    EXPECT_FALSE(survey.vecInterfaces[4].serial);
    // At index 9 the path read fails, so there is no path to report, yet the interface keeps its
    // place in the list.
    EXPECT_TRUE(survey.vecInterfaces[9].strPath.empty());
    for (const device::INTERFACE_FACTS &facts : survey.vecInterfaces)
        EXPECT_FALSE(device::VerdictText(facts.eVerdict).empty());
}

// Puts an interface between two good tokens. The verdict on the second token tells whether the
// survey went on past the one in the middle.
TEST(InterfaceSurvey, WhatStopsTheScanLeavesTheRestUnexamined)
{
    struct Case {
        const char *szName;
        INTERFACE_SETUP between;
        std::vector<Verdict> verdicts;
        // What the scan returns: an error code if it was stopped, otherwise the number of tokens
        // found, which is 2 when both are reached.
        std::uint32_t dwScan;
    };
    const Case cases[] = {
        {"a path too long",
         INTERFACE_SETUP::LongDetail(),
         {Verdict::Token, Verdict::PathTooLong, Verdict::AfterScanEnd},
         TOKEN_E_DETAIL_TOO_LONG},
        // Examined without the exclusive open, an interface another program
        // holds stops nothing.
        {"an interface held elsewhere",
         INTERFACE_SETUP::HeldElsewhere(),
         {Verdict::Token, Verdict::Foreign, Verdict::Token},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.szName);
        CVirtualHidPlatform platform;
        platform.AddToken();
        platform.AddInterface(c.between);
        platform.AddToken();
        const device::INTERFACE_SURVEY survey = device::SurveyInterfaces(platform);
        EXPECT_EQ(Verdicts(survey), c.verdicts);
        const auto [dwScan, paths] = Scan(platform);
        EXPECT_EQ(dwScan, c.dwScan);
        // Holds for the stopped scan too: the table returns an error but still lists the token
        // found before the long path, and the survey takes that same one.
        EXPECT_EQ(TakenPaths(survey), paths);
    }

    CVirtualHidPlatform full;
    // One token more than kMaxTokens, so the last is a good token that the scan never gets to and
    // its verdict must be AfterScanEnd.
    for (int i = 0; i < device::kMaxTokens + 1; ++i)
        full.AddToken();
    const device::INTERFACE_SURVEY survey = device::SurveyInterfaces(full);
    EXPECT_EQ(survey.vecInterfaces.back().eVerdict, Verdict::AfterScanEnd);
    EXPECT_EQ(TakenPaths(survey), Scan(full).second);

    // A list that cannot be had is reported through bListed and not through a verdict on some
    // interface.
    full.SetListFails(true);
    EXPECT_FALSE(device::SurveyInterfaces(full).bListed);
}

// Runs the probe through success, a failed read, a bad status, a held token and an unknown path.
// The outcome of the open and the result of the exchange are reported separately, so the last two
// cases check eOpen alone.
TEST(InterfaceSurvey, ProbeSendsCommandOneAndReportsTheOpenAndTheExchange)
{
    CVirtualHidPlatform platform{emulator::TraceMode::On};
    const emulator::TokenPtr pToken = platform.AddToken();
    const std::string strPath = platform.PathOf(platform.InterfaceOf(pToken));

    device::TOKEN_PROBE probe = device::ProbeToken(platform, strPath);
    EXPECT_EQ(probe.eOpen, platform::OpenOutcome::Opened);
    EXPECT_EQ(probe.dwResult, 0u);
    // Only the sign is checked, since the time taken varies from run to run and may round down to
    // zero.
    EXPECT_GE(probe.roundTrip.count(), 0);
    const std::vector<emulator::EXCHANGE_RECORD> trace = platform.Trace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].abRequest, wire::FrameOf(wire::kGetRandom));
    // The probe must close what it opened. Otherwise the probes below would meet a sharing
    // violation instead of the faults set up for them.
    EXPECT_FALSE(platform.IsOpen(platform.InterfaceOf(pToken)));

    // The number of exchanges so far serves as the index of the next one, so the fault lands on
    // the probe that follows. The same holds for ForceStatus below.
    platform.FailExchange(platform.ExchangeCount(), emulator::Stage::Read);
    probe = device::ProbeToken(platform, strPath);
    EXPECT_EQ(probe.dwResult, TOKEN_E_GET_FEATURE);
    // Here the exchange itself goes through and the token's status byte carries the failure, which
    // gives a different code from the failed read above.
    platform.ForceStatus(platform.ExchangeCount(), 0x61);
    EXPECT_EQ(device::ProbeToken(platform, strPath).dwResult, TOKEN_E_STATUS_61);

    platform::HidHandle hHeld = 0;
    // With the token held by another handle the probe is turned away, so its open is an exclusive
    // one, unlike the survey's.
    ASSERT_EQ(platform.OpenExclusive(strPath.c_str(), &hHeld), platform::OpenOutcome::Opened);
    EXPECT_EQ(device::ProbeToken(platform, strPath).eOpen, platform::OpenOutcome::SharingViolation);
    platform.Close(hHeld);
    // No interface has this path, and that must come out as Failed, distinct from a token that is
    // merely in use.
    EXPECT_EQ(device::ProbeToken(platform, "virtual-hid:99").eOpen, platform::OpenOutcome::Failed);
}

} // namespace
} // namespace kovrand::test
