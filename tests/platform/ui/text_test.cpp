/*
 * Checks text on its way from markup to drawing: ParseRichText splits a tagged string into runs of
 * one style, LayoutText places runs as lines in a rectangle, and the Text widget ends in draw
 * commands. Expected horizontal positions are built from widths measured with the same font
 * library, so they don't depend on particular glyph widths. Run positions are top-left corners
 * with y up.
 */
#include "platform/ui/fonts.h"
#include "platform/ui/rich_text.h"
#include "ui_fixture.h"

namespace kelto::testing {
namespace {

constexpr Color kWhite{1, 1, 1, 1};
// Written as n/255 to equal the parsed bytes exactly, since runs are compared without a tolerance.
// The named green is half intensity.
constexpr Color kGreen{0, 128.0f / 255, 0, 1};
constexpr Color kAmber{240.0f / 255, 194.0f / 255, 0, 1};

TEST(RichTextTest, TagsSplitTextIntoStyledRuns) {
  struct Case {
    const char* text;
    std::vector<StyledRun> runs;
  };
  const TextStyle base{kWhite, 14};
  // A closing tag counts only if it matches the innermost open one. In the crossed case the bold
  // closing tag meets an open italic, so it stays as text in bold italic; the italic then closes,
  // and no empty run is added.
  const Case cases[] = {
      {"plain", {{"plain", kWhite, 14}}},
      // The lobby's statistics format.
      {"<color=green>ONLINE :</color> 1,234", {{"ONLINE :", kGreen, 14}, {" 1,234", kWhite, 14}}},
      // The kill feed's amber kill type, with a quoted value.
      {"Ann <color='#F0C200FF'>Kill</color> Bob",
       {{"Ann ", kWhite, 14}, {"Kill", kAmber, 14}, {" Bob", kWhite, 14}}},
      {"<color=#ff000080>half</color>", {{"half", {1, 0, 0, 128.0f / 255}, 14}}},
      {"<b>bold <i>both</i></b> <size=20>big</size>",
       {{"bold ", kWhite, 14, true},
        {"both", kWhite, 14, true, true},
        {" ", kWhite, 14},
        {"big", kWhite, 20}}},
      {"<color=red>a<color=blue>b</color>c</color>",
       {{"a", {1, 0, 0, 1}, 14}, {"b", {0, 0, 1, 1}, 14}, {"c", {1, 0, 0, 1}, 14}}},
      // What is not a tag we know stays text.
      {"a < b and <color=nope>x</color>", {{"a < b and <color=nope>x</color>", kWhite, 14}}},
      {"</b>closing nothing", {{"</b>closing nothing", kWhite, 14}}},
      {"<b>crossed<i></b></i>", {{"crossed", kWhite, 14, true}, {"</b>", kWhite, 14, true, true}}},
      {"<size=0>zero</size>", {{"<size=0>zero</size>", kWhite, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRichText(c.text, base), c.runs);
  }
  // With rich text off every character shows.
  EXPECT_EQ(ParseRichText("<b>x</b>", base, false),
            (std::vector<StyledRun>{{"<b>x</b>", kWhite, 14}}));
}

TEST(TextLayoutTest, AlignmentPlacesLinesInTheRectangle) {
  const UiRect rect{0, 0, 300, 100};
  std::vector<StyledRun> runs{{"Hello", kWhite, 20}};
  float width = FontLibrary::Global().MeasureWidth("", false, 20, "Hello");
  ASSERT_GT(width, 20);
  struct Case {
    TextAnchor anchor;
    Vec2 topLeft;
  };
  // A line is as high as its font size, here 20. In the rectangle of height 100 its top is at 100
  // for upper, (100 + 20) / 2 = 60 for middle and 20 for lower.
  const Case cases[] = {
      {TextAnchor::UpperLeft, {0, 100}},
      {TextAnchor::UpperRight, {300 - width, 100}},
      {TextAnchor::MiddleCenter, {(300 - width) / 2, 60}},
      {TextAnchor::LowerCenter, {(300 - width) / 2, 20}},
  };
  for (const Case& c : cases) {
    TextLayoutOptions options;
    options.alignment = c.anchor;
    TextLayout layout = LayoutText(runs, rect, options);
    ASSERT_EQ(layout.runs.size(), 1u);
    EXPECT_NEAR(layout.runs[0].position.x, c.topLeft.x, 0.01f) << int(c.anchor);
    EXPECT_NEAR(layout.runs[0].position.y, c.topLeft.y, 0.01f) << int(c.anchor);
  }
}

TEST(TextLayoutTest, WrapsAtWordsTruncatesAndBreaksLongWords) {
  FontLibrary& fonts = FontLibrary::Global();
  float word = fonts.MeasureWidth("", false, 14, "alpha");
  float space = fonts.MeasureWidth("", false, 14, " ");
  // Room for two words per line, three lines high.
  const UiRect rect{0, 0, word * 2 + space + 1, 14 * 3};
  // Seven words at two per line need four lines. The extra unit in the rectangle's width leaves
  // room for rounding.
  std::vector<StyledRun> runs{{"alpha alpha alpha alpha alpha alpha alpha", kWhite, 14}};
  TextLayout wrapped = LayoutText(runs, rect, {});
  EXPECT_EQ(wrapped.lines, 3) << "the fourth line does not fit";
  ASSERT_FALSE(wrapped.runs.empty());
  EXPECT_EQ(wrapped.runs[0].text, "alpha alpha");
  EXPECT_EQ(wrapped.runs[1].text, "alpha alpha") << "no leading space after a wrap";
  for (auto& run : wrapped.runs) EXPECT_LE(run.width, rect.width);

  TextLayoutOptions overflow;
  overflow.truncate = false;
  EXPECT_EQ(LayoutText(runs, rect, overflow).lines, 4);
  // Truncation is still off here, so the one long line runs past the rectangle.
  overflow.wrap = false;
  EXPECT_EQ(LayoutText(runs, rect, overflow).lines, 1);

  // A word longer than the line breaks between characters; explicit breaks start lines.
  TextLayout narrow = LayoutText({{"abcdefghij\nk", kWhite, 14}}, {0, 0, word * 0.8f, 200}, {});
  // How many letters fit depends on the font, so only a minimum is checked: two lines for the long
  // word and one for the k.
  EXPECT_GE(narrow.lines, 3);
  std::string joined;
  for (auto& run : narrow.runs) joined += run.text;
  // The line break itself is in no run, and no letter is lost: even eleven lines take only 154 of
  // the 200 height.
  EXPECT_EQ(joined, "abcdefghijk");
}

class TextWidgetTest : public UiTest {};

TEST_F(TextWidgetTest, DrawsEachStyledRunInItsColour) {
  GameObject* label = Widget("Label", nullptr, {0, 0}, {400, 40});
  auto* text = label->AddComponent<Text>();
  text->Content = "<color=green>ROOM :</color> 3";
  text->FontSize = 20;
  text->Color = {1, 1, 1, 0.5f};
  UiDrawList list = BuildUiDrawList(world);
  auto commands = list.From(label);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]->text, "ROOM :");
  EXPECT_EQ(commands[0]->color, kGreen) << "a tag's colour replaces the text's";
  EXPECT_EQ(commands[1]->text, " 3");
  // The untagged run keeps the text's alpha of 0.5, while the tagged one took the tag's alpha of 1
  // along with its colour.
  EXPECT_EQ(commands[1]->color, (Color{1, 1, 1, 0.5f}));
  EXPECT_FLOAT_EQ(commands[0]->fontSize, 20);
  // Upper-left: the first run starts at the rectangle's top-left corner.
  EXPECT_EQ(commands[0]->corners[3], Vec2(200, 320));
  EXPECT_EQ(text->Plain(), "ROOM : 3");
}

}  // namespace
}  // namespace kelto::testing
