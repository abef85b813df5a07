#include <gtest/gtest.h>

#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "core/kelto_manager.h"
#include "core/register.h"
#include "network/register.h"
#include "network/room_network_events.h"
#include "network/simple_room_network_manager.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/register.h"
#include "support/level_json.h"
#include "ui/lobby/network_screens.h"
#include "ui/lobby/ui_base.h"
#include "ui/lobby/ui_message_dialog.h"
#include "ui/lobby/ui_room_networking.h"
#include "ui/lobby/ui_room_status.h"
#include "ui/menu/game_menu_canvas.h"
#include "ui/menu/level_list.h"
#include "ui/register.h"

namespace kelto {
namespace {

using testing::Json;

class ScreensTest : public ::testing::Test {
 protected:
  ScreensTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    RegisterUiTypes();
    RegisterCoreTypes();
    RegisterScreenTypes();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

TEST_F(ScreensTest, LevelListStacksOneRowPerPresetAndSizesItsContainer) {
  library->AddTemplate("LevelRow", Json(R"({"name": "Row", "components": [
    {"type": "RectTransform", "fields": {"SizeDelta": [300, 40]}},
    {"type": "GUILevelPresetSelector", "fields": {"Icon": "Icon", "Name": "Name"}}],
    "children": [
      {"name": "Icon", "components": [{"type": "RectTransform"},
                                       {"type": "Image", "fields": {"Sprite": "frame"}}]},
      {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]})"));
  library->AddScene("menu", Json(R"({"objects": [
    {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "LevelManager",
      "fields": {"LevelPresets": [{"LevelName": "Island", "Icon": "island"},
                                  {"LevelName": "Town"}, {"LevelName": "Desert"}]}}]},
    {"name": "UI", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
      {"name": "List", "components": [{"type": "RectTransform", "fields": {"SizeDelta": [320, 10]}},
                                      {"type": "GUILevelPresetsLoader", "fields": {
                                        "LevelPrefab": "LevelRow", "Canvas": "UI/List"}}],
       "children": [{"name": "Old", "components": [{"type": "RectTransform"}]}]}]}]})"));
  ASSERT_TRUE(world.Scenes().LoadSceneNow("menu"));
  Step(2);
  GameObject* list = world.Find("UI/List");
  ASSERT_EQ(list->ChildCount(), 3u) << "the old child is gone";
  const float expected[] = {0, -45, -90};
  for (std::size_t i = 0; i < 3; ++i) {
    auto* rect = list->Child(i)->GetComponent<RectTransform>();
    EXPECT_EQ(rect->AnchoredPosition, Vec2(5, expected[i]));
    EXPECT_EQ(list->Child(i)->GetComponent<GUILevelPresetSelector>()->Index, int(i));
  }
  EXPECT_FLOAT_EQ(list->GetComponent<RectTransform>()->Height(), 135);
  auto icon = [&](std::size_t row) {
    return list->Child(row)->Find("Icon")->GetComponent<Image>()->Sprite.name;
  };
  EXPECT_EQ(icon(0), "island");
  EXPECT_EQ(icon(1), "frame") << "a level without an icon keeps the template's picture";
  EXPECT_EQ(list->Child(2)->Find("Name")->GetComponent<Text>()->Content, "Desert");
}

TEST_F(ScreensTest, ClientErrorDialogShowsCausesAndRoomErrors) {
  GameObject* dialogObject = world.CreateObject("Dialog");
  auto* text = world.CreateObject("Message", dialogObject)->AddComponent<Text>();
  auto* dialog = dialogObject->AddComponent<UIMessageDialog>();
  dialog->messageText = text;
  dialogObject->SetActive(false);
  auto* errors = world.CreateObject("Errors")->AddComponent<UINetworkClientError>();
  errors->messageDialog = dialog;

  RoomNetworkEvents::Current().onRoomConnectError.Raise(32760, "No match found.");
  EXPECT_TRUE(dialogObject->ActiveSelf());
  EXPECT_EQ(text->Content, "32760\n(No match found.)");
  RoomNetworkEvents::Current().onConnectionError.Raise(DisconnectCause::Timeout);
  EXPECT_EQ(text->Content, DisconnectCauseName(DisconnectCause::Timeout));

  // A second instance destroys itself; the first keeps listening.
  auto* second = world.CreateObject("Errors2")->AddComponent<UINetworkClientError>();
  (void)second;
  Step();
  EXPECT_EQ(world.Find("Errors2"), nullptr);
  EXPECT_NE(world.Find("Errors"), nullptr);
}

