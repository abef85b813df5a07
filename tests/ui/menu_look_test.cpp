// The main menu in the game window on the game's own content, with other players on an
// in-memory room server: each screen a person passes through is saved as a picture (the
// test's artefacts, under KELTO_LOOK_DIR) and checked for what it must show.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/kelto/register_types.h"
#include "characters/character_system.h"
#include "characters/player_view.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "network/game_network.h"
#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "platform/render/color_swatch.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/window.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "support/captured_log.h"
#include "support/look_pictures.h"
#include "support/net_harness.h"
#include "ui/lobby/ui_room_networking.h"
#include "ui/lobby/ui_room_waiting_room.h"
#include "ui/menu/character_creator_canvas.h"
#include "ui/menu/character_presets.h"
#include "ui/menu/main_menu_manager.h"

namespace kelto {
namespace {

using testing::NetHarness;
using testing::OpenHiddenWindow;
using testing::SaveLook;

class MenuLookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllTypes(); }
  void SetUp() override {
    if (!GameWindow::DisplayAvailable()) GTEST_SKIP() << "no display; run under xvfb-run";
    std::vector<std::string> errors;
    net = std::make_unique<NetHarness>(
        ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors));
    ASSERT_TRUE(errors.empty()) << errors.front();
    World& ann = net->AddPeerInScene("Ann", "mainmenu");
    std::string error;
    World::Scope scope(ann);
    window = OpenHiddenWindow(ann, error);
    ASSERT_TRUE(window) << error;
    Step(4);
  }
  void TearDown() override {
    window.reset();
    net.reset();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      net->Step();
      net->On(0, [&] { window->Present(); });
    }
  }
  // Draws a few frames, keeps the last and saves it as NAME.png among the test's artefacts.
  const Pixels& Shoot(const std::string& name) {
    Step(3);
    window->CaptureNextFrame();
    Step();
    return SaveLook(window->LastCapture(), name, KELTO_LOOK_DEFAULT_DIR);
  }
  template <class T>
  T& On(int peer, const std::string& path) {
    GameObject* object = net->Peer(peer).Find(path);
    EXPECT_TRUE(object) << path;
    return *object->GetComponent<T>();
  }
  MainMenuManager& Menu(int peer = 0) { return On<MainMenuManager>(peer, "Menu"); }
  CharacterCreatorCanvas& Characters() { return On<CharacterCreatorCanvas>(0, "Menu/Characters"); }
  void CreateCharacter(const std::string& name, int preset) {
    GameObject* tiles = net->Peer(0).Find("Menu/Pages/NewCharacter/Create/Tiles/Row");
    net->On(0, [&] {
      tiles->Children().at(std::size_t(preset))->GetComponent<GUICharacterPreset>()->Select();
      On<InputField>(0, "Menu/Pages/NewCharacter/Create/NameField").Text = name;
      Press("Menu/Pages/NewCharacter/Create/Create");
    });
    Step(3);
  }
  // Moves the mouse onto a widget of the window's player and clicks it.
  void Click(const std::string& path) {
    Vec2 centre = net->On(0, [&] { return On<RectTransform>(0, path).ScreenRect().Center(); });
    Input& input = net->Peer(0).Local<Input>();
    input.InjectMousePosition(centre);
    Step();
    input.InjectMouseButton(0, true);
    Step();
    input.InjectMouseButton(0, false);
    Step();
  }
  // Clicks a button of the window's player (its click, without the pointer).
  void Press(const std::string& path) {
    net->On(0, [&] { On<Button>(0, path).Press(); });
  }
  // Connects a peer's game network to the harness's server and waits for the lobby.
  void Connect(int peer, const std::string& name) {
    net->On(peer, [&] {
      Kelto::Current().gameManager->UserName = name;
      Kelto::Current().gameNetwork->ConnectToMaster();
    });
    ASSERT_TRUE(net->StepUntil([&] { return net->Client(peer).InLobby(); }));
  }
  // How many pixels of a screen rectangle (from the top-left) differ from `background`.
  static int PixelsUnlike(const Pixels& shot, int x0, int y0, int w, int h, Color background) {
    int n = 0;
    for (int y = y0; y < y0 + h; y += 2)
      for (int x = x0; x < x0 + w; x += 2) {
        Color c = shot.At(x, y);
        n += std::abs(c.r - background.r) + std::abs(c.g - background.g) +
                 std::abs(c.b - background.b) >
             0.15f;
      }
    return n;
  }

  testing::CapturedLog log;
  std::unique_ptr<NetHarness> net;
  std::unique_ptr<GameWindow> window;
};

