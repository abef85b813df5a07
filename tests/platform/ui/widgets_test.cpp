/*
 * Runs the interactive widgets through whole gestures and checks their values, their events and
 * what they draw. Widgets are built in code and then clicked, dragged or typed into through the
 * fixture, except in the button test, which loads its objects from level data. Injected text and
 * keys take effect in the next frame, so a Step comes before the check. Drawing is checked by
 * building a draw list and picking out one object's commands.
 */
#include "platform/engine/scene_manager.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/input_field.h"
#include "platform/ui/register.h"
#include "platform/ui/scroll.h"
#include "platform/ui/selectable.h"
#include "support/level_json.h"
#include "ui_fixture.h"

namespace kelto::testing {

// A menu manager stand-in that buttons send messages to.
class MenuReceiver : public Component {
  KELTO_COMPONENT(MenuReceiver, Component)
 public:
  static void Describe(TypeBuilder<MenuReceiver>& type) {
    // Level data names a method by string; these entries tie the strings to the methods that a
    // button's OnClick can then call.
    type.Message("OpenPanelByName", &MenuReceiver::OpenPanelByName)
        .Message("SelectCell", &MenuReceiver::SelectCell);
  }
  void OpenPanelByName(std::string name) { opened.push_back(name); }
  void SelectCell(int index) { cells.push_back(index); }
  std::vector<std::string> opened;
  std::vector<int> cells;
};

namespace {

class WidgetsTest : public UiTest {
 protected:
  WidgetsTest() {
    // Type names in level data have to be known before a scene is loaded. StaticType() is called
    // for its effect alone, hence the dropped result.
    RegisterUiTypes();
    (void)MenuReceiver::StaticType();
  }
  // A field with a child text, like a scene would build it.
  InputField* Field(Vec2 position, InputContentType type) {
    GameObject* o = Panel("Field", nullptr, position, {200, 30});
    GameObject* label = Widget("Text", o, {0, 0}, {190, 30});
    auto* text = label->AddComponent<Text>();
    text->RaycastTarget = false;
    auto* field = o->AddComponent<InputField>();
    field->TextComponent = text;
    field->ContentType = type;
    return field;
  }
};

TEST_F(WidgetsTest, ButtonFromLevelDataSendsItsMessages) {
  // OnClick holds two messages to the same target with different argument kinds: Argument tells
  // which value goes along, StringValue or IntValue.
  const char* scene = R"({"objects": [
    {"name": "Menu", "components": [{"type": "MenuReceiver"}]},
    {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
     "children": [
      {"name": "Play", "components": [
        {"type": "RectTransform", "fields": {"SizeDelta": [160, 40]}},
        {"type": "Image", "fields": {"Color": "#336699"}},
        {"type": "Button", "fields": {"OnClick": [
          {"Target": "Menu", "Message": "OpenPanelByName", "Argument": "String",
           "StringValue": "Home"},
          {"Target": "Menu", "Message": "SelectCell", "Argument": "Int", "IntValue": 2}]}}]}]}]})";
  ASSERT_TRUE(world.Scenes().LoadSceneFromValue("menu", Json(scene)));
  auto* menu = world.Find("Menu")->GetComponent<MenuReceiver>();
  GameObject* play = world.Find("Canvas/Play");
  auto* button = play->GetComponent<Button>();
  int clicks = 0;
  button->onClick.Subscribe([&] { ++clicks; });

  MoveTo({400, 300});
  EXPECT_EQ(button->State(), SelectionState::Highlighted);
  // 0x33 is 51 of 255, or 0.2, and highlighting multiplies it by 0.96.
  EXPECT_FLOAT_EQ(play->GetComponent<Image>()->DrawColor().r, 0.2f * 0.96f);
  Press();
  Release();
  EXPECT_EQ(clicks, 1);
  EXPECT_THAT(menu->opened, ::testing::ElementsAre("Home"));
  EXPECT_THAT(menu->cells, ::testing::ElementsAre(2));

  button->Interactable = false;
  Click({400, 300});
  EXPECT_EQ(clicks, 1) << "a disabled button takes no clicks";
  Step();
  EXPECT_EQ(play->GetComponent<Image>()->DrawColor().a, 0.5f) << "and looks disabled";
}

TEST_F(WidgetsTest, ToggleFlipsAndHidesItsMark) {
  GameObject* o = Panel("Toggle", nullptr, {0, 0}, {40, 40});
  GameObject* mark = Panel("Mark", o, {0, 0}, {20, 20});
  mark->GetComponent<Image>()->RaycastTarget = false;
  auto* toggle = o->AddComponent<Toggle>();
  toggle->Checkmark = mark->GetComponent<Image>();
  std::vector<bool> changes;
  toggle->onValueChanged.Subscribe([&](bool on) { changes.push_back(on); });
  Click({400, 300});
  // A toggle starts on, so the first click switches it off.
  EXPECT_FALSE(toggle->IsOn);
  EXPECT_TRUE(BuildUiDrawList(world).From(mark).empty());
  Click({400, 300});
  EXPECT_TRUE(toggle->IsOn);
  EXPECT_EQ(BuildUiDrawList(world).From(mark).size(), 1u);
  EXPECT_THAT(changes, ::testing::ElementsAre(false, true));
}

