/*
 * Drives a peer's GameNetwork through going online, starting, losing and quitting games, with a
 * probe server standing for the internet. A successful probe makes the manager online and connects
 * it to the cloud, unless it is already connected or in a single-player game. Waits that depend on
 * a probe answer use StepPacedUntil, while those that need just the simulated peers and server use
 * net.StepUntil. The second argument of StartGame chooses matchmaking (true) or a single-player
 * game (false), and the first is the level: 0 is "island", 1 is "town".
 */
#include "spine_fixture.h"

namespace kelto::testing {
namespace {

class GameNetworkTest : public SpineTest {
 protected:
  // A peer asks this server only once it has its Url(), through AddPeer or through
  // NetworkProbeSettings later on. A peer added without it finds nobody and stays offline.
  ProbeServer probe;
};

// A status the probe server answers with, and whether the manager must count as online after it.
struct ProbeCase {
  int status;
  bool online;
};

class ProbeAnswers : public GameNetworkTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeAnswers, OnlyA2xxAnswerCountsAsOnline) {
  probe.status = GetParam().status;
  int ann = AddPeer("Ann", probe.Url());
  bool expected = GetParam().online;
  // The probe asks about once a second; give it a few seconds.
  bool reached = StepPacedUntil([&] { return Manager(ann).isOnline(); }, expected ? 2000 : 400);
  // For the refused statuses the proof is that 400 frames pass without the manager going online,
  // hence the shorter limit there.
  EXPECT_EQ(reached, expected);
  if (expected) {
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(ann).InLobby(); }))
        << "going online connects to the cloud and joins the lobby";
  } else {
    EXPECT_FALSE(net.Client(ann).IsConnected());
  }
}

// 204 shows that the whole 2xx range counts and not 200 alone. 301 and 404 are answers too, yet
// they leave the manager offline.
INSTANTIATE_TEST_SUITE_P(Statuses, ProbeAnswers,
                         ::testing::Values(ProbeCase{200, true}, ProbeCase{204, true},
                                           ProbeCase{301, false}, ProbeCase{404, false}),
                         [](const auto& info) { return Cat("Status", info.param.status); });

TEST_F(GameNetworkTest, SinglePlayerWhileConnectedDisconnectsFirstAndStaysOffline) {
  int ann = AddPeer("Ann", probe.Url());
  ASSERT_TRUE(StepPacedUntil([&] { return net.Client(ann).InLobby(); }));
  int connects = 0;
  With(ann, [&] {
    // Subscribed once the lobby is reached, so the first connection is not counted and any count
    // means a reconnect.
    RoomNetworkEvents::Current().onConnectingToMaster.Subscribe([&] { ++connects; });
    Manager(ann).StartGame(0, false);
  });
  EXPECT_TRUE(Manager(ann).isStartingOffline) << "waits for the connection to close";
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Player") == 1; }));
  EXPECT_TRUE(net.Client(ann).OfflineMode());
  EXPECT_EQ(Scene(ann), "island");
  EXPECT_EQ(CountNamed(ann, "Match"), 1);
  EXPECT_FALSE(Manager(ann).isStartingOffline);
  // The condition never holds, so this runs all 400 frames and gives several probes the chance to
  // reconnect by mistake.
  StepPacedUntil([] { return false; }, 400);  // probes keep succeeding meanwhile
  EXPECT_EQ(connects, 0) << "no cloud reconnection during or after the hand-over";
}

TEST_F(GameNetworkTest, AfterQuittingTheNextProbeReconnects) {
  int ann = AddPeer("Ann", probe.Url());
  ASSERT_TRUE(StepPacedUntil([&] { return net.Client(ann).InLobby(); }));
  With(ann, [&] { Manager(ann).Disconnect(); });
  // Quitting has to clear the online state first, since it is the next successful probe that
  // connects again.
  ASSERT_TRUE(net.StepUntil([&] { return !Manager(ann).isOnline(); }));
  EXPECT_TRUE(StepPacedUntil([&] { return net.Client(ann).InLobby(); }));
}

