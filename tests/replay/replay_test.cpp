// SPDX-License-Identifier: BSD-2-Clause
// kovr and the library against captures: every committed capture (frames
// written out from the frame tables, or sent from a token) runs as it was
// recorded, and what --capture writes replays the run it recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kovr_here.h"
#include "replay_platform.h"

namespace kovrand::test {
namespace {

// PIN and key lines enough for any command: their codes and bytes are
// blanked in captures, so their values do not matter (16 characters, as a
// key needs).
std::string AnyPins()
{
    std::string strPins;
    for (int i = 0; i < 16; ++i)
        strPins += "0123456789abcdef\n";
    return strPins;
}

std::string ReadText(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct REPLAY_OUTCOME {
    HERE_RUN run;
    std::string strMismatch;
    std::size_t iUnplayed = 0;
};

REPLAY_OUTCOME Replay(const CAPTURE &capture)
{
    emulator::CVirtualHidPlatform bus;
    CReplayPlatform replay(bus, capture);
    platform::ScopedHidServices scope(replay);
    REPLAY_OUTCOME outcome;
    outcome.run = RunKovrHere(capture.vecCommand, AnyPins());
    outcome.strMismatch = replay.Mismatch();
    outcome.iUnplayed = replay.Unplayed();
    return outcome;
}

void ExpectFollows(const CAPTURE &capture, const REPLAY_OUTCOME &outcome)
{
    EXPECT_EQ(outcome.strMismatch, "");
    EXPECT_EQ(outcome.iUnplayed, 0u) << "the run stopped before the capture's end";
    EXPECT_EQ(outcome.run.iExit, capture.iExit) << outcome.run.strErr;
}

TEST(Replay, EveryCommittedCaptureRunsAsRecorded)
{
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(KOVRAND_CAPTURES))
        if (entry.path().extension() == ".txt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path &file : files) {
        SCOPED_TRACE(file.filename().string());
        const CAPTURE capture = ReadCapture(ReadText(file));
        ExpectFollows(capture, Replay(capture));
    }
}

class CaptureRoundTrip : public testing::Test {
protected:
    void SetUp() override
    {
        m_Folder = std::filesystem::temp_directory_path() /
                   ("kovrand-replay-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // kovr --virtual t.tok --capture c.txt ARGS... here; the capture read back.
    CAPTURE Capture(std::vector<std::string> args, const std::string &strPins)
    {
        const std::string strCapture = (m_Folder / "c.txt").string();
        args.insert(args.begin(),
                    {"--virtual", (m_Folder / "t.tok").string(), "--capture", strCapture});
        m_Last = RunKovrHere(args, strPins);
        return ReadCapture(ReadText(strCapture));
    }

    std::filesystem::path m_Folder;
    HERE_RUN m_Last;
};

TEST_F(CaptureRoundTrip, WhatTheToolWritesReplaysWithOtherPins)
{
    const struct {
        std::vector<std::string> args;
        std::string strPins;
    } runs[] = {
        {{"init", "--force"}, "1111\n1111\n2222\n2222\n"},
        {{"verify", "--level", "1"}, "1111\n"},
        {{"key", "install", "3"}, "KeyBytesSixteen!\nKeyBytesSixteen!\n"},
        {{"mkdir", "0x90", "--name", "two words"}, ""},
        {{"verify", "--level", "1"}, "9999\n"}, // refused: exit 1
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.args[0]);
        const CAPTURE capture = Capture(run.args, run.strPins);
        EXPECT_EQ(capture.iExit, m_Last.iExit);
        EXPECT_EQ(capture.vecCommand, run.args);
        ASSERT_FALSE(capture.vecInterfaces.empty());
        ExpectFollows(capture, Replay(capture));
    }
}

TEST_F(CaptureRoundTrip, ARequestThatDiffersIsNamedAndBlankedBytesAreNot)
{
    CAPTURE capture = Capture({"random", "8"}, "");
    ASSERT_EQ(m_Last.iExit, 0) << m_Last.strErr;
    auto request = std::find_if(
        capture.vecRecords.begin(), capture.vecRecords.end(),
        [](const CAPTURE_RECORD &r) { return r.eKind == CAPTURE_RECORD::Kind::Request; });
    ASSERT_NE(request, capture.vecRecords.end());
    request->frame.abBlanked[68] = true; // any value passes here
    request->frame.abBytes[68] ^= 0xFF;
    ExpectFollows(capture, Replay(capture));

    request->frame.abBytes[2] ^= 0x01; // P1
    const REPLAY_OUTCOME outcome = Replay(capture);
    EXPECT_NE(outcome.strMismatch.find("request byte 2 differs"), std::string::npos)
        << outcome.strMismatch;
    EXPECT_NE(outcome.run.iExit, 0);
}

} // namespace
} // namespace kovrand::test
