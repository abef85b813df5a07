#include <gtest/gtest.h>

#include "core/kelto.h"
#include "core/register.h"
#include "network/room_network_events.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/register.h"
#include "support/level_json.h"
#include "ui/lobby/network_screens.h"
#include "ui/lobby/ui_message_dialog.h"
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

}  // namespace
}  // namespace kelto
