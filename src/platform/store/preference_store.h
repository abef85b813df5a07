#pragma once
// The player's key-value preference store: settings, saved characters and saved world state.
//
// Model:
// - A store is either one file (a SQLite database, normally `preferences.db` in the profile
//   directory) or in memory (tests, headless runs, and the fallback when the file is bad).
// - Keys are arbitrary strings (empty, any bytes, any length). A key holds exactly one value of
//   one type: an int, a float or a string. Setting a value of another type replaces it.
// - Reading a missing key, or a key that holds another type, returns the default passed in.
// - Durability: a Set or DeleteKey is committed when it returns. Another process opening the file
//   sees it, and a crash of the game right after loses nothing. Save() writes everything into
//   the main database file and flushes it to disk, so the change survives a power loss too (the
//   store runs SQLite's WAL journal with normal synchronisation; Save is the checkpoint).
// - A file that cannot be opened or is not a valid preference database (not a database, damaged,
//   another program's tables, written by a newer game) is refused with an error naming the file.
//   The file is never modified, emptied or replaced in that case. (A zero-byte file holds
//   nothing and is set up as a new store.)
// - One thread: a store is used by the thread that runs its world's frame.
// - Failed writes (disk full, file locked by another program for too long) return false and log
//   an error line starting with "[Preferences]"; the store stays usable.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kelto {

class World;

class PreferenceStore {
 public:
  // An empty store in memory; it is gone when the store is destroyed.
  PreferenceStore();
  ~PreferenceStore();
  PreferenceStore(PreferenceStore&&) noexcept;
  PreferenceStore& operator=(PreferenceStore&&) noexcept;

  struct OpenResult {
    std::unique_ptr<PreferenceStore> store;  // null when the file was refused
    std::string error;                       // why, naming the file; empty on success
    explicit operator bool() const { return store != nullptr; }
  };
  // Opens the database at `path`, creating it (and missing directories) when it does not exist.
  static OpenResult Open(const std::filesystem::path& path);

  // The profile directory: $KELTO_HOME if set, else $XDG_DATA_HOME/kelto, else
  // ~/.local/share/kelto. Empty when none of them can be determined.
  static std::filesystem::path ProfileDirectory();
  // ProfileDirectory() / "preferences.db", or empty.
  static std::filesystem::path ProfilePath();

  // Setters return false (with an error line) when the write failed; nothing was changed then.
  bool SetInt(std::string_view key, int value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);

  int GetInt(std::string_view key, int defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  bool HasKey(std::string_view key) const;
  // Removes the key and its value; removing a missing key is harmless (returns true).
  bool DeleteKey(std::string_view key);
  // Flushes every committed change into the database file (see the durability note above).
  bool Save();

  bool IsInMemory() const;
  // The database file; empty for an in-memory store.
  const std::filesystem::path& Path() const;

 private:
  struct Impl;
  explicit PreferenceStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

// The preference store of a world (one per peer). Game code reaches it through
// Preferences::Current(), which resolves through the current world:
//
//   Preferences::Current().SetString("user_name", name);
//
// A world that was given no store gets an empty in-memory one on first use, so tests and
// headless runs need no set-up. The app calls OpenProfile once at start.
class Preferences {
 public:
  static PreferenceStore& Current();
  static PreferenceStore& Of(World& world);

  // Replaces the world's store (the old one is closed).
  static void Use(World& world, std::unique_ptr<PreferenceStore> store);

  // Opens the preference file for the world (the profile's file unless `path` is given). When
  // the file cannot be used, logs the error and gives the world an in-memory store instead,
  // leaving the file untouched; returns false then (the world has a usable store either way).
  static bool OpenProfile(World& world, const std::filesystem::path& path = {});

 private:
  std::unique_ptr<PreferenceStore> store;
};

}  // namespace kelto
