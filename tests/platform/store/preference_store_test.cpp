/*
 * Checks that preferences keep their exact key, type and value in memory, in a SQLite file and
 * across processes, and that files which cannot be used are refused without being altered. Most
 * tests write through one store, let it go out of scope to close it, and read through a fresh one.
 * A spawned helper program plays the other process, including one that ends without closing its
 * store. The last tests cover where the profile file lives and how a World gets its store, falling
 * back to memory when the file is refused.
 */
#include "platform/store/preference_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the helper
// inherits the test's environment.
extern char** environ;

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file. The stream closes on return, so the bytes are in place before a store
// opens the path.
void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Holds names only, not contents, and does not descend into subdirectories. Being a set, it
// compares equal whatever order the directory is read in.
std::set<std::string> Listing(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

struct HelperRun {
  // Stays -1 when the helper could not be started or was ended by a signal.
  int exitCode = -1;
  std::string output;
};

// Runs the helper executable with `args` and collects what it prints.
HelperRun RunHelper(std::vector<std::string> args) {
  // The program's own path becomes argv[0], which is also the path that posix_spawn runs.
  args.insert(args.begin(), KELTO_STORE_HELPER);
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so args must not change from here until the
  // spawn. The list has to end with a null pointer.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe. Its standard error is not redirected and shows
  // up among the test's own messages.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copy of the write end before reading. While it stayed open, read
  // would never report the end of the output and the loop below would hang.
  close(pipeEnds[1]);
  HelperRun run;
  if (spawned == 0) {
    char buffer[4096];
    // The output is drained before waiting for the child. The other way round, a child that had
    // filled the pipe would block on writing while the parent waited for it to exit.
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeEnds[0]);
  return run;
}

// A scratch directory per test, removed afterwards.
class StoreFileTest : public ::testing::Test {
 protected:
  StoreFileTest() {
    // mkdtemp replaces the six X characters in place, so the pattern needs a writable string of
    // its own.
    std::string pattern = (fs::temp_directory_path() / "kelto-store-XXXXXX").string();
    directory = mkdtemp(pattern.data());
    // Only a name so far: the file comes into being when a test opens a store on it or writes it.
    file = directory / "preferences.db";
  }
  ~StoreFileTest() override {
    // The overload with an error code does not throw, which matters because an exception leaving a
    // destructor ends the program.
    std::error_code ec;
    fs::remove_all(directory, ec);
  }

  // A failed open is recorded as a test failure, and the caller receives a null store.
  std::unique_ptr<PreferenceStore> OpenFile(const fs::path& path) {
    auto opened = PreferenceStore::Open(path);
    EXPECT_TRUE(opened) << opened.error;
    return std::move(opened.store);
  }
  std::unique_ptr<PreferenceStore> OpenFile() { return OpenFile(file); }

  fs::path directory;
  fs::path file;
};

using StoredValue = std::variant<int, float, std::string>;
// The type held by the variant decides which setter and getter are used, so a single table can
// cover all three types.
struct Entry {
  std::string key;
  StoredValue value;
};

void Write(PreferenceStore& store, const Entry& entry) {
  bool written = false;
  // Exactly one of the three lookups finds its type, because a variant holds one alternative at a
  // time. The others return null and leave the result alone.
  if (auto* i = std::get_if<int>(&entry.value)) written = store.SetInt(entry.key, *i);
  if (auto* f = std::get_if<float>(&entry.value)) written = store.SetFloat(entry.key, *f);
  if (auto* s = std::get_if<std::string>(&entry.value)) written = store.SetString(entry.key, *s);
  EXPECT_TRUE(written) << entry.key;
}

// Reads the entry back with the getter of its type, with a default it cannot be confused with.
void ExpectStored(const PreferenceStore& store, const Entry& entry) {
  SCOPED_TRACE(entry.key.substr(0, 40));
  EXPECT_TRUE(store.HasKey(entry.key));
  if (auto* i = std::get_if<int>(&entry.value)) {
    // The default must differ from the expected value, or a missing entry would pass. A stored 7
    // is therefore read with 8 as default.
    EXPECT_EQ(store.GetInt(entry.key, *i == 7 ? 8 : 7), *i);
  } else if (auto* f = std::get_if<float>(&entry.value)) {
    float read = store.GetFloat(entry.key, 7.5f);
    // NaN is not equal even to itself, so it needs its own check.
    if (std::isnan(*f)) {
      EXPECT_TRUE(std::isnan(read));
    } else {
      EXPECT_EQ(read, *f);
      // -0.0f == 0.0f is true, so equality alone would miss a lost sign.
      EXPECT_EQ(std::signbit(read), std::signbit(*f));
    }
  } else {
    EXPECT_EQ(store.GetString(entry.key, "<default>"), std::get<std::string>(entry.value));
  }
}

const std::vector<Entry>& RoundTripCases() {
  // Built on the first call and shared afterwards. The text with a nul is given its length,
  // because a string made from the bare literal would stop after the \"a\".
  static const std::vector<Entry> cases = {
      {"zero", 0},
      {"negative", -42},
      {"int max", INT_MAX},
      {"int min", INT_MIN},
      {"float", 0.1f},
      {"negative zero", -0.0f},
      {"float max", std::numeric_limits<float>::max()},
      {"denormal", std::numeric_limits<float>::denorm_min()},
      {"infinity", -std::numeric_limits<float>::infinity()},
      {"nan", std::numeric_limits<float>::quiet_NaN()},
      {"empty text", std::string()},
      {"text", std::string("KT3,1|-1|2,")},
      {"text with nul", std::string("a\0b", 3)},
      {"unicode text", std::string("Jürgen 🙂 玩家")},
      {"long text", std::string(300000, 'x')},
  };
  return cases;
}

TEST_F(StoreFileTest, EveryTypeRoundTripsInMemoryAndThroughTheFile) {
  PreferenceStore memory;
  for (const auto& entry : RoundTripCases()) Write(memory, entry);
  for (const auto& entry : RoundTripCases()) ExpectStored(memory, entry);

  {
    // The block closes the store, so the values read below come from the file and not from the
    // object that wrote them.
    auto store = OpenFile();
    for (const auto& entry : RoundTripCases()) Write(*store, entry);
  }
  auto reopened = OpenFile();
  for (const auto& entry : RoundTripCases()) ExpectStored(*reopened, entry);
}

// Each setter replaces the value whatever its earlier type was, and a getter of another type
// returns its default instead of converting.
TEST(PreferenceStore, AKeyHoldsOneValueOfOneType) {
  PreferenceStore store;
  EXPECT_EQ(store.GetInt("missing"), 0);
  EXPECT_EQ(store.GetFloat("missing"), 0.0f);
  EXPECT_EQ(store.GetString("missing"), "");
  EXPECT_EQ(store.GetInt("missing", 5), 5);
  EXPECT_FALSE(store.HasKey("missing"));

  store.SetInt("k", 3);
  EXPECT_EQ(store.GetFloat("k", 1.5f), 1.5f) << "an int is not read as a float";
  EXPECT_EQ(store.GetString("k", "d"), "d") << "an int is not read as text";

  store.SetString("k", "12");
  EXPECT_EQ(store.GetInt("k", -1), -1) << "text that looks like a number is still text";
  EXPECT_EQ(store.GetString("k"), "12");

  store.SetFloat("k", 2.0f);
  EXPECT_EQ(store.GetInt("k", -1), -1) << "a whole float is not read as an int";
  EXPECT_EQ(store.GetString("k", "d"), "d");
  EXPECT_EQ(store.GetFloat("k"), 2.0f);
}

TEST_F(StoreFileTest, DeleteKeyRemovesOnlyThatKey) {
  {
    auto store = OpenFile();
    store->SetInt("a", 1);
    store->SetString("b", "two");
    EXPECT_TRUE(store->DeleteKey("a"));
    // Deleting a key that does not exist also succeeds: the result says that the key is gone, not
    // that it was there.
    EXPECT_TRUE(store->DeleteKey("never set"));
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_EQ(store->GetInt("a", -1), -1);
  }
  auto reopened = OpenFile();
  EXPECT_FALSE(reopened->HasKey("a"));
  EXPECT_EQ(reopened->GetString("b"), "two");
}

// Keys are exact byte strings: nothing is trimmed, folded, cut or read as SQL.
TEST_F(StoreFileTest, OddKeysAreKeptApartExactly) {
  // Each key stores its own index, so two keys that ran together would show the later number. For
  // example, cutting at the nul would merge #8 with #9, and cutting long keys would merge #14 with
  // #15.
  const std::vector<std::string> keys = {
      "",
      " ",
      "name",
      "Name",
      "name ",
      "Jürgen",
      "Ju\xCC\x88rgen",  // the same name with a combining diaeresis: another key
      "🙂",
      std::string("a\0b", 3),
      "a",
      "'; DROP TABLE preferences; --",
      "?1",
      "%",
      "_",
      std::string(100000, 'k'),
      std::string(100000, 'k') + "!",
      "\xFF\xFE not utf-8",
  };
  {
    auto store = OpenFile();
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(store->SetInt(keys[i], int(i)));
  }
  auto store = OpenFile();
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(store->GetInt(keys[i], -1), int(i)) << "key #" << i;
  // Neither the start of a stored key nor a wildcard counts as a match.
  EXPECT_FALSE(store->HasKey("nam"));
  EXPECT_FALSE(store->HasKey("*"));
  // In a LIKE pattern \"%\" matches any text, so \"name\" (#2) and \"_\" (#13) must outlive this
  // call.
  EXPECT_TRUE(store->DeleteKey("%"));
  EXPECT_EQ(store->GetInt("name", -1), 2) << "a LIKE wildcard deletes nothing else";
  EXPECT_EQ(store->GetInt("_", -1), 13);
}

TEST_F(StoreFileTest, AnotherProcessReadsWhatOneProcessWrote) {
  // The helper returns 0 for a set only when the store accepted the value, so the exit code
  // confirms the write before anything is read.
  ASSERT_EQ(RunHelper({file.string(), "set", "user_name", "string", "Mira"}).exitCode, 0);
  ASSERT_EQ(RunHelper({file.string(), "set", "FOOD", "int", "87"}).exitCode, 0);
  {
    auto store = OpenFile();
    EXPECT_EQ(store->GetString("user_name"), "Mira");
    EXPECT_EQ(store->GetInt("FOOD"), 87);
    // Written while this process still has the file open: the next process sees it at once.
    store->SetFloat("volume", 0.25f);
    store->SetString("user_name", "Mira 2");
    // The store above is still open, so this read cannot depend on the file having been closed
    // first. 0.25 is exact in binary, which keeps the printed text free of rounding.
    HelperRun volume = RunHelper({file.string(), "get", "volume", "float"});
    EXPECT_EQ(volume.exitCode, 0);
    EXPECT_EQ(volume.output, "0.25");
  }
  EXPECT_EQ(RunHelper({file.string(), "get", "user_name", "string"}).output, "Mira 2");
  EXPECT_EQ(RunHelper({file.string(), "get", "absent", "int"}).output, "<missing>");
}

TEST_F(StoreFileTest, ASetSurvivesACrashRightAfterIt) {
  // The helper checks its write before it ends abruptly, so exit code 0 still means the value was
  // accepted.
  ASSERT_EQ(RunHelper({file.string(), "set", "UID", "string", "u-123", "--crash"}).exitCode, 0);
  auto store = OpenFile();
  EXPECT_EQ(store->GetString("UID"), "u-123");
}

TEST_F(StoreFileTest, AJournalThatIsNotValidIsReportedAsItIsDropped) {
  fs::path wal = file;
  // SQLite names the log after the database file with this suffix. Using += appends to the file
  // name, where / would start a new path component.
  wal += "-wal";
  ASSERT_EQ(RunHelper({file.string(), "set", "FOOD", "int", "87", "--crash"}).exitCode, 0);
  std::string journal = ReadBytes(wal);
  // 32 bytes is the length of a write-ahead log header in SQLite's file format.
  ASSERT_GE(journal.size(), 32u) << "the crash leaves its write in the journal";
  {
    // Besides checking the silent replay, this block closes the store normally, which leaves the
    // 87 in the database file. The cases below rely on that, since they replace the journal.
    LogCapture log;
    auto store = OpenFile();
    EXPECT_EQ(store->GetInt("FOOD"), 87);
    EXPECT_TRUE(log.Messages().empty()) << "a crash's journal is replayed without a word";
  }

  std::string damaged = journal;
  // XOR flips a single bit, so the byte is certain to differ from the original while the length
  // stays right.
  damaged[17] = char(damaged[17] ^ 0x40);  // a salt byte: the header's checksum no longer fits
  const std::vector<std::pair<std::string, const char*>> cases = {
      {std::string(4096, 'x'), "it is not a journal"},
      {"abc", "it is 3 bytes, shorter than a header"},
      {damaged, "its header is damaged"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    // No store is open at this point, as each one ends with its round of the loop. The next open
    // is therefore the first to meet the altered journal.
    WriteBytes(wal, bytes);
    LogCapture log;
    auto store = OpenFile();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].level, LogLevel::Warning);
    EXPECT_THAT(log.Messages()[0].text,
                HasSubstr(Cat("The write-ahead log \"", wal.string(), "\" is not valid (", reason,
                              "); it is discarded")));
    EXPECT_EQ(store->GetInt("FOOD"), 87) << "the database itself is kept";
    // Shows that the store can still be written after dropping the journal, then puts 87 back for
    // the next case.
    EXPECT_TRUE(store->SetInt("FOOD", 88));
    EXPECT_TRUE(store->SetInt("FOOD", 87));
  }
}

