/*
 * Drives a single chat log in one world without a network, passing in the clock and the state of
 * the Return key by hand. FrameStep opens and closes the input line and decides whether the log
 * shows, while InputLineStep hands over the typed text and keeps the log awake. For a given moment
 * the frame step has to run first, as the GUI step acts on the line state it leaves behind.
 */
#include "match/chat_log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/world.h"

namespace kelto {
namespace {

class ChatLogTest : public ::testing::Test {
 protected:
  ChatLogTest() : scope(world) { chat = world.CreateObject("Match")->AddComponent<ChatLog>(); }
  World world;
  // Declared after world because members are built in order and the scope needs a finished world.
  // It is also destroyed before the world.
  World::Scope scope;
  ChatLog* chat;
};

TEST_F(ChatLogTest, MessagesAppendLinesAndShowTheLogForItsDuration) {
  EXPECT_FALSE(chat->LogVisible());
  chat->AddLog("one");
  chat->AddLog(ChatMessage("Ann", "hi"));
  // Each line starts with its own line break, so the log begins with one too.
  EXPECT_EQ(chat->Log, "\none\n<color=yellow>Ann : </color>hi");
  EXPECT_TRUE(chat->LogVisible());
  chat->FrameStep(4.99, false);
  EXPECT_TRUE(chat->LogVisible());
  chat->FrameStep(5.0, false);
  EXPECT_FALSE(chat->LogVisible()) << "hidden once five seconds have passed";
  chat->Clear();
  EXPECT_EQ(chat->Log, "");
}

TEST_F(ChatLogTest, ReturnOpensTheLineWhichKeepsTheLogAwakeAndSendsTheTypedText) {
  chat->FrameStep(10, true);
  EXPECT_TRUE(chat->ActiveChat);
  EXPECT_TRUE(chat->LogVisible());
  EXPECT_EQ(chat->InputLineStep(10, false), std::nullopt);
  // While the line is open every pass counts as activity.
  for (double now = 11; now <= 30; now += 1) {
    chat->FrameStep(now, false);
    chat->InputLineStep(now, false);
  }
  EXPECT_TRUE(chat->LogVisible());
  EXPECT_EQ(chat->LastActivity(), 30);

  // Return with a text: the frame step closes the line, the GUI step hands over the text.
  chat->typedText = "gg";
  chat->FrameStep(31, true);
  EXPECT_FALSE(chat->ActiveChat);
  EXPECT_EQ(chat->InputLineStep(31, true), "gg");
  EXPECT_EQ(chat->typedText, "");
  // The line was last seen open at 30, and closing it at 31 does not count as activity. The log
  // therefore hides at 30 + 5 = 35, not at 36.
  chat->FrameStep(34.9, false);
  EXPECT_TRUE(chat->LogVisible());
  chat->FrameStep(35, false);
  EXPECT_FALSE(chat->LogVisible()) << "five seconds after the line was last open";

  // Return on an empty line only toggles it.
  chat->FrameStep(40, true);
  chat->FrameStep(41, true);
  EXPECT_FALSE(chat->ActiveChat);
  EXPECT_EQ(chat->InputLineStep(41, true), std::nullopt);
}

TEST_F(ChatLogTest, AFloodKeepsOnlyTheNewestLines) {
  for (int i = 0; i < ChatLog::kMaxLines + 5; ++i) chat->AddLog(Cat("m", i));
  // Counting line breaks counts lines, since each line begins with one.
  EXPECT_EQ(std::count(chat->Log.begin(), chat->Log.end(), '\n'), ChatLog::kMaxLines);
  // Searching backwards from position 0 is a starts-with test. The closing line break keeps m5
  // from also matching a line such as m50.
  EXPECT_EQ(chat->Log.rfind("\nm5\n", 0), 0u) << "the five oldest lines went first";
  EXPECT_TRUE(chat->Log.ends_with(Cat("\nm", ChatLog::kMaxLines + 4)));
}

}  // namespace
}  // namespace kelto
