// SPDX-License-Identifier: BSD-2-Clause
// The shipped udev rule names the one vendor and product id pair the
// library accepts; the two must not drift apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "device/build_constants.h"

namespace {

TEST(UdevRule, GrantsTheSeatUserTheTokensHidrawNode)
{
    std::ifstream file(KOVRAND_UDEV_RULES);
    ASSERT_TRUE(file) << KOVRAND_UDEV_RULES;
    std::vector<std::string> rules;
    for (std::string strLine; std::getline(file, strLine);)
        if (!strLine.empty() && strLine[0] != '#')
            rules.push_back(strLine);
    ASSERT_EQ(rules.size(), 1u);

    char szIds[128];
    std::snprintf(szIds, sizeof szIds, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"",
                  kovrand::device::kTokenVendorId, kovrand::device::kTokenProductId);
    EXPECT_EQ(rules[0].rfind("SUBSYSTEM==\"hidraw\", ", 0), 0u) << rules[0];
    EXPECT_NE(rules[0].find(szIds), std::string::npos) << rules[0];
    EXPECT_NE(rules[0].find("TAG+=\"uaccess\""), std::string::npos) << rules[0];
}

} // namespace