TEST_F(ScreensTest, LoadingIndicatorsFollowTheConnectionSteps) {
  GameObject* lobby = world.CreateObject("Lobby");
  GameObject* room = world.CreateObject("Room");
  lobby->SetActive(false);
  room->SetActive(false);
  auto* loading = world.CreateObject("Loading")->AddComponent<UINetworkLoading>();
  loading->joiningLobbyObject = lobby;
  loading->joiningRoomObject = room;
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  events.onJoiningLobby.Raise();
  EXPECT_TRUE(lobby->ActiveSelf());
  events.onJoinedLobby.Raise();
  EXPECT_FALSE(lobby->ActiveSelf());
  events.onJoiningRoom.Raise();
  EXPECT_TRUE(room->ActiveSelf());
  events.onRoomConnectError.Raise(1, "x");
  EXPECT_FALSE(room->ActiveSelf());
}

TEST_F(ScreensTest, ConnectingPanelTimesOutOnGameTime) {
  GameObject* spinner = world.CreateObject("Spinner");
  auto* info = world.CreateObject("Info")->AddComponent<Text>();
  GameObject* panel = world.CreateObject("Panel");
  panel->SetActive(false);
  auto* connecting = panel->AddComponent<ConnectingEvent>();
  connecting->TextInfo = info;
  connecting->Preloading = spinner;
  connecting->Timeout = 1;
  spinner->SetActive(false);
  panel->SetActive(true);
  EXPECT_EQ(info->Content, "Connecting to server");
  EXPECT_TRUE(spinner->ActiveSelf());
  Step(30);
  EXPECT_EQ(info->Content, "Connecting to server");
  Step(40);
  EXPECT_EQ(info->Content, "Connecting Time out");
  EXPECT_FALSE(spinner->ActiveSelf());
}

TEST_F(ScreensTest, RoomListShowsEachRoomOnceWithItsTexts) {
  library->AddTemplate("RoomRow", Json(R"({"name": "Row", "components": [
    {"type": "RectTransform", "fields": {"SizeDelta": [300, 40]}},
    {"type": "UIRoomNetworkingEntry", "fields": {"textRoomName": "Name", "textPlayerCount": "Count",
                                                 "textRoomState": "State"}}],
    "children": [
      {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "Count", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
      {"name": "State", "components": [{"type": "RectTransform"},
                                       {"type": "Text", "fields": {"Content": "?"}}]}]})"));
  GameObject* rows = world.CreateObject("Rows");
  rows->AddComponent<RectTransform>();
  auto* lobby = world.CreateObject("Lobby")->AddComponent<UIRoomNetworking>();
  lobby->entryPrefab.name = "RoomRow";
  lobby->gameListContainer = rows;
  auto room = [](std::string name, std::string title, uint8_t state, int players) {
    NetworkDiscoveryData d;
    d.name = std::move(name);
    d.roomName = std::move(title);
    d.state = state;
    d.numPlayers = players;
    d.maxPlayers = 10;
    return d;
  };
  lobby->UpdateRoomList({room("r1", "", 0, 3), room("r1", "", 0, 3), room("r2", "Arena", 1, 10),
                         room("r3", "Odd", 7, 1)});
  std::vector<std::string> shown;
  for (const auto& [name, entry] : lobby->Entries()) {
    GameObject& row = entry->gameObject();
    auto text = [&](const char* child) { return row.Find(child)->GetComponent<Text>()->Content; };
    shown.push_back(Cat(name, " ", text("Name"), " ", text("Count"), " ", text("State")));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"r1 Untitled 3/10 Waiting", "r2 Arena 10/10 Playing",
                                             "r3 Odd 1/10 ?"}))
      << "a room listed twice has one row; an unknown state keeps the row's text";
  // The next update replaces the rows.
  lobby->UpdateRoomList({room("r2", "Arena", 1, 9)});
  Step();
  EXPECT_EQ(rows->ChildCount(), 1u);
  EXPECT_EQ(lobby->Entries().size(), 1u);
}

