#include "platform/ui/gui.h"

#include "ui_fixture.h"

namespace kelto::testing {

// A login box drawn in the immediate-mode pass.
class LoginBox : public Component {
  KELTO_COMPONENT(LoginBox, Component)
 public:
  void OnGui() override {
    Gui::SetFontSize(18);
    Gui::Label({10, 10, 300, 30}, "<color=yellow>Name</color>");
    Gui::SetNextControlName("name");
    name = Gui::TextField({10, 50, 200, 30}, name, 8);
    Gui::SetNextControlName("code");
    code = Gui::TextField({10, 90, 200, 30}, code);
    if (Gui::Button({10, 130, 100, 30}, "Join")) ++joins;
    focused = Gui::FocusedControl();
  }
  std::string name, code, focused;
  int joins = 0;
};

namespace {

class GuiTest : public UiTest {
 protected:
  GuiTest() {
    world.SetGuiEnabled(true);
    box = world.CreateObject("Login")->AddComponent<LoginBox>();
  }
  // GUI rectangles have y down from the top of the 600-pixel screen.
  void ClickGui(float x, float y) { Click({x, 600 - y}); }
  LoginBox* box;
};

TEST_F(GuiTest, TextFieldTakesTypedCharactersOnceFocused) {
  In().InjectText("ignored");
  Step();
  EXPECT_EQ(box->name, "") << "no field has the keyboard yet";

  ClickGui(50, 65);
  EXPECT_EQ(box->focused, "name");
  In().InjectText("Ada");
  Step();
  In().InjectText(" L");
  In().InjectKey(Key::Backspace, true);
  Step();
  EXPECT_EQ(box->name, "Ada ") << "typed, then one character erased";
  In().InjectText("Lovelace");
  Step();
  EXPECT_EQ(box->name, "Ada Love") << "at most eight characters";
  EXPECT_EQ(box->code, "");

  // The keyboard moves to the field clicked; a click on nothing takes it away.
  ClickGui(50, 105);
  In().InjectText("42");
  Step();
  EXPECT_EQ(box->code, "42");
  ClickGui(600, 500);
  Step();
  EXPECT_EQ(box->focused, "");
  In().InjectText("x");
  Step();
  EXPECT_EQ(box->code, "42");

  // Focus can be given from code.
  Gui::FocusControl("code");
  Step();
  EXPECT_EQ(box->focused, "code");
}

TEST_F(GuiTest, ButtonClicksOnReleaseOverItself) {
  ClickGui(50, 145);
  EXPECT_EQ(box->joins, 1);
  // Pressed on it but released elsewhere: no click.
  MoveTo({50, 600 - 145});
  Press();
  MoveTo({400, 100});
  Release();
  EXPECT_EQ(box->joins, 1);
}

TEST_F(GuiTest, PassRecordsWhatItDraws) {
  Step();
  const UiDrawList& list = GuiContext::Get().DrawList();
  std::vector<const UiDrawCommand*> texts;
  for (auto& c : list.commands)
    if (c.kind == UiDrawCommand::Kind::Text) texts.push_back(&c);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0]->text, "Name");
  EXPECT_EQ(texts[0]->color, (Color{1, 1, 0, 1}));
  EXPECT_FLOAT_EQ(texts[0]->fontSize, 18);
  // The label's top-left corner is 10 pixels in from the screen's top-left.
  EXPECT_EQ(texts[0]->corners[3], Vec2(10, 590));
  EXPECT_EQ(list.AllText(), "NameJoin");
  // Each pass starts afresh.
  Step();
  EXPECT_EQ(GuiContext::Get().DrawList().AllText(), "NameJoin");
}

}  // namespace
}  // namespace kelto::testing
