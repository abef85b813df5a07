/*
 * Checks how animation content is loaded and validated: faulty clips and controllers are refused
 * with a message that gives the source and the JSON path, and nothing is registered for them. The
 * table tests hand JSON straight to a fresh library, while the directory tests write a small
 * content tree to a temporary folder and load it. The last test damages shipped files at random
 * and plays what is still accepted. Clips have to be known before a controller that uses them, and
 * the tests keep to that order.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "animation_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

// The fragment may sit anywhere in a line, so an expected message can leave out its start or its
// end.
bool HasLine(const std::vector<std::string>& lines, std::string_view fragment) {
  for (auto& line : lines)
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

// Gives failure output the complete list of messages, since a missing fragment alone does not show
// what was reported instead.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& line : lines) out += line + "\n";
  return out;
}

TEST(AnimationLibrary, BadClipsAreRefusedWithFileAndPath) {
  struct Case {
    const char* json;
    const char* error;
  };
  // An expected error is the source name, a colon, the path inside the JSON and the message. Paths
  // count from 0, so position/1 in the time-order case is the second key, at 0.2, which follows
  // one at 0.5.
  const Case cases[] = {
      {R"([1])", "c: expected an object of fields"},
      {R"({"duration": 1, "tracks": [{"path": "A", "rotaton": []}]})",
       "c:/tracks/0/rotaton: unknown field \"rotaton\""},
      {R"({"duration": 1, "tracks": [{"path": "A", "position": [[0.5, [0, 0, 0]], [0.2, [0, 1, 0]]]}]})",
       "c:/tracks/0/position/1: keys must be in time order"},
      {R"({"duration": 1, "tracks": [{"path": "A", "position": [[2, [0, 0, 0]]]}]})",
       "c:/tracks/0/position/0: key time 2 is outside the clip"},
      {R"({"duration": 1, "tracks": [{"path": "A", "position": [[0, [0, 0]]]}]})",
       "c:/tracks/0/position/0/1: "},
      {R"({"duration": 1, "tracks": [{"path": "A", "position": [[0, [0, 0, 0]]]}, {"path": "A", "position": [[0, [0, 0, 0]]]}]})",
       "c:/tracks/1/position: \"A\" has a second position track"},
      {R"({"duration": 1, "tracks": [{"path": "A"}]})", "c:/tracks/0: a track needs"},
      {R"({"tracks": [{"path": "A", "rotation": [[0, [0, 0, 0]]]}]})", "c: give a \"duration\""},
      {R"({"duration": 0})", "c:/duration: a clip lasts at least"},
      {R"({"duration": 1, "events": [{"time": 0.5}]})", "c:/events/0/function: an event needs"},
      {R"({"duration": 1, "events": [{"time": 3, "function": "F"}]})",
       "c:/events/0/time: event time 3 is outside"},
      {R"({"duration": 1, "events": [{"time": 0, "function": "F", "int": 1, "string": "x"}]})",
       "c:/events/0: an event carries at most one"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.json);
    // A new library for each case, so one case cannot leave a clip behind that the lookup below
    // would find.
    AnimationLibrary library;
    std::vector<std::string> errors;
    // The first "c" is the clip's name in the library, and the later one is the source named at
    // the front of each message.
    EXPECT_FALSE(library.AddClip("c", Json(c.json), "c", errors));
    EXPECT_TRUE(HasLine(errors, c.error)) << Joined(errors);
    EXPECT_FALSE(library.Clip("c"));
  }
}

TEST(AnimationLibrary, BadControllersAreRefusedWithFileAndPath) {
  // Wraps the transitions in a controller that is otherwise valid, with a parameter of each type
  // needed and a second state to go to. The fault a case reports can then come from the transition
  // alone.
  auto state = [](const char* transitions) {
    return Cat(R"({"parameters": [{"name": "F", "type": "float"}, {"name": "I", "type": "int"},
                                   {"name": "T", "type": "trigger"}],
                  "layers": [{"states": [{"name": "A", "clip": "pose", "transitions": [)",
               transitions, R"(]}, {"name": "B", "clip": "pose"}]}]})");
  };
  struct Case {
    // An owned string, because some cases are built at run time by the helper above and a plain
    // pointer would outlive its text.
    std::string json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"layers": []})", "k: a controller needs at least one layer"},
      {R"({"layers": [{"states": [{"name": "A", "clip": "nope"}]}]})",
       "k:/layers/0/states/0/clip: unknown clip \"nope\""},
      {R"({"layers": [{"states": [{"name": "A"}]}]})",
       "k:/layers/0/states/0: a state plays either a \"clip\" or a \"blend\""},
      {R"({"layers": [{"defaultState": "Z", "states": [{"name": "A", "clip": "pose"}]}]})",
       "k:/layers/0/defaultState: unknown state \"Z\""},
      {R"({"layers": [{"states": [{"name": "A", "clip": "pose"}, {"name": "A", "clip": "pose"}]}]})",
       "k:/layers/0/states/1/name: a second state named \"A\""},
      {R"({"parameters": [{"name": "P", "type": "double"}], "layers": [{"states": [{"name": "A", "clip": "pose"}]}]})",
       "k:/parameters/0/type: unknown value \"double\""},
      {R"({"parameters": [{"name": "P", "type": "int", "default": 1.5}], "layers": [{"states": [{"name": "A", "clip": "pose"}]}]})",
       "k:/parameters/0/default: the default of an int is a whole number"},
      {R"({"parameters": [{"name": "P"}, {"name": "P"}], "layers": [{"states": [{"name": "A", "clip": "pose"}]}]})",
       "k:/parameters/1/name: a second parameter named \"P\""},
      {R"({"parameters": [{"name": "I", "type": "int"}], "layers": [{"states": [{"name": "A",
          "blend": {"parameter": "I", "motions": [{"clip": "pose"}]}}]}]})",
       "k:/layers/0/states/0/blend/parameter: a blend follows a float parameter"},
      {state(R"({"to": "Q", "exitTime": 1})"),
       "k:/layers/0/states/0/transitions/0/to: unknown state \"Q\""},
      {state(R"({"to": "B"})"),
       "k:/layers/0/states/0/transitions/0: a transition without an exit time needs"},
      {state(R"({"to": "B", "conditions": [{"parameter": "G"}]})"),
       "transitions/0/conditions/0/parameter: unknown parameter \"G\""},
      {state(R"({"to": "B", "conditions": [{"parameter": "F", "mode": "equals", "value": 1}]})"),
       "conditions/0/mode: a float cannot be tested with \"equals\""},
      {state(R"({"to": "B", "conditions": [{"parameter": "I", "mode": "greater"}]})"),
       "conditions/0/value: a condition on the int \"I\" needs a number \"value\""},
      {state(R"({"to": "B", "conditions": [{"parameter": "T", "mode": "less", "value": 1}]})"),
       "conditions/0/mode: a trigger condition has no mode"},
      {state(R"({"to": "B", "duration": -1, "exitTime": 1})"),
       "transitions/0/duration: a cross-fade lasts 0 seconds or more"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.json);
    AnimationLibrary library;
    std::vector<std::string> errors;
    // The cases refer to this clip, so it must load first; otherwise each would also report an
    // unknown clip. It also shows that a duration alone makes a valid clip.
    ASSERT_TRUE(library.AddClip("pose", Json(R"({"duration": 1})"), "pose", errors));
    EXPECT_FALSE(library.AddController("k", Json(c.json), "k", errors));
    EXPECT_TRUE(HasLine(errors, c.error)) << Joined(errors);
    // A controller with one bad part is dropped as a whole, so an animator never gets one that is
    // half built.
    EXPECT_FALSE(library.Controller("k"));
  }
}

class ContentDirectory : public ::testing::Test {
 protected:
  // The test's name is part of the folder name, so the tests of this fixture do not share a
  // folder. Removing it first clears what an interrupted run may have left.
  ContentDirectory()
      : root(std::filesystem::temp_directory_path() /
             Cat("kelto_animation_", ::testing::UnitTest::GetInstance()->random_seed(), "_",
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(root);
  }
  ~ContentDirectory() override { std::filesystem::remove_all(root); }
  // An output stream does not create folders, so the parents are made first. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before anything
  // loads it. The path must be relative: joining an absolute one would discard the root.
  void Write(const std::string& relative, std::string_view text) {
    auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::filesystem::path root;
};

TEST_F(ContentDirectory, ABrokenFileIsReportedAndTheRestStillLoads) {
  Write("animations/clips/good.json", R"({"duration": 1})");
  // The text is cut short on its second line, so parsing fails before the clip's fields are looked
  // at.
  Write("animations/clips/broken.json", "{\"duration\": 1,\n  oops}");
  // Same file name in a subfolder. Clips are known by file name without the folder, so this one
  // clashes with the first.
  Write("animations/clips/sub/good.json", R"({"duration": 2})");
  Write("animations/controllers/c.json",
        R"({"layers": [{"states": [{"name": "A", "clip": "good"}]}]})");
  // This file is valid in itself but depends on the clip that fails, which shows that the failure
  // is carried on to its users.
  Write("animations/controllers/needs_broken.json",
        R"({"layers": [{"states": [{"name": "A", "clip": "broken"}]}]})");
  AnimationLibrary library;
  std::vector<std::string> errors;
  library.LoadDirectory(root / "animations", "animations", errors);
  EXPECT_TRUE(HasLine(errors, "animations/clips/broken.json: ")) << Joined(errors);
  EXPECT_TRUE(
      HasLine(errors, "animations/clips/sub/good.json: a file named \"good\" exists twice"));
  EXPECT_TRUE(HasLine(errors,
                      "animations/controllers/needs_broken.json:/layers/0/states/0/clip: "
                      "unknown clip \"broken\""));
  // One message for each of the three faulty files, with no follow-up errors from the two that are
  // fine.
  EXPECT_EQ(errors.size(), 3u) << Joined(errors);
  ASSERT_TRUE(library.Controller("c"));
  // The clip from the top folder is kept: a duration of 2 would mean that the duplicate had
  // replaced it.
  EXPECT_FLOAT_EQ(library.Clip("good")->duration, 1);
}

TEST_F(ContentDirectory, ValidatorReportsAnimatorsNamingMissingControllers) {
  Write("animations/clips/pose.json", R"({"duration": 1})");
  Write("animations/controllers/ok.json",
        R"({"layers": [{"states": [{"name": "A", "clip": "pose"}]}]})");
  // One component names a controller that exists and one does not, so the check has to tell them
  // apart by index.
  Write("templates/Guard.json", R"({"components": [
      {"type": "Animator", "fields": {"controller": "ok"}},
      {"type": "Animator", "fields": {"controller": "gone"}}]})");
  // The override replaces a valid name with a missing one, so checking templates alone would not
  // find it.
  Write("scenes/yard.json", R"({"objects": [{"template": "Guard", "overrides": [
      {"path": ".", "component": "Animator", "fields": {"controller": "missing"}}]}]})");
  std::vector<std::string> loadErrors, errors;
  auto content = ContentLibrary::Load(root, loadErrors);
  // Loading does not look up controller names. The separate check below does, and it needs content
  // that loaded without errors.
  ASSERT_TRUE(loadErrors.empty()) << Joined(loadErrors);
  CheckAnimationContent(*content, errors);
  EXPECT_EQ(errors.size(), 2u) << Joined(errors);
  EXPECT_TRUE(HasLine(errors,
                      "templates/Guard.json:/components/1/fields/controller: unknown "
                      "animator controller \"gone\""));
  EXPECT_TRUE(HasLine(errors,
                      "scenes/yard.json:/objects/0/overrides/0/fields/controller: "
                      "unknown animator controller \"missing\""));
}

// A file that cannot be opened gives an empty string, so callers that need the text must test for
// that.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Shipped files with a few bytes changed: each is refused with at least one message or
// accepted, and an accepted controller runs on an animator without fault. Bounded: a fixed
// number of mutations from a fixed seed.
TEST_F(AnimationTest, MutatedFilesAreRefusedOrRunSafely) {
  auto directory = ContentLibrary::DefaultDirectory() / "animations";
  std::vector<std::string> errors;
  AnimationLibrary shipped;
  shipped.LoadDirectory(directory, "animations", errors);
  ASSERT_TRUE(errors.empty()) << Joined(errors);
  const std::string controllerText = ReadText(directory / "controllers/human.json");
  const std::string clipText = ReadText(directory / "clips/human_reload.json");
  // An empty text would also break the mutation below, which takes a random position modulo the
  // text's size.
  ASSERT_FALSE(controllerText.empty());
  ASSERT_FALSE(clipText.empty());
  // The world's library gets the same shipped files, so clip names inside a mutated controller
  // still resolve.
  WorldAnimations(world).LoadDirectory(directory, "animations", errors);

  LogCapture quiet;  // the wrong-type parameter writes below warn, as they should
  // The generator's sequence is fixed by the C++ standard, and plain remainders are used instead
  // of the library's distributions, which may differ between platforms. A failing mutation can
  // thus be repeated.
  std::mt19937 random(12);
  // Characters that JSON itself uses, so that a fair share of the changed texts still parse and
  // get past the first check.
  const std::string alphabet = "0123456789-.e,:[]{}\"truefalsnul ";
  // Takes the text by value and returns the changed copy, so the originals serve each round
  // unchanged.
  auto mutate = [&](std::string text) {
    int changes = 1 + int(random() % 4);
    for (int i = 0; i < changes; ++i) {
      std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        // Removes one to three characters; erase stops at the end of the text if fewer are left.
        case 1: text.erase(at, 1 + random() % 3); break;
        default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
      // Keeps the text non-empty for the next change, as a remainder by a size of zero is
      // undefined.
      if (text.empty()) text = "{}";
    }
    return text;
  };
  int accepted = 0;
  for (int i = 0; i < 400; ++i) {
    // Even rounds change the controller and odd rounds the clip, 200 of each.
    bool clip = i % 2 == 1;
    std::string text = mutate(clip ? clipText : controllerText);
    Value root;
    std::string error;
    if (!ParseJson(text, root, error)) {
      // Text that does not parse counts as refused, but it must say why.
      EXPECT_FALSE(error.empty());
      continue;
    }
    std::vector<std::string> problems;
    std::string name = Cat("mutant_", i);
    AnimationLibrary& library = WorldAnimations(world);
    bool ok = clip ? library.AddClip(name, root, name, problems)
                   : library.AddController(name, root, name, problems);
    // Success and an empty problem list have to agree: no refusal without a message and no message
    // on an accepted file.
    EXPECT_EQ(ok, problems.empty()) << text;
    if (!ok) continue;
    ++accepted;
    // A clip cannot be played on its own, so it is wrapped in a controller with one state, and
    // that controller's name is used from here on.
    if (clip) {
      std::string controller = Cat("plays_", name);
      ASSERT_TRUE(library.AddController(
          controller,
          Json(Cat(R"({"layers": [{"states": [{"name": "A", "clip": ")", name, R"("}]}]})")),
          controller, problems));
      name = controller;
    }
    Animator* animator = MakeRig(name);
    // Each parameter is written through three setters whatever its type, so that conditions of
    // different types get a chance to fire.
    for (auto& p : animator->Controller()->parameters) {
      animator->SetFloat(p.name, float(random() % 7));
      animator->SetInt(p.name, int(random() % 3));
      animator->SetTrigger(p.name);
    }
    // An ordinary frame, a long one, one in which no time passes, and one long enough to cross
    // several loops or exit times at once.
    for (float dt : {0.016f, 0.3f, 0.0f, 2.0f}) animator->Evaluate(dt);
    world.Destroy(rig);
    Step();
  }
  // Guards against an empty test: if each mutation were refused, the playing part above would
  // never have run.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace kelto::testing
