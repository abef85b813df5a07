// Matchmaking through the room manager when many players start at once: the rooms fill to
// their capacity in the order the server hears the players, instead of each player waiting
// alone in a room of its own.
#include <map>

#include "spine_fixture.h"

namespace kelto::testing {
namespace {

class MatchmakingTest : public SpineTest {};

TEST_F(MatchmakingTest, PlayersStartingInOneTickFillRoomsToCapacityInJoinOrder) {
  constexpr int kPlayers = 20;
  constexpr int kCapacity = 4;
  for (int i = 0; i < kPlayers; ++i) {
    int peer = AddPeer(Cat("P", i));
    Manager(peer).maxConnections = kCapacity;
    Manager(peer).matchMakingConnections = kCapacity + 1;  // nobody starts: rooms stay as made
    Manager(peer).maxMatchMakingTime = 0;
    With(peer, [&] { Manager(peer).ConnectToMaster(); });
  }
  ASSERT_TRUE(net.StepUntil([&] {
    for (int i = 0; i < kPlayers; ++i)
      if (!net.Client(i).InLobby()) return false;
    return true;
  }));
  for (int i = 0; i < kPlayers; ++i) With(i, [&] { Manager(i).StartMatchMaking(); });
  ASSERT_TRUE(net.StepUntil([&] {
    for (int i = 0; i < kPlayers; ++i)
      if (!net.Client(i).InRoom()) return false;
    return true;
  }));
  net.Step(10);

  std::map<std::string, std::vector<int>> rooms;
  for (int i = 0; i < kPlayers; ++i) rooms[net.Client(i).CurrentRoom()->name].push_back(i);
  ASSERT_EQ(rooms.size(), std::size_t(kPlayers / kCapacity));
  for (int i = 0; i < kPlayers; ++i) {
    const NetRoom* room = net.Client(i).CurrentRoom();
    EXPECT_EQ(room->name, net.Client(i / kCapacity * kCapacity).CurrentRoom()->name)
        << "player " << i << " is in the room of the players who asked just before it";
    EXPECT_EQ(room->PlayerCount(), kCapacity);
    const bool* mm = room->customProperties.Get<bool>("MM");
    EXPECT_TRUE(mm && *mm);
  }
}

}  // namespace
}  // namespace kelto::testing