TEST(LobbyTexts, FormatsFillTheirPlaceholder) {
  EXPECT_EQ(FormatWith("Matching...\n {0}", MinutesSeconds(67.9)), "Matching...\n 01:07");
  EXPECT_EQ(MinutesSeconds(0), "00:00");
  EXPECT_EQ(MinutesSeconds(3599), "59:59");
  EXPECT_EQ(MinutesSeconds(3600 + 61), "01:01") << "minutes wrap at the hour";
  EXPECT_EQ(FormatWith("{0} ms", GroupedNumber(41.6)), "42 ms");
  EXPECT_EQ(GroupedNumber(1234), "1,234");
  EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
  EXPECT_EQ(GroupedNumber(999), "999");
}

TEST_F(ScreensTest, PauseMenuShowsWhilePlayingAndItsPageIsOpen) {
  GameObject* managers = world.CreateObject("Managers");
  auto* game = managers->AddComponent<GameManager>();
  auto* hud = managers->AddComponent<HudInterface>();
  managers->AddComponent<KeltoManager>();
  GameObject* canvas = world.CreateObject("GameMenu");
  GameObject* pause = world.CreateObject("Pause", canvas);
  canvas->AddComponent<GameMenuCanvas>()->Menu = pause;
  Step();
  EXPECT_FALSE(pause->ActiveSelf());
  hud->OpenPanelByName("InGameMenu");
  Step();
  EXPECT_FALSE(pause->ActiveSelf()) << "only while a game plays";
  game->IsPlaying = true;
  Step();
  EXPECT_TRUE(pause->ActiveSelf());
  canvas->SendMessage("Resume");
  Step();
  EXPECT_FALSE(pause->ActiveSelf());
  EXPECT_FALSE(hud->IsPanelOpened("InGameMenu")) << "resuming closes the page";
}

TEST_F(ScreensTest, AddressDialogTakesOnlyAPortNumber) {
  RegisterNetworkTypes();
  auto* manager = world.CreateObject("Network")->AddComponent<SimpleRoomNetworkManager>();
  GameObject* dialogObject = world.CreateObject("Address");
  auto* address = world.CreateObject("Host", dialogObject)->AddComponent<InputField>();
  auto* port = world.CreateObject("Port", dialogObject)->AddComponent<InputField>();
  dialogObject->SetActive(false);  // created once its fields are set, as level data does
  auto* dialog = dialogObject->AddComponent<UIEnterNetworkAddress>();
  dialog->inputAddress = address;
  dialog->inputPort = port;
  dialogObject->SetActive(true);
  Step();
  EXPECT_EQ(port->ContentType, InputContentType::IntegerNumber);
  struct Case {
    const char* host;
    const char* port;
    int expectedPort;
  };
  // A port that does not read leaves the port (the address is taken) and connects nowhere.
  for (Case c : {Case{"127.0.0.2", "", 5055}, Case{"127.0.0.3", "50x", 5055},
                 Case{"127.0.0.4", "70000", 5055}, Case{"127.0.0.1", "6000", 6000}}) {
    SCOPED_TRACE(c.port);
    address->Text = c.host;
    port->Text = c.port;
    dialog->OnClickConnect();
    EXPECT_EQ(manager->masterAddress, c.host);
    EXPECT_EQ(manager->masterPort, c.expectedPort);
    EXPECT_EQ(NetworkClient::Of(world).State() != ClientState::Disconnected,
              c.expectedPort == 6000);
  }
  NetworkClient::Of(world).Disconnect();
}

}  // namespace
}  // namespace kelto
