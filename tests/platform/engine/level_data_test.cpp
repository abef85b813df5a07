/*
 * Tests how JSON level data becomes objects in a world and how mistakes in it are reported. Two
 * routes are covered: templates and scenes added to a library in memory and then instantiated,
 * with problems read from the log, and files written to a temporary directory and given to the
 * validator, with problems read from a list. One component with many kinds of field serves both,
 * and it must be registered before data that names it is read. Expected messages carry the file
 * and the JSON path of the fault, so the tests pin that format too.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine_fixture.h"
#include "platform/engine/log.h"

namespace kelto {
// Lives in kelto, not in the unnamed namespace below, next to the EnumNames specialization that
// has to be in the namespace of its primary template.
enum class Stance : int { Stand = 0, Crouch = 1, Prone = 2 };
// Lists the names that level data may use for the enum. It has to be visible before Sampler
// describes its Pose field, and a name or number outside the list is reported as an error, as the
// Pose cases further down expect.
template <>
struct EnumNames<Stance> {
  static constexpr std::pair<std::string_view, Stance> values[] = {
      {"Stand", Stance::Stand}, {"Crouch", Stance::Crouch}, {"Prone", Stance::Prone}};
};
}  // namespace kelto

namespace kelto::testing {
namespace {

// A plain record, not a component, used both as an element of a component's list and as the entry
// type of a preset file. A key left out keeps the default, so an entry without Count has 1.
struct SpawnEntry {
  std::string Template;
  int Count = 1;
  static void Describe(RecordBuilder<SpawnEntry>& r) {
    r.Field("Template", &SpawnEntry::Template).Field("Count", &SpawnEntry::Count);
  }
};

// One field of every kind level data can set.
class Sampler : public Component {
  KELTO_COMPONENT(Sampler, Component)
 public:
  // The strings are the keys looked up under "fields" in JSON, and they also appear in error
  // paths. A member that is not listed here cannot be set from level data and is reported as
  // unknown.
  static void Describe(TypeBuilder<Sampler>& type) {
    type.Field("Flag", &Sampler::Flag)
        .Field("Count", &Sampler::Count)
        .Field("Hp", &Sampler::Hp)
        .Field("Speed", &Sampler::Speed)
        .Field("Label", &Sampler::Label)
        .Field("Offset", &Sampler::Offset)
        .Field("Size", &Sampler::Size)
        .Field("Turn", &Sampler::Turn)
        .Field("Tint", &Sampler::Tint)
        .Field("Pose", &Sampler::Pose)
        .Field("Numbers", &Sampler::Numbers)
        .Field("Slope", &Sampler::Slope)
        .Field("Spawn", &Sampler::Spawn)
        .Field("Mesh", &Sampler::Mesh)
        .Field("Target", &Sampler::Target)
        .Field("Listener", &Sampler::Listener)
        .Field("Entries", &Sampler::Entries);
  }
  bool Flag = false;
  int Count = 0;
  // The narrow type sets the range that level data is checked against: 250 is accepted, while 256
  // and -1 are refused and not wrapped.
  uint8_t Hp = 100;
  float Speed = 1;
  std::string Label;
  Vec3 Offset{0, 0.1f, 0};
  Vec2 Size{};
  Quat Turn = QuatIdentity;
  Color Tint;
  Stance Pose = Stance::Stand;
  std::vector<int> Numbers;
  AnimationCurve Slope;
  TemplateRef Spawn;
  MeshRef Mesh;
  Handle<GameObject> Target;
  Handle<Recorder> Listener;
  std::vector<SpawnEntry> Entries;
};

TEST_F(WorldTest, TemplateFieldsReferencesAndOverridesApply) {
  (void)Sampler::StaticType();
  // Sets each Sampler field to something other than its default, so a field that is skipped shows
  // up in the checks below. "Lid" names a child that comes later in the same text, so references
  // can be resolved only once the children exist.
  library->AddTemplate("Crate", Json(R"({
    "name": "Crate", "tag": "Player", "layer": "Water",
    "components": [{"type": "Sampler", "fields": {
      "Flag": true, "Count": -3, "Hp": 250, "Speed": 2.5, "Label": "box",
      "Offset": [1, 2, 3], "Size": [4, 5], "Turn": [0, 90, 0], "Tint": "#ff000080",
      "Pose": "Crouch", "Numbers": [1, 2, 3], "Slope": [[0, 1], [90, 0]],
      "Spawn": "Crate", "Mesh": "box", "Target": "Lid", "Listener": "Lid",
      "Entries": [{"Template": "Crate", "Count": 2}]}}],
    "children": [{"name": "Lid", "components": [{"type": "Recorder"}]}]})"));
  // Red's override points at "Blue/Lid", although Blue comes after Red in the list. Scene
  // references therefore have to wait until all objects are created. Blue is inactive, which must
  // not keep it from being found.
  library->AddScene("yard", Json(R"({"objects": [
    {"template": "Crate", "name": "Red", "position": [5, 0, 0],
     "overrides": [{"component": "Sampler", "fields": {"Count": 9}},
                   {"path": "Lid", "component": "Recorder", "fields": {"peer": "Blue/Lid"}}]},
    {"template": "Crate", "name": "Blue", "active": false}]})"));
  // Starts capturing before the load, so a warning raised at any point of it fails the test.
  LogCapture log;
  ASSERT_TRUE(world.Scenes().LoadSceneNow("yard"));
  // The streamed text is evaluated only when the expectation fails, so indexing the first message
  // never touches an empty list.
  EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0].text;

  GameObject* red = world.Find("Red");
  ASSERT_NE(red, nullptr);
  auto* s = red->GetComponent<Sampler>();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Flag);
  EXPECT_EQ(s->Count, 9) << "the scene's override wins";
  EXPECT_EQ(s->Hp, 250);
  EXPECT_FLOAT_EQ(s->Speed, 2.5f);
  EXPECT_EQ(s->Label, "box");
  EXPECT_EQ(s->Offset, Vec3(1, 2, 3));
  EXPECT_EQ(s->Size, Vec2(4, 5));
  // The three numbers are angles in degrees: a turn of 90 about y takes forward to +x.
  EXPECT_NEAR((s->Turn * Vector3::Forward).x, 1, 1e-5);
  // The last two hex digits are alpha: 80 is 128, so 128 / 255.
  EXPECT_NEAR(s->Tint.a, 128 / 255.0f, 1e-5);
  EXPECT_EQ(s->Pose, Stance::Crouch);
  EXPECT_EQ(s->Numbers, (std::vector<int>{1, 2, 3}));
  // Keys are time and value pairs. Halfway between (0, 1) and (90, 0) the curve gives 0.5.
  EXPECT_NEAR(s->Slope.Evaluate(45), 0.5f, 1e-5);
  EXPECT_EQ(s->Spawn.name, "Crate");
  EXPECT_EQ(s->Mesh.name, "box");
  EXPECT_EQ(s->Target.Get(), red->Find("Lid"));
  EXPECT_EQ(s->Listener.Get(), red->Find("Lid")->GetComponent<Recorder>());
  ASSERT_EQ(s->Entries.size(), 1u);
  EXPECT_EQ(s->Entries[0].Count, 2);
  EXPECT_EQ(red->tag, "Player");
  // The layer was given by name, "Water", and is stored as its index.
  EXPECT_EQ(red->layer, 4);
  EXPECT_EQ(red->Position(), Vec3(5, 0, 0));
  EXPECT_EQ(red->Find("Lid")->GetComponent<Recorder>()->peer.Get(), world.Find("Blue/Lid"));
  EXPECT_FALSE(world.Find("Blue")->ActiveSelf());

  // Each instance gets references into its own copy.
  GameObject* copy = world.Instantiate("Crate", {0, 0, 7});
  // Instantiated outside any scene, so the reference to "Lid" has to be resolved for this call
  // alone and must not lead to Red's or Blue's child.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponent<Sampler>()->Target.Get(), copy->Find("Lid"));
  EXPECT_EQ(copy->Position(), Vec3(0, 0, 7));
}

// Builds both the nested JSON and the long paths expected in messages, so the two can be given
// matching counts.
std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An object with `levels` levels of single children below it.
std::string Tower(int levels) {
  return Repeat(R"({"children": [)", levels) + "{}" + Repeat("]}", levels);
}

// Follows the first child at each step, which measures the whole depth only for single-child
// chains such as those built here. The root itself is not counted.
int LevelsBelow(const GameObject& o) {
  int levels = 0;
  for (const GameObject* at = &o; !at->Children().empty(); at = at->Children()[0]) ++levels;
  return levels;
}

TEST(JsonNesting, StopsJustBeyondTheBound) {
  Value value;
  std::string error;
  EXPECT_TRUE(ParseJson(Repeat("[", kMaxJsonDepth) + Repeat("]", kMaxJsonDepth), value, error))
      << error;
  // One array more than allowed. The outermost is at depth 1 with an empty path, so the refused
  // one, at depth 257, lies 256 steps of "/0" down.
  EXPECT_FALSE(
      ParseJson(Repeat("[", kMaxJsonDepth + 1) + Repeat("]", kMaxJsonDepth + 1), value, error));
  EXPECT_EQ(error, Repeat("/0", kMaxJsonDepth) + ": nested more than 256 arrays and objects deep");
  // The earlier parse left an array in value, so this also shows that a failure clears the old
  // content.
  EXPECT_TRUE(value.IsNull()) << "nothing of a refused document is kept";
}

// Document depth and object depth have separate bounds. The excess is cut off and logged while the
// part that fits is still created, so Instantiate returns an object in both halves of the test.
TEST_F(WorldTest, ObjectsNestedBeyondTheBoundAreRefusedInOneFileAndThroughTemplates) {
  // 100 levels fit in a document, but not in an object tree.
  library->AddTemplate("Tower", Json(Tower(100)));
  LogCapture log;
  GameObject* tower = world.Instantiate("Tower");
  ASSERT_NE(tower, nullptr);
  // The root is level 1 and counts towards the bound of 64, which leaves 63 below it.
  EXPECT_EQ(LevelsBelow(*tower), kMaxObjectDepth - 1) << "a root and 63 levels below it";
  // One message covers the whole cut: the objects below the refused one are not reported
  // separately.
  ASSERT_EQ(log.Messages().size(), 1u);
  // With the root at level 1, the object that would be level 65 is 64 "/children/0" steps down.
  EXPECT_NE(log.Messages()[0].text.find(Cat("templates/Tower.json:", Repeat("/children/0", 64),
                                            ": objects nested more than 64 levels deep")),
            std::string::npos)
      << log.Messages()[0].text;

  // A chain of templates, each placing the next one as its child, counts as one tree.
  for (int i = 0; i < 70; ++i)
    library->AddTemplate(Cat("Link", i),
                         Json(Cat(R"({"children": [{"template": "Link)", i + 1, R"("}]})")));
  // Ends the chain, since Link69 names it; without it a missing template would be a second
  // possible complaint.
  library->AddTemplate("Link70", Json("{}"));
  // Drops the message from the first half, so what is found below comes from the chain.
  log.Clear();
  // Link0 is level 1 and Link63 is level 64, so Link63's child is the first one refused. The path
  // starts afresh in each template's file, which is why it has just one step and does not repeat
  // the chain.
  GameObject* chain = world.Instantiate("Link0");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(LevelsBelow(*chain), kMaxObjectDepth - 1);
  EXPECT_TRUE(
      log.Contains("templates/Link63.json:/children/0: objects nested more than 64 levels deep"));
}

TEST_F(WorldTest, InstantiatingAMissingTemplateLogsAndReturnsNull) {
  LogCapture log;
  EXPECT_EQ(world.Instantiate("Nothing"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"Nothing\""));
}

// Every wrong value of a field is reported with its JSON path.
struct BadField {
  const char* field;
  const char* json;
  const char* at;  // where below "fields/" the error is reported
  const char* expected;
};

class FieldErrors : public WorldTest, public ::testing::WithParamInterface<BadField> {};

TEST_P(FieldErrors, AreReportedWithTheirPath) {
  const BadField& bad = GetParam();
  (void)Sampler::StaticType();
  library->AddTemplate("Target", Json("{}"));
  // For the Hp case the text becomes {"components": [{"type": "Sampler", "fields": {"Hp": 256}}]}.
  library->AddTemplate("Thing", Json(Cat(R"({"components": [{"type": "Sampler", "fields": {")",
                                         bad.field, "\": ", bad.json, "}}]}")));
  LogCapture log;
  // The result is ignored, since only the report is under test.
  world.Instantiate("Thing");
  std::string path = Cat("templates/Thing.json:/components/0/fields/", bad.at, ": ");
  ASSERT_FALSE(log.Messages().empty());
  // Checks the first message, so nothing else may be logged ahead of the field's error.
  const std::string& text = log.Messages()[0].text;
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_NE(text.find(bad.expected), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, FieldErrors,
    ::testing::Values(BadField{"Flag", "1", "Flag", "expected a bool"},
                      BadField{"Count", "1.5", "Count", "expected an integer"},
                      BadField{"Hp", "256", "Hp", "out of range (0..255)"},
                      BadField{"Speed", "\"fast\"", "Speed", "expected a number"},
                      BadField{"Offset", "[1, 2]", "Offset", "expected an array of 3 numbers"},
                      BadField{"Tint", "\"red\"", "Tint", "expected a colour"},
                      BadField{"Pose", "\"Sitting\"", "Pose", "unknown value \"Sitting\""},
                      BadField{"Pose", "7", "Pose", "no value 7"},
                      BadField{"Numbers", "[1, \"2\"]", "Numbers/1", "expected an integer"},
                      BadField{"Slope", "[[0]]", "Slope/0", "expected a key"},
                      BadField{"Target", "\"Nowhere\"", "Target", "no object \"Nowhere\""},
                      BadField{"Entries", "[{\"Templat\": \"x\"}]", "Entries/0/Templat",
                               "unknown field"},
                      BadField{"HPmx", "1", "HPmx", "unknown field \"HPmx\" of component Sampler"}),
    [](const ::testing::TestParamInfo<BadField>& info) {
      // GoogleTest needs distinct test names. Pose occurs twice, so the index is added, giving
      // Pose6 and Pose7.
      return Cat(info.param.field, info.index);
    });

class ContentDirectory : public ::testing::Test {
 protected:
  ContentDirectory() {
    // ctest runs every case in a process of its own, in parallel: the process id keeps their
    // directories apart (an object's address can repeat across processes).
    root = std::filesystem::temp_directory_path() /
           Cat("kelto-content-", getpid(), "-", reinterpret_cast<uintptr_t>(this));
    // Opening a file for writing does not create its parent directories, so they have to exist
    // before Write is called.
    std::filesystem::create_directories(root / "templates");
    std::filesystem::create_directories(root / "scenes");
    std::filesystem::create_directories(root / "presets");
    // Preset files name their record type in text, so it has to be in the registry before one is
    // validated.
    RecordRegistry::Global().Add<SpawnEntry>("SpawnEntry");
    (void)Sampler::StaticType();
    (void)Recorder::StaticType();
  }
  ~ContentDirectory() override { std::filesystem::remove_all(root); }
  void Write(const std::string& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(root / file) << text;
  }
  std::filesystem::path root;
};

TEST_F(ContentDirectory, ValidatorReportsEachProblemWithFileAndPath) {
  // Declares the tag that Good.json uses, and names a boot scene that is written below, so neither
  // causes an error of its own.
  Write("project.json", R"({"tags": ["Item"], "bootScene": "menu"})");
  Write("templates/Good.json", R"({"tag": "Item", "components": [{"type": "Sampler",
        "fields": {"Mesh": "sphere", "Spawn": "Good"}}]})");
  Write("templates/Typo.json", R"({"components": [{"type": "Sampler", "fields": {"HPmx": 3}}]})");
  // Holds two faults, and both are expected below, so checking must go on after the first.
  Write("templates/Unknown.json", R"({"components": [{"type": "Samplr"}], "colour": 1})");
  Write("templates/Broken.json", "{\"name\": ");
  Write("scenes/menu.json", R"({"objects": [{"template": "Good"}, {"template": "Gone"},
        {"template": "Good", "overrides": [{"path": "Nope", "component": "Sampler"}]}]})");
  Write("catalogue.json", R"({"prefix": "KT", "items": ["Good", "Missing"]})");
  Write("presets/spawns.json", R"({"type": "SpawnEntry", "entries": [{"Count": "two"}]})");

  auto errors = ValidateContent(root);
  // Matches whole lines, so a change in wording or path fails even if the fault is still detected.
  auto has = [&](const std::string& line) {
    return std::find(errors.begin(), errors.end(), line) != errors.end();
  };
  EXPECT_TRUE(
      has("templates/Typo.json:/components/0/fields/HPmx: unknown field \"HPmx\" of "
          "component Sampler"));
  EXPECT_TRUE(has("templates/Unknown.json:/components/0/type: unknown component \"Samplr\""));
  EXPECT_TRUE(has("templates/Unknown.json:/colour: unknown key \"colour\" of an object"));
  EXPECT_TRUE(has("scenes/menu.json:/objects/1/template: missing template \"Gone\""));
  EXPECT_TRUE(
      has("scenes/menu.json:/objects/2/overrides/0/path: the template has no object "
          "\"Nope\""));
  EXPECT_TRUE(has("catalogue.json:/items/1: missing template \"Missing\""));
  EXPECT_TRUE(has("presets/spawns.json:/entries/0/Count: expected an integer, found a string"));
  bool brokenReported = false;
  // Finding the text at position 0 means the line starts with it. Only the file and line number
  // are fixed; the rest of the parser's message is left open.
  for (auto& e : errors) brokenReported |= e.rfind("templates/Broken.json: line 1", 0) == 0;
  EXPECT_TRUE(brokenReported);
  // The valid template must draw no complaint, even though faulty files refer to it.
  for (auto& e : errors) EXPECT_EQ(e.find("Good.json"), std::string::npos) << e;
}

TEST_F(ContentDirectory, DocumentsNestedTooDeepAreRefusedWithFileAndPath) {
  // Deep enough to overflow the stack of any recursive reader.
  Write("templates/Deep.json", Tower(25000));
  // The Numbers array is itself at depth 7: root, objects, object, components, component, fields,
  // Numbers. Another 250 steps reach depth 257, the first beyond the bound, which is where the 250
  // in the expected path comes from.
  Write("scenes/deep.json", R"({"objects": [{"components": [{"type": "Sampler", "fields": {
        "Numbers": )" + Repeat("[", 25000) +
                                Repeat("]", 25000) + "}}]}]}");
  Write("scenes/uses.json", R"({"objects": [{"template": "Deep"}]})");

  auto errors = ValidateContent(root);
  auto has = [&](const std::string& line) {
    return std::find(errors.begin(), errors.end(), line) != errors.end();
  };
  std::string tooDeep = ": nested more than 256 arrays and objects deep";
  // In a tower, objects are at odd depths: the one k steps down is at 2k + 1. Depth 257 is thus
  // reached at k = 128.
  EXPECT_TRUE(has("templates/Deep.json:" + Repeat("/children/0", 128) + tooDeep));
  EXPECT_TRUE(
      has("scenes/deep.json:/objects/0/components/0/fields/Numbers" + Repeat("/0", 250) + tooDeep));
  // A refused file does not count as a template, so using it is the same error as naming one that
  // does not exist.
  EXPECT_TRUE(has("scenes/uses.json:/objects/0/template: missing template \"Deep\""));

  // The game leaves the file out too, and the scene that uses it loads without it.
  std::vector<std::string> loadErrors;
  World game(ContentLibrary::Load(root, loadErrors));
  // One error for each of the two deep files. The broken reference in uses.json is not among them;
  // it turns up in the log when that scene is loaded.
  EXPECT_EQ(loadErrors.size(), 2u);
  LogCapture log;
  EXPECT_TRUE(game.Scenes().LoadSceneNow("uses"));
  EXPECT_TRUE(log.Contains("missing template \"Deep\""));
}

// Values of the right type that are not allowed say what is; wrong types stay wrong types.
struct RangeCase {
  const char* file;
  const char* json;
  const char* expected;  // the whole validation line
};

class RangeMessages : public ContentDirectory, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeMessages, NameTheAllowedRange) {
  Write(GetParam().file, GetParam().json);
  auto errors = ValidateContent(root);
  // Exactly one line is allowed, so a bad value must not cause follow-up errors, and the absence
  // of other content files must not be an error either. The condition avoids indexing an empty
  // list when no error was found.
  ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "no error" : errors[0]);
  EXPECT_EQ(errors[0], GetParam().expected);
}

// Numbers are printed in short form, so 1e-9 appears as 1e-09 and 3e9 as 3e+09. The value 3e9 is
// whole but above 2147483647, so it is a range error for Count, whereas "full" for Hp is a type
// error.
INSTANTIATE_TEST_SUITE_P(
    Engine, RangeMessages,
    ::testing::Values(
        RangeCase{"project.json", R"({"fixedDeltaTime": 1e-9})",
                  "project.json:/fixedDeltaTime: value 1e-09 is out of range (0.001..0.1) seconds"},
        RangeCase{"project.json", R"({"fixedDeltaTime": 0})",
                  "project.json:/fixedDeltaTime: value 0 is out of range (0.001..0.1) seconds"},
        RangeCase{"project.json", R"({"fixedDeltaTime": -0.02})",
                  "project.json:/fixedDeltaTime: value -0.02 is out of range (0.001..0.1) seconds"},
        RangeCase{"project.json", R"({"fixedDeltaTime": 0.5})",
                  "project.json:/fixedDeltaTime: value 0.5 is out of range (0.001..0.1) seconds"},
        RangeCase{"project.json", R"({"fixedDeltaTime": "fast"})",
                  "project.json:/fixedDeltaTime: has the wrong type"},
        RangeCase{"templates/T.json", R"({"layer": 32})",
                  "templates/T.json:/layer: value 32 is out of range (0..31)"},
        RangeCase{"templates/T.json", R"({"layer": -1})",
                  "templates/T.json:/layer: value -1 is out of range (0..31)"},
        RangeCase{"templates/T.json", R"({"layer": true})",
                  "templates/T.json:/layer: expected an integer, found a bool"},
        RangeCase{"templates/T.json",
                  R"({"components": [{"type": "Sampler", "fields": {"Hp": -1}}]})",
                  "templates/T.json:/components/0/fields/Hp: value -1 is out of range (0..255)"},
        RangeCase{"templates/T.json",
                  R"({"components": [{"type": "Sampler", "fields": {"Count": 3e9}}]})",
                  "templates/T.json:/components/0/fields/Count: value 3e+09 is out of range "
                  "(-2147483648..2147483647)"},
        RangeCase{"templates/T.json",
                  R"({"components": [{"type": "Sampler", "fields": {"Hp": "full"}}]})",
                  "templates/T.json:/components/0/fields/Hp: expected an integer, found a "
                  "string"}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return Cat("Case", info.index); });

TEST_F(ContentDirectory, ACorrectTreePasses) {
  // Gives layer 8 the name that the template uses, so templates have to be checked against the
  // project's own layers. Sampler has no "fields" at all, which is allowed and leaves its
  // defaults.
  Write("project.json", R"({"bootScene": "menu", "layers": {"8": "Character"}})");
  Write("templates/Good.json", R"({"layer": "Character", "components": [{"type": "Sampler"}]})");
  Write("scenes/menu.json", R"({"objects": [{"template": "Good"}]})");
  EXPECT_TRUE(ValidateContent(root).empty());
}

}  // namespace
}  // namespace kelto::testing