TEST_F(WidgetsTest, IntegerFieldTakesOnlyANumber) {
  InputField* field = Field({0, 0}, InputContentType::IntegerNumber);
  std::vector<std::string> ended;
  field->onEndEdit.Subscribe([&](const std::string& t) { ended.push_back(t); });
  Click({400, 300});
  ASSERT_TRUE(field->IsFocused());
  // Letters are dropped, and a minus counts only at the start: the a goes, the minus, 1 and 2
  // stay, the b goes, 3 stays and the last minus goes.
  In().InjectText("a-12b3-");
  Step();
  EXPECT_EQ(field->Text, "-123");
  In().InjectKey(Key::Home, true);
  Step();
  // With the caret before the sign, neither a digit nor a second minus is accepted.
  In().InjectText("5-");
  Step();
  EXPECT_EQ(field->Text, "-123") << "nothing goes before the sign";
  // Home left the caret at the front, where Backspace has nothing to erase.
  In().InjectKey(Key::End, true);
  Step();
  In().InjectKey(Key::Backspace, true);
  Step();
  EXPECT_EQ(field->Text, "-12");
  EXPECT_EQ(field->TextComponent->Content, "-12") << "the text shows what was typed";
  In().InjectKey(Key::Return, true);
  Step();
  EXPECT_FALSE(field->IsFocused());
  EXPECT_THAT(ended, ::testing::ElementsAre("-12"));
  In().InjectText("9");
  Step();
  EXPECT_EQ(field->Text, "-12") << "an unfocused field takes no typing";
}

TEST_F(WidgetsTest, FieldLimitsPasswordsAndFocus) {
  InputField* name = Field({0, 100}, InputContentType::Password);
  name->CharacterLimit = 4;
  InputField* other = Field({0, -100}, InputContentType::Standard);
  Click(CentreOf(&name->gameObject()));
  // Both texts arrive in one frame and are joined in order. In UTF-8 the é takes two bytes, so a
  // limit counted in bytes would already stop after "séc".
  In().InjectText("séc");
  In().InjectText("ret!");
  Step();
  EXPECT_EQ(name->Text, "sécr") << "four characters, counted as characters";
  EXPECT_EQ(name->DisplayText(), "****");
  // The caret is drawn while focused.
  EXPECT_EQ(BuildUiDrawList(world).From(&name->gameObject()).size(), 2u);
  // Focus moves with a click on the other field; a click on nothing ends it.
  Click(CentreOf(&other->gameObject()));
  EXPECT_FALSE(name->IsFocused());
  EXPECT_TRUE(other->IsFocused());
  Click({20, 20});
  EXPECT_FALSE(other->IsFocused());
}

TEST_F(WidgetsTest, DropdownPicksAnOptionFromItsList) {
  GameObject* o = Panel("Region", nullptr, {0, 100}, {200, 30});
  GameObject* caption = Widget("Label", o, {0, 0}, {200, 30});
  auto* dropdown = o->AddComponent<Dropdown>();
  dropdown->CaptionText = caption->AddComponent<Text>();
  dropdown->AddOptions(std::vector<std::string>{"Europe", "Asia", "America"});
  EXPECT_EQ(dropdown->CaptionText->Content, "Europe");
  std::vector<int> picked;
  dropdown->onValueChanged.Subscribe([&](int v) { picked.push_back(v); });

  Click(CentreOf(o));
  ASSERT_TRUE(dropdown->IsExpanded());
  // The drop-down spans y 385 to 415, so the first row, 30 high, has its bottom at 355 and the
  // third at 355 - 60 = 295.
  auto rows = dropdown->Rows();
  ASSERT_EQ(rows.size(), 3u);
  // The list opens right below the drop-down, row after row.
  EXPECT_TRUE(RectNear(rows[0]->GetComponent<RectTransform>()->ScreenRect(), {300, 355, 200, 30}));
  EXPECT_TRUE(RectNear(rows[2]->GetComponent<RectTransform>()->ScreenRect(), {300, 295, 200, 30}));
  Click(CentreOf(rows[2]));
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(dropdown->Value, 2);
  EXPECT_EQ(dropdown->CaptionText->Content, "America");
  EXPECT_THAT(picked, ::testing::ElementsAre(2));

  // A click outside the open list only closes it.
  Click(CentreOf(o));
  ASSERT_TRUE(dropdown->IsExpanded());
  Click({40, 40});
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(dropdown->Value, 2);
  Step();
  EXPECT_EQ(world.Find("Canvas/Dropdown List"), nullptr) << "its widgets are gone";
}