TEST_F(StoreFileTest, SaveMovesEverythingIntoTheDatabaseFile) {
  auto store = OpenFile();
  store->SetString("POS", "1,2,3");
  store->SetInt("HEALTH", 90);
  ASSERT_TRUE(store->Save());
  // Only the main file is copied: whatever Save left in the journal would be lost here.
  fs::path copy = directory / "copy.db";
  // The store is still open during the copy, so it is Save and not closing that must have moved
  // the values.
  fs::copy_file(file, copy);
  auto fromCopy = OpenFile(copy);
  EXPECT_EQ(fromCopy->GetString("POS"), "1,2,3");
  EXPECT_EQ(fromCopy->GetInt("HEALTH"), 90);
}

TEST_F(StoreFileTest, MissingDirectoriesAreCreated) {
  fs::path nested = directory / "a" / "b" / "preferences.db";
  auto store = OpenFile(nested);
  // Stops the test here if the open failed, because the lines below dereference the store.
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->SetInt("x", 1));
  EXPECT_TRUE(fs::is_regular_file(nested));
  EXPECT_EQ(store->Path(), nested);
  EXPECT_FALSE(store->IsInMemory());
}

// Builds a database by hand (another program's file, or ours after an edit).
void WithRawDatabase(const fs::path& path, const char* sql) {
  sqlite3* db = nullptr;
  // Opening creates the file when there is none, which is how the other program's database comes
  // about. ASSERT returns from the function, so it can be used only in one that returns void.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // The message is allocated by SQLite and must be released by it. Passing null after a success is
  // allowed.
  sqlite3_free(error);
  sqlite3_close(db);
}

