// SPDX-License-Identifier: BSD-2-Clause
// The survey of kovr diagnose over hidraw: a keyboard beside a token and a
// token-like node with short reports, every identity read from sysfs, the
// keyboard's node never opened, the token's exchange timed through the
// real ioctls.
#include <gtest/gtest.h>

#include "device/interface_survey.h"
#include "hidraw_tree_fixture.h"
#include "token_node.h"

namespace kovrand::test {
namespace {

using device::Verdict;

// Runs the interface survey over three fake nodes and checks the verdict and facts it gives for
// each, in node order. The records differ in ids, descriptor and report length, which is what
// leads to the verdicts Foreign, Token and WrongReportLength. The path the survey reports for the
// token then feeds a separate probe, which opens the token and runs an exchange.
TEST_F(HidrawTreeTest, SurveyReportsEveryNodeAndOpensOnlyTokens)
{
    emulator::TOKEN_IDENTITY keyboardIdentity;
    keyboardIdentity.wVendorId = 0x046D;
    keyboardIdentity.wProductId = 0xC31C;
    keyboardIdentity.strProduct = "USB Keyboard";
    keyboardIdentity.strSerial = "KB01";
    FAKE_HIDRAW keyboard = TokenHidraw(0, nullptr, keyboardIdentity);
    // Generic desktop, keyboard: an 8-byte input report.
    keyboard.vecDescriptor = std::vector<std::uint8_t>{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75,
                                                       0x08, 0x95, 0x08, 0x81, 0x02, 0xC0};
    m_Tree.Add(keyboard);
    auto pToken = std::make_shared<emulator::CVirtualToken>(emulator::FactoryTokenState({}));
    m_Tree.Add(TokenHidraw(1, std::make_shared<CTokenNode>(pToken), {}));
    emulator::TOKEN_IDENTITY shortIdentity;
    // The ids stay those of a token, so only the length, 65 instead of 69, can cause the verdict.
    shortIdentity.wFeatureLength = 65;
    m_Tree.Add(TokenHidraw(2, nullptr, shortIdentity));

    const device::INTERFACE_SURVEY survey = device::SurveyInterfaces(*m_pServices);
    ASSERT_TRUE(survey.bListed);
    ASSERT_EQ(survey.vecInterfaces.size(), 3u);
    const device::INTERFACE_FACTS &kb = survey.vecInterfaces[0];
    EXPECT_EQ(kb.eVerdict, Verdict::Foreign);
    EXPECT_EQ(kb.strPath, m_Tree.NodePath(0));
    // These facts are optional; the assertion ends the test before an absent one is dereferenced.
    ASSERT_TRUE(kb.attributes && kb.usage && kb.featureLength);
    EXPECT_EQ(kb.attributes->wProductId, 0xC31C);
    EXPECT_EQ(kb.usage->wUsagePage, 0x0001);
    EXPECT_EQ(kb.usage->wUsage, 0x0006);
    // A descriptor without feature reports gives a length of 0, which is a known fact and not an
    // absent one.
    EXPECT_EQ(*kb.featureLength, 0);
    EXPECT_EQ(kb.product, "USB Keyboard");
    EXPECT_EQ(kb.serial, "KB01");
    EXPECT_EQ(m_Tree.OpenCount(0), 0) << "another device's node is never opened";

    const device::INTERFACE_FACTS &token = survey.vecInterfaces[1];
    EXPECT_EQ(token.eVerdict, Verdict::Token);
    ASSERT_TRUE(token.usage && token.featureLength);
    EXPECT_EQ(token.usage->wUsagePage, 0xFF00);
    EXPECT_EQ(*token.featureLength, 69);
    EXPECT_EQ(token.serial, emulator::TOKEN_IDENTITY{}.strSerial);
    EXPECT_EQ(survey.vecInterfaces[2].eVerdict, Verdict::WrongReportLength);
    EXPECT_EQ(survey.vecInterfaces[2].featureLength, 65);

    // Only this node needs a virtual token behind it, because the probe exchanges real frames.
    const device::TOKEN_PROBE probe = device::ProbeToken(*m_pServices, token.strPath);
    EXPECT_EQ(probe.eOpen, platform::OpenOutcome::Opened);
    EXPECT_EQ(probe.dwResult, 0u);
}

} // namespace
} // namespace kovrand::test