TEST_F(WidgetsTest, ScrollRectDragsWithinItsContentAndEases) {
  GameObject* view = Panel("View", nullptr, {0, 0}, {200, 200});
  view->AddComponent<RectMask>();
  // Content 600 high in a view 200 high can move by 400. NormalizedPosition is 1 at the top and 0
  // at the bottom, so dragging up by 100 gives 1 - 100 / 400 = 0.75.
  GameObject* content = Widget("Content", view, {0, 0}, {200, 600}, {0.5f, 1}, {0.5f, 1});
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->Content = content->GetComponent<RectTransform>();
  scroll->Horizontal = false;
  scroll->MovementType = ScrollMovement::Clamped;
  scroll->Inertia = false;
  EXPECT_NEAR(scroll->NormalizedPosition().y, 1, 1e-4f) << "starts at the top";

  DragFromTo({400, 300}, {400, 400});
  EXPECT_NEAR(scroll->NormalizedPosition().y, 0.75f, 1e-3f);
  // Dragging down by 200 would give 0.75 + 0.5 = 1.25, which Clamped holds at 1.
  DragFromTo({400, 300}, {400, 100});
  EXPECT_NEAR(scroll->NormalizedPosition().y, 1, 1e-3f) << "clamped at the top";

  scroll->ScrollTo({0, 0}, 0.5f, Ease::OutCubic);
  Step(15);  // a quarter second
  // 15 of the 30 frames are half the time; OutCubic has then covered 0.875 of the way, leaving
  // 0.125.
  EXPECT_NEAR(scroll->NormalizedPosition().y, 1 - EaseValue(Ease::OutCubic, 0.5f), 1e-3f);
  Step(20);
  EXPECT_NEAR(scroll->NormalizedPosition().y, 0, 1e-4f);
  EXPECT_FALSE(scroll->IsEasing());

  // The wheel moves it too.
  In().InjectMousePosition({400, 300});
  In().InjectScroll({0, 50});
  Step();
  // The wheel starts from the bottom, so 50 of the 400 units give 0.125.
  EXPECT_NEAR(scroll->NormalizedPosition().y, 50.0f / 400, 1e-3f);
}

TEST_F(WidgetsTest, CarouselSnapsToTheNearestCell) {
  GameObject* strip = Panel("Carousel", nullptr, {0, 0}, {400, 200});
  auto* scroller = strip->AddComponent<Scroller>();
  scroller->TotalCount = 5;
  scroller->CellSpan = 100;
  scroller->Inertia = false;
  std::vector<int> selected;
  scroller->onSelectionChanged.Subscribe([&](int i) { selected.push_back(i); });

  DragFromTo({500, 300}, {370, 300});  // 1.3 cells to the left
  // Read right after the release, before the snap has moved it. Of the cells around 1.3, 1 is the
  // nearest, and half a second is enough to settle there.
  EXPECT_NEAR(scroller->Position(), 1.3f, 1e-3f);
  Step(30);
  EXPECT_FLOAT_EQ(scroller->Position(), 1);
  EXPECT_THAT(selected, ::testing::ElementsAre(1));

  // Beyond the ends it springs back to the last cell.
  DragFromTo({590, 300}, {110, 300});
  // 480 pixels would carry the position from 1 to 5.8, past the last index 4.
  Step(60);
  EXPECT_FLOAT_EQ(scroller->Position(), 4);

  scroller->ScrollTo(2, 0.35f, Ease::OutCubic);
  // The event fires inside ScrollTo, before a frame has run, while the position itself needs 21
  // frames for the 0.35 seconds.
  EXPECT_EQ(selected.back(), 2) << "the selection follows at once";
  Step(30);
  EXPECT_FLOAT_EQ(scroller->Position(), 2);
}

TEST_F(WidgetsTest, FillBarDrawsItsShare) {
  GameObject* bar = Panel("Health", nullptr, {0, 0}, {200, 20}, {0.8f, 0.1f, 0.1f, 1});
  auto* image = bar->GetComponent<Image>();
  image->Filled = true;
  image->FillAmount = 0.25f;
  UiDrawList list = BuildUiDrawList(world);
  auto quad = list.From(bar);
  ASSERT_EQ(quad.size(), 1u);
  // The bar spans x 300 to 500, so a quarter is 50 wide. Corner 0 is the bottom-left and corner 2
  // the top-right. uvMax is cut to the same share, so the image is cropped, not squeezed.
  EXPECT_EQ(quad[0]->corners[0], Vec2(300, 290));
  EXPECT_EQ(quad[0]->corners[2], Vec2(350, 310));
  EXPECT_EQ(quad[0]->uvMax.x, 0.25f);
  image->FillOrigin = 1;
  // A draw list is a snapshot, so it is built again after a field changes.
  list = BuildUiDrawList(world);
  quad = list.From(bar);
  ASSERT_EQ(quad.size(), 1u);
  EXPECT_EQ(quad[0]->corners[0], Vec2(450, 290)) << "filled from the right";
  image->FillAmount = 0;
  // An empty bar gives no command at all, not a quad without width.
  EXPECT_TRUE(BuildUiDrawList(world).From(bar).empty());
}

}  // namespace
}  // namespace kelto::testing