TEST_F(GameNetworkTest, AProbeAnsweringWhileAlreadyConnectedStartsNoSecondConnect) {
  int ann = AddPeer("Ann", probe.Url());
  int connects = 0;
  With(ann, [&] {
    RoomNetworkEvents::Current().onConnectingToMaster.Subscribe([&] { ++connects; });
    Manager(ann).ConnectToMaster();  // as the match runner does, before any probe answers
  });
  // Only a probe answer makes the manager online, so from here on a probe has certainly succeeded
  // while the connection was already under way.
  ASSERT_TRUE(StepPacedUntil([&] { return Manager(ann).isOnline(); }));
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(ann).InLobby(); }));
  StepPacedUntil([] { return false; }, 300);  // a few more probes succeed
  EXPECT_EQ(connects, 1);
  EXPECT_FALSE(Manager(ann).isLoading) << "a refused second connect left the loading flag set";
  // StartGame refuses with a warning while isLoading is set, so a flag left behind by a second
  // connect would block matchmaking here.
  With(ann, [&] { Manager(ann).StartGame(0, true); });
  EXPECT_TRUE(Manager(ann).isMatchMaking);
  EXPECT_FALSE(log.Contains("Networking is loading"));
}

TEST_F(GameNetworkTest, ALostConnectionGoesBackToTheMenuAndTheProbeReconnects) {
  int ann = AddPeer("Ann", probe.Url());
  Manager(ann).maxMatchMakingTime = 1;  // a lone matchmaker plays within a second
  ASSERT_TRUE(StepPacedUntil([&] { return net.Client(ann).InLobby(); }));
  std::vector<DisconnectCause> errors;
  bool onlineAfterError = true, loadingAfterError = true;
  int connects = 0;
  With(ann, [&] {
    RoomNetworkEvents& events = RoomNetworkEvents::Current();
    // After the manager's own handler: what the loss left behind, before any probe answers.
    events.onConnectionError.Subscribe([&](DisconnectCause cause) {
      // The state is copied inside the handler because a probe may have reconnected the peer by
      // the time the test looks again.
      errors.push_back(cause);
      onlineAfterError = Manager(ann).isOnline();
      loadingAfterError = Manager(ann).isLoading;
    });
    events.onConnectingToMaster.Subscribe([&] { ++connects; });
    Manager(ann).StartGame(0, true);
  });
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Player") == 1; }, 300));

  // Ann is the only peer, so the server's first connection is hers.
  net.Network().Cut(net.Network().Connections(net.Server()).front());  // the link times out
  ASSERT_TRUE(net.StepUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors.front(), DisconnectCause::Timeout);
  EXPECT_FALSE(onlineAfterError);
  EXPECT_FALSE(loadingAfterError);
  ASSERT_TRUE(net.StepUntil([&] { return Scene(ann) == "menu"; }));
  EXPECT_TRUE(StepPacedUntil([&] { return net.Client(ann).InLobby(); }))
      << "the probe connects again, as after a clean disconnect";
  // The handler was added after the first connection, so the one event counted is the reconnect by
  // the probe.
  EXPECT_EQ(connects, 1);
}

TEST_F(GameNetworkTest, OfflineStartWithoutAServerLoadsTheLevelAndTheCharacter) {
  int ann = AddPeer("Ann");  // the probe finds nobody
  bool preloaderShown = false;
  With(ann, [&] {
    GameObject* cover = net.Peer(ann).CreateObject("Cover");
    // The cover has to outlive the change from the menu to "town", as it is looked up again once
    // the character is there.
    net.Peer(ann).DontDestroyOnLoad(cover);
    cover->SetActive(false);
    Kelto::Current().levelManager->Preloader = cover;
    Manager(ann).StartGame(1, false);
    // Read straight after StartGame, before any frame runs, because the preloader is hidden again
    // when play begins.
    preloaderShown = cover->ActiveSelf();
  });
  EXPECT_TRUE(preloaderShown) << "\"OnGameIsBegin\" reached the level manager";
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Player") == 1; }));
  EXPECT_EQ(Scene(ann), "town");
  EXPECT_TRUE(With(ann, [] { return Kelto::Current().gameManager->IsPlaying; }));
  EXPECT_FALSE(net.Peer(ann).Find("Cover")->ActiveSelf()) << "\"OnGameplay\" hid the preloader";
}