TEST_F(MenuLookTest, ScreensFromTheFirstCharacterToTheWaitingRoom) {
  EXPECT_EQ(Menu().OpenedPanel(), "NewCharacter") << "a new profile starts by making a character";
  const Pixels& first = Shoot("menu-new-character");
  // Each of the four preset tiles shows its rendered figure (the tiles' picture background is
  // a plain blue-grey).
  const Color tileBackground{0x2b / 255.0f, 0x3a / 255.0f, 0x4d / 255.0f, 1};
  for (int i = 0; i < 4; ++i)
    EXPECT_GT(PixelsUnlike(first, 258 + 195 * i, 300, 170, 160, tileBackground), 300)
        << "tile " << i;

  // The first character the way a person makes it: click the name field, type, click a look,
  // click Create.
  Click("Menu/Pages/NewCharacter/Create/NameField");
  net->Peer(0).Local<Input>().InjectText("Ann");
  Step();
  Click("Menu/Pages/NewCharacter/Create/Tiles/Row/PresetTile");
  Click("Menu/Pages/NewCharacter/Create/Create");
  ASSERT_EQ(Characters().Characters.size(), 1u);
  EXPECT_EQ(Characters().Characters[0].PlayerName, "Ann");
  CreateCharacter("Rook", 2);
  EXPECT_EQ(Menu().OpenedPanel(), "Home");
  ASSERT_EQ(Characters().Characters.size(), 2u);
  const Pixels& home = Shoot("menu-home");
  // The preview on the right shows the selected character.
  EXPECT_GT(PixelsUnlike(home, 780, 170, 440, 550 - 60, tileBackground), 2000);

  Press("Menu/Pages/Home/Roster/Viewport/Rows/Rook/Play");
  EXPECT_EQ(Menu().OpenedPanel(), "EnterWorld");
  Shoot("menu-enter-world");
  Press("Menu/Pages/EnterWorld/Start/ChangeLevel");
  Shoot("menu-levels");
  EXPECT_EQ(net->Peer(0).Find("Menu/Pages/Levels/Choose/Rows")->ChildCount(), 2u);

  // Three more players; two of them open rooms.
  for (const char* name : {"Bob", "Cy", "Dee"}) net->AddPeerInScene(name, "mainmenu");
  Step(4);
  const char* names[] = {"Rook", "Bob", "Cy", "Dee"};
  for (int peer = 1; peer <= 3; ++peer) {
    net->On(peer, [&] { Menu(peer).OpenPanelByName("Lobby"); });
    Connect(peer, names[peer]);
  }
  net->On(1, [&] {
    Kelto::Current().gameNetwork->SetRoomName("Bob's island");
    Kelto::Current().gameNetwork->CreateWaitingRoom();
  });
  net->On(2, [&] {
    Kelto::Current().gameNetwork->SetRoomName("Cy's camp");
    Kelto::Current().gameNetwork->CreateWaitingRoom();
  });
  Press("Menu/Pages/Levels/Choose/Rows/LevelRow");  // the level's row: back to the start page
  EXPECT_EQ(Menu().OpenedPanel(), "EnterWorld");
  // The look carousel, one step along from the first look.
  Press("Menu/Pages/EnterWorld/Start/ChangeLook");
  Step(2);
  Press("Menu/Pages/ChangeLook/Change/Next");
  Step(40);
  Shoot("menu-change-look");
  EXPECT_EQ(net->Peer(0).Find("Menu/Pages/ChangeLook/Change/Name")->GetComponent<Text>()->Content,
            "Raider");
  Press("Menu/Pages/ChangeLook/Change/Back");
  EXPECT_EQ(Menu().OpenedPanel(), "EnterWorld");
  Press("Menu/Pages/EnterWorld/Start/Lobby");
  Connect(0, "Rook");
  auto& lobby = On<UIRoomNetworking>(0, "Menu/Pages/Lobby");
  ASSERT_TRUE(net->StepUntil([&] { return lobby.Entries().size() == 2; }));
  Shoot("menu-lobby");

  // Rook joins Bob's room from its row, Dee by its name; Dee is ready, Bob (the host) always is.
  std::string bobsRoom;
  net->On(0, [&] {
    for (const auto& [name, entry] : lobby.Entries())
      if (entry->Data.roomName == "Bob's island") {
        bobsRoom = name;
        entry->OnClickJoinButton();
      }
  });
  ASSERT_FALSE(bobsRoom.empty());
  ASSERT_TRUE(net->StepUntil([&] { return net->Client(0).InRoom(); }));
  net->On(3, [&] { net->Client(3).JoinRoom(bobsRoom); });
  auto& room = On<UIRoomWaitingRoom>(0, "Menu/Pages/Lobby/WaitingRoom");
  ASSERT_TRUE(net->StepUntil([&] { return room.Rows().size() == 3; }));
  net->On(3, [&] { On<UIRoomWaitingRoom>(3, "Menu/Pages/Lobby/WaitingRoom").OnClickReady(); });
  Step(10);
  EXPECT_TRUE(room.IsVisible());
  Shoot("menu-waiting-room");
}

TEST_F(MenuLookTest, SinglePlayerPlaysTheChosenLook) {
  CreateCharacter("Rook", 1);  // Raider: the red coat
  Press("Menu/Pages/Home/Roster/Viewport/Rows/Rook/Play");
  Press("Menu/Pages/EnterWorld/Start/SinglePlayer");
  CharacterSystem* mine = nullptr;
  ASSERT_TRUE(net->StepUntil(
      [&] {
        for (CharacterSystem* c : net->Peer(0).FindObjectsOfType<CharacterSystem>())
          if (c->IsMine()) mine = c;
        return mine != nullptr;
      },
      1200));
  // Seen from behind, as the window's player sees it after V.
  net->On(0, [&] {
    Kelto::Current().gameManager->GameViewType = GameView::Both;
    mine->gameObject().GetComponent<PlayerView>()->View = PlayerViewType::ThirdView;
  });
  const Pixels& shot = Shoot("match-chosen-look");
  const ColorSwatch& swatch = *mine->gameObject().GetComponent<ColorSwatch>();
  EXPECT_EQ(mine->gameObject().Find("Body/Torso/TorsoMesh")->GetComponent<MeshRenderer>()->Color,
            swatch.Parts.at(0).Colors.at(1));
  // The red coat fills much of the lower left of the view (the ground is a duller brown, the
  // default coat blue).
  int coat = 0;
  for (int y = 360; y < 720; y += 4)
    for (int x = 0; x < 640; x += 4) {
      Color c = shot.At(x, y);
      coat += c.r > 0.3f && c.r > 1.6f * c.g && c.r > 1.6f * c.b;
    }
  EXPECT_GT(coat, 400);
}

}  // namespace
}  // namespace kelto
