// The room manager's paths through the service: matchmaking when many players start at once
// (the rooms fill to their capacity in the order the server hears the players, instead of each
// player waiting alone in a room of its own), and the user id's secret kept in the preferences.
#include <map>

#include "platform/store/preference_store.h"
#include "spine_fixture.h"

namespace kelto::testing {
namespace {

class RoomManagerServiceTest : public SpineTest {};

TEST_F(RoomManagerServiceTest, PlayersInOneTickFillRoomsInJoinOrder) {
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

TEST_F(RoomManagerServiceTest, TheIssuedUserSecretIsKeptAndProvesTheIdLater) {
  int ann = AddPeer("Ann");
  With(ann, [&] { Manager(ann).ConnectToMaster(); });
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).InLobby(); }));
  std::string secret = Preferences::Of(net.Peer(ann)).GetString("UID_SECRET");
  EXPECT_FALSE(secret.empty());
  EXPECT_EQ(secret, net.Client(ann).UserSecret());
  With(ann, [&] { Manager(ann).Disconnect(); });
  net.Step(3);

  // The same player later, in a new process: the stored secret proves the id. A player without
  // it cannot take the id.
  int again = AddPeer("Ann again"), other = AddPeer("Eve");
  Preferences::Of(net.Peer(again)).SetString("UID_SECRET", secret);
  for (int peer : {again, other}) {
    net.Client(peer).SetUserId(net.Client(ann).UserId());
    With(peer, [&] { Manager(peer).ConnectToMaster(); });
  }
  ASSERT_TRUE(net.StepUntil([&] {
    return net.Client(again).InLobby() &&
           net.Client(other).LastDisconnectCause() == DisconnectCause::Refused;
  }));
}

}  // namespace
}  // namespace kelto::testing