TEST_F(GameNetworkTest, TheInternetComingBackDoesNotDropASinglePlayerGame) {
  int ann = AddPeer("Ann");  // no answer while the game starts
  int connects = 0;
  With(ann, [&] {
    RoomNetworkEvents::Current().onConnectingToMaster.Subscribe([&] { ++connects; });
    Manager(ann).StartGame(0, false);
  });
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Player") == 1; }));
  // From here the probe gets a good answer in the middle of an offline game. Connecting now would
  // end that game, so the manager has to leave it alone.
  net.Peer(ann).Local<NetworkProbeSettings>().url = probe.Url();
  StepPacedUntil([] { return false; }, 400);  // the probe succeeds meanwhile
  EXPECT_EQ(connects, 0);
  EXPECT_TRUE(net.Client(ann).OfflineMode());
  EXPECT_EQ(CountNamed(ann, "Player"), 1);
}

TEST_F(GameNetworkTest, ASecondSceneReadyReportCreatesNoSecondMatchObject) {
  int ann = AddPeer("Ann");
  With(ann, [&] { Manager(ann).StartGame(0, false); });
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Match") == 1; }));
  // Repeats by hand the report that the scene is ready, which already created "Match" once.
  With(ann, [&] { Manager(ann).OnOnlineSceneChanged(); });
  net.Step(5);
  EXPECT_EQ(CountNamed(ann, "Match"), 1);
}

TEST_F(GameNetworkTest, StartGameRefusesWhileLoadingAndIgnoresUnknownLevels) {
  int ann = AddPeer("Ann");
  With(ann, [&] {
    // There is no level 7, so this call does nothing. The next one names a real level but is
    // stopped by the loading flag, and the peer stays in the menu after both.
    Manager(ann).StartGame(7, false);
    Manager(ann).isLoading = true;
    Manager(ann).StartGame(0, false);
  });
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[GameNetwork] Networking is loading, please try again later."));
  net.Step(10);
  EXPECT_EQ(Scene(ann), "menu");
}

TEST_F(GameNetworkTest, QuittingLeavesTheMatchForTheMenu) {
  int ann = AddPeer("Ann");
  With(ann, [&] {
    World& world = net.Peer(ann);
    world.Find("Managers")->AddComponent<AIManager>();
    KeltoManager* registry = world.Find("Managers")->GetComponent<KeltoManager>();
    // The registry collects the managers in OnCreate, so it has to run again for the AIManager
    // added just above.
    registry->OnCreate();  // picks up the AI manager
    // Looks the tag up before the match starts, so that the same lookup after quitting shows
    // whether anything was carried over from the match.
    Kelto::Current().aiManager->FindTargetTag("Player");
    Manager(ann).StartGame(0, false);
  });
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Player") == 1; }));
  With(ann, [&] { Kelto::Current().gameManager->QuitGame(); });
  ASSERT_TRUE(net.StepUntil([&] { return Scene(ann) == "menu"; }));
  EXPECT_FALSE(net.Client(ann).InRoom());
  EXPECT_EQ(CountNamed(ann, "Player"), 0);
  EXPECT_EQ(With(ann, [] { return Kelto::Current().aiManager->FindTargetTag("Player"); }), nullptr)
      << "the AI target lists start afresh";
}

TEST_F(GameNetworkTest, SpawnRequestsCreateRoomObjects) {
  int ann = AddPeer("Ann");
  With(ann, [&] { Manager(ann).StartGame(0, false); });
  ASSERT_TRUE(net.StepUntil([&] { return CountNamed(ann, "Match") == 1; }));
  // The spawned object must belong to the room instead of a player, and must stand at the
  // requested position.
  GameObject* spawned = With(ann, [&] {
    return Manager(ann).RequestSpawnObject("Player", {1, 2, 3}, QuatIdentity);
  });
  ASSERT_NE(spawned, nullptr);
  EXPECT_TRUE(spawned->GetComponent<NetworkView>()->IsRoomObject());
  EXPECT_EQ(spawned->Position(), Vec3(1, 2, 3));
}

}  // namespace
}  // namespace kelto::testing