// Fills a store with enough data to span many pages, and closes it.
void WriteFullStore(const fs::path& path) {
  auto opened = PreferenceStore::Open(path);
  ASSERT_TRUE(opened) << opened.error;
  // 300 values of 200 bytes make at least 60000 bytes, so cutting the file in half or overwriting
  // it at offset 12288 hits real content. The store closes on return, before a case damages the
  // file.
  for (int i = 0; i < 300; ++i)
    opened.store->SetString("ITEM_" + std::to_string(i), std::string(200, char('a' + i % 26)));
}

struct DamagedCase {
  const char* name;
  // Creates the bad file at the given path and must leave it closed, since its bytes are recorded
  // straight afterwards.
  std::function<void(const fs::path&)> make;
  const char* reason;  // a fragment the error must contain
};

TEST_F(StoreFileTest, DamagedFilesAreRefusedAndLeftUnchanged) {
  const std::vector<DamagedCase> cases = {
      {"garbage bytes",
       [](const fs::path& p) {
         std::string bytes;
         // A fixed formula gives the same bytes in each run. The first is 13, so the file does not
         // begin with the text that opens a SQLite database.
         for (int i = 0; i < 8192; ++i) bytes.push_back(char((i * 7919 + 13) % 251));
         WriteBytes(p, bytes);
       },
       "not a database"},
      {"a text file", [](const fs::path& p) { WriteBytes(p, "user_name=Mira\nFOOD=87\n"); },
       "not a database"},
      {"a database cut in half",
       [](const fs::path& p) {
         WriteFullStore(p);
         fs::resize_file(p, fs::file_size(p) / 2);
       },
       "damaged"},
      {"a database cut inside its header",
       [](const fs::path& p) {
         WriteFullStore(p);
         // A SQLite header is 100 bytes long. The first 60 still carry the identifying text, so
         // the file counts as a damaged database and not as something else.
         fs::resize_file(p, 60);
       },
       "damaged"},
      {"a database with a page overwritten",
       [](const fs::path& p) {
         WriteFullStore(p);
         std::string bytes = ReadBytes(p);
         // Overwrites 512 bytes from offset 12288 and leaves the header and the file's length as
         // they were, so neither of those gives the damage away.
         for (std::size_t i = 4096 * 3; i < 4096 * 3 + 512; ++i) bytes[i] = char(0xA5);
         WriteBytes(p, bytes);
       },
       "damaged"},
      {"another program's database",
       [](const fs::path& p) { WithRawDatabase(p, "CREATE TABLE scores (name TEXT, points INT)"); },
       "another program"},
      {"a file from a newer game",
       [](const fs::path& p) {
         WriteFullStore(p);
         // Only the version number in the header changes; the table and its contents stay
         // readable.
         WithRawDatabase(p, "PRAGMA user_version = 2");
       },
       "newer version"},
      {"our file with another table layout",
       [](const fs::path& p) {
         WriteFullStore(p);
         // The table keeps its name and the file keeps its version number, so only a look at the
         // columns can tell the difference.
         WithRawDatabase(p,
                         "DROP TABLE preferences; CREATE TABLE preferences (key TEXT, value TEXT)");
       },
       "unexpected layout"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = directory / (std::string(c.name) + ".db");
    c.make(path);
    ASSERT_TRUE(fs::exists(path));
    // Recorded after the case has built its file and before the store sees it, so any later
    // difference comes from Open.
    const std::string before = ReadBytes(path);
    // Catches side files too, such as a journal that opening a database may create.
    const std::set<std::string> filesBefore = Listing(directory);

    auto opened = PreferenceStore::Open(path);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(opened.store);
    EXPECT_THAT(opened.error, HasSubstr(path.string()));
    EXPECT_THAT(opened.error, HasSubstr(c.reason));

    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
    EXPECT_TRUE(ReadBytes(path) == before) << "the file was modified";
    EXPECT_EQ(Listing(directory), filesBefore) << "files appeared or vanished next to it";
    fs::remove(path);
  }
}

TEST_F(StoreFileTest, ADirectoryInPlaceOfTheFileIsRefused) {
  fs::create_directory(file);
  auto opened = PreferenceStore::Open(file);
  EXPECT_FALSE(opened);
  EXPECT_THAT(opened.error, HasSubstr(file.string()));
  EXPECT_THAT(opened.error, HasSubstr("not a regular file"));
  EXPECT_TRUE(fs::is_directory(file));
}

// Sets or clears environment variables for one test, and restores them afterwards.
class ScopedEnvironment {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    // Only the first call for a name saves the old value. A second call would otherwise record the
    // test's own setting as the one to restore.
    if (!saved.count(name)) {
      const char* old = std::getenv(name);
      // Copied into a string at once, because the pointer from getenv may not survive the setenv
      // below. No value means the variable was unset, which is kept apart from being empty.
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    // A variable that did not exist before is removed again instead of being left behind empty.
    for (const auto& [name, value] : saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved;
};

TEST(PreferenceStore, ProfileDirectoryFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> keltoHome, xdgDataHome, home;
    std::string expected;
  };
  // KELTO_HOME is taken as it stands, XDG_DATA_HOME gets \"kelto\" added, and HOME gets
  // \".local/share/kelto\". A relative XDG_DATA_HOME is passed over, and with nothing to go on the
  // directory is empty.
  const std::vector<Case> cases = {
      {"/profiles/one", "/xdg", "/home/p", "/profiles/one"},
      {std::nullopt, "/xdg", "/home/p", "/xdg/kelto"},
      {"", "/xdg", "/home/p", "/xdg/kelto"},  // empty means unset
      {std::nullopt, std::nullopt, "/home/p", "/home/p/.local/share/kelto"},
      {std::nullopt, "relative/xdg", "/home/p", "/home/p/.local/share/kelto"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so one row's variables are undone before the next row sets its own.
    ScopedEnvironment environment;
    environment.Set("KELTO_HOME", c.keltoHome);
    environment.Set("XDG_DATA_HOME", c.xdgDataHome);
    environment.Set("HOME", c.home);
    EXPECT_EQ(PreferenceStore::ProfileDirectory(), fs::path(c.expected)) << c.expected;
    // Without a directory the path is empty as well, not a bare \"preferences.db\" that would land
    // in the working directory.
    EXPECT_EQ(PreferenceStore::ProfilePath(),
              c.expected.empty() ? fs::path() : fs::path(c.expected) / "preferences.db");
  }
}

TEST(Preferences, EachWorldHasItsOwnStore) {
  World first, second;
  {
    // Current() follows the scope that is active, while Of() names its world directly and needs
    // none.
    World::Scope scope(first);
    Preferences::Current().SetString("user_name", "first");
  }
  {
    World::Scope scope(second);
    EXPECT_FALSE(Preferences::Current().HasKey("user_name"));
    Preferences::Current().SetString("user_name", "second");
  }
  EXPECT_EQ(Preferences::Of(first).GetString("user_name"), "first");
  EXPECT_EQ(Preferences::Of(second).GetString("user_name"), "second");
  // A world for which no profile was opened keeps its preferences in memory.
  EXPECT_TRUE(Preferences::Of(first).IsInMemory());
}

TEST_F(StoreFileTest, TheProfileFileServesTheWorld) {
  ScopedEnvironment environment;
  // The \"profile\" directory does not exist yet; opening the profile has to create it.
  environment.Set("KELTO_HOME", (directory / "profile").string());
  {
    // The block destroys the first world and its store, so the second world can get the count only
    // from the file.
    World world;
    EXPECT_TRUE(Preferences::OpenProfile(world));
    EXPECT_EQ(Preferences::Of(world).Path(), directory / "profile" / "preferences.db");
    Preferences::Of(world).SetInt("ENTER_HOME_COUNT", 2);
  }
  World world;
  EXPECT_TRUE(Preferences::OpenProfile(world));
  EXPECT_EQ(Preferences::Of(world).GetInt("ENTER_HOME_COUNT"), 2);
}

TEST_F(StoreFileTest, ABadProfileFileLeavesTheWorldOnAMemoryStore) {
  WriteBytes(file, "not a database at all, but someone's notes");
  const std::string before = ReadBytes(file);
  World world;
  LogCapture log;
  // An explicit path takes the place of the one derived from the environment.
  EXPECT_FALSE(Preferences::OpenProfile(world, file));
  EXPECT_TRUE(log.Contains(LogLevel::Error, file.string()));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "kept in memory"));

  PreferenceStore& store = Preferences::Of(world);
  EXPECT_TRUE(store.IsInMemory());
  EXPECT_TRUE(store.SetString("user_name", "Mira"));
  EXPECT_EQ(store.GetString("user_name"), "Mira");
  // Saving a memory store succeeds although there is no file to write to, so callers need not ask
  // which kind they have.
  EXPECT_TRUE(store.Save());
  // Compared after the set and the save as well, so neither the failed open nor later use may
  // touch the refused file.
  EXPECT_TRUE(ReadBytes(file) == before);
}

}  // namespace
}  // namespace kelto::testing
