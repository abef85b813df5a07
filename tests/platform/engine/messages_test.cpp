/*
 * Sends named messages through a three-level object chain and checks which components receive
 * them, with which arguments, and what is logged when they don't fit. The last test checks that
 * log listeners stay with the world in which they were added.
 */
#include "engine_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

TEST_F(WorldTest, MessagesReachHandlersAndNeedNoReceiver) {
  GameObject* root = world.CreateObject("Root");
  GameObject* middle = world.CreateObject("Middle", root);
  GameObject* leaf = world.CreateObject("Leaf", middle);
  auto* atRoot = root->AddComponent<Recorder>();
  auto* atLeaf = leaf->AddComponent<Recorder>();
  LogCapture log;

  middle->SendMessage("Ping");  // no receiver on Middle: nothing happens, nothing is logged
  middle->SendMessage("NobodyListens", 3);
  EXPECT_EQ(atRoot->pings + atLeaf->pings, 0);
  EXPECT_TRUE(log.Messages().empty());

  // The search starts at Leaf itself and climbs through Middle, which has no receiver, to Root.
  leaf->SendMessageUpwards("Ping");
  EXPECT_EQ(atRoot->pings, 1);
  EXPECT_EQ(atLeaf->pings, 1);

  root->BroadcastMessage("Hit", 7, std::string("grenade"));
  EXPECT_EQ(atRoot->hits, std::vector<int>{7});
  EXPECT_EQ(atLeaf->hits, std::vector<int>{7});
  EXPECT_EQ(atLeaf->lastHitFrom, "grenade");
}

TEST_F(WorldTest, MessageWithOtherArgumentTypesIsSkippedWithAWarning) {
  GameObject* o = world.CreateObject("O");
  auto* r = o->AddComponent<Recorder>();
  LogCapture log;
  // Argument types must match exactly enough that 7.5 is not cut down to 7: the handler is skipped
  // and the warning names the message.
  o->SendMessage("Hit", 7.5f, std::string("x"));  // float where the handler takes an int
  EXPECT_TRUE(r->hits.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Hit\""));
  o->SendMessage("Ping", 1, 2);  // a handler without parameters ignores the arguments
  EXPECT_EQ(r->pings, 1);
}

TEST_F(WorldTest, BroadcastSkipsInactiveDescendants) {
  GameObject* root = world.CreateObject("Root");
  GameObject* hidden = world.CreateObject("Hidden", root);
  auto* r = hidden->AddComponent<Recorder>();
  hidden->SetActive(false);
  root->BroadcastMessage("Ping");
  EXPECT_EQ(r->pings, 0);
}

TEST(Log, ListenersBelongToTheCurrentWorld) {
  World first, second;
  std::vector<std::string> heard;
  // Unlike a listener, this capture hears both worlds, which shows that the second message was
  // logged although the first world's listener missed it.
  LogCapture quiet;
  {
    World::Scope scope(first);
    Log::AddListener([&](const LogMessage& m) { heard.push_back(m.text); });
    Log::Info("[Test] first");
  }
  {
    World::Scope scope(second);
    Log::Warning("[Test] second");
  }
  EXPECT_EQ(heard, std::vector<std::string>{"[Test] first"});
  EXPECT_TRUE(quiet.Contains(LogLevel::Warning, "[Test] second"));
}

}  // namespace
}  // namespace kelto::testing
