#include "platform/store/preference_store.h"

#include <sqlite3.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

namespace kelto {

namespace fs = std::filesystem;

namespace {

// Marks the file as ours ("KLTP") so that another program's database is never taken over.
constexpr int kApplicationId = 0x4B4C5450;
// Bumped when the table layout changes; a file from a newer game is refused, never rewritten.
constexpr int kSchemaVersion = 1;

// STRICT with an ANY column keeps each value in the storage class it was written with. A float
// that is NaN is stored as NULL (SQLite has no NaN), which `kind` still identifies as a float.
constexpr const char* kCreateTable =
    "CREATE TABLE preferences ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "kind INTEGER NOT NULL, "
    "value ANY) STRICT, WITHOUT ROWID";

// The column layout kCreateTable produces, as PRAGMA table_info reports it.
struct ColumnShape {
  const char* name;
  const char* type;
  int notNull;
  int primaryKey;
};
constexpr std::array<ColumnShape, 3> kColumns{{
    {"key", "TEXT", 1, 1},
    {"kind", "INTEGER", 1, 0},
    {"value", "ANY", 0, 0},
}};

enum class Kind : int { Int = 1, Float = 2, String = 3 };

// Writers of another process hold the lock for milliseconds; wait this long before failing.
constexpr int kBusyTimeoutMs = 2000;

std::string Quoted(const fs::path& path) {
  return Cat("\"", path.string(), "\"");
}

// Runs a statement that returns no rows the caller needs; false with `error` set on failure.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

// Reads the first column of the first row of a query as text; nullopt (with `error`) on failure.
std::optional<std::string> QueryText(sqlite3* db, const char* sql, std::string& error) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return std::nullopt;
  }
  std::optional<std::string> result;
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    result = text ? std::string(text, sqlite3_column_bytes(statement, 0)) : std::string();
  } else if (rc == SQLITE_DONE) {
    result = std::string();
  } else {
    error = sqlite3_errmsg(sqlite3_db_handle(statement));
  }
  sqlite3_finalize(statement);
  return result;
}

std::optional<long long> QueryInt(sqlite3* db, const char* sql, std::string& error) {
  auto text = QueryText(db, sql, error);
  if (!text) return std::nullopt;
  if (text->empty()) return 0;
  auto value = ParseNumber<long long>(*text);
  if (!value) error = Cat("unexpected answer '", *text, "' to ", sql);
  return value;
}

bool SchemaMatches(sqlite3* db, std::string& error) {
  sqlite3_stmt* statement = nullptr;
  const char* sql =
      "SELECT name, type, \"notnull\", pk FROM pragma_table_info('preferences') ORDER BY cid";
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return false;
  }
  std::size_t row = 0;
  bool matches = true;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    auto text = [&](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return std::string_view(value ? value : "");
    };
    if (row >= kColumns.size() || text(0) != kColumns[row].name || text(1) != kColumns[row].type ||
        sqlite3_column_int(statement, 2) != kColumns[row].notNull ||
        sqlite3_column_int(statement, 3) != kColumns[row].primaryKey) {
      matches = false;
    }
    ++row;
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    matches = false;
  } else if (!matches || row != kColumns.size()) {
    error = "its preferences table has an unexpected layout";
    matches = false;
  }
  sqlite3_finalize(statement);
  return matches;
}

// Decides whether an opened file is an empty database (ours to set up) or a valid preference
// database; anything else is refused with the reason in `error`. Only reads the file.
enum class FileState { Empty, Valid, Refused };
FileState Inspect(sqlite3* db, std::string& error) {
  auto check = QueryText(db, "PRAGMA quick_check(1)", error);
  if (!check) {
    int code = sqlite3_errcode(db);
    if (code == SQLITE_NOTADB)
      error = "it is not a database";
    else if (code == SQLITE_CORRUPT)
      error = Cat("the database is damaged (", error, ")");
    return FileState::Refused;
  }
  if (*check != "ok") {
    error = Cat("the database is damaged (", *check, ")");
    return FileState::Refused;
  }
  auto applicationId = QueryInt(db, "PRAGMA application_id", error);
  auto version = applicationId ? QueryInt(db, "PRAGMA user_version", error) : std::nullopt;
  auto objects = version ? QueryInt(db, "SELECT count(*) FROM sqlite_schema", error) : std::nullopt;
  if (!objects) return FileState::Refused;
  if (*applicationId == 0 && *version == 0 && *objects == 0) return FileState::Empty;
  if (*applicationId != kApplicationId) {
    error = "it is not a preference database (it belongs to another program)";
    return FileState::Refused;
  }
  if (*version > kSchemaVersion) {
    error = Cat("it was written by a newer version of the game (layout ", *version,
                "; this version reads layout ", kSchemaVersion, ")");
    return FileState::Refused;
  }
  if (*version < kSchemaVersion) {
    error = Cat("it has an unknown layout version ", *version);
    return FileState::Refused;
  }
  return SchemaMatches(db, error) ? FileState::Valid : FileState::Refused;
}

// Empty keys and texts still need a non-null pointer: SQLite binds a null pointer as NULL.
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  if (text.size() > std::size_t(INT_MAX)) return SQLITE_TOOBIG;
  return sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(), int(text.size()),
                           SQLITE_STATIC);
}

std::string Printable(std::string_view key) {
  constexpr std::size_t kShown = 60;
  return key.size() <= kShown ? std::string(key) : Cat(key.substr(0, kShown), "...");
}

// The write-ahead log beside the database: SQLite treats a log whose header is not valid as
// empty and overwrites it with the next write, so whatever it held is gone without a word. Reads
// only the header; returns why the log cannot be used, or nothing when it is absent, empty or
// valid. (A valid header followed by a torn frame is the normal end of a crash and not reported.)
std::optional<std::string> UnusableJournal(const fs::path& wal) {
  std::error_code ec;
  auto size = fs::file_size(wal, ec);
  if (ec || size == 0) return std::nullopt;
  constexpr std::size_t kHeaderSize = 32;
  if (size < kHeaderSize) return Cat("it is ", size, " bytes, shorter than a header");
  std::array<unsigned char, kHeaderSize> header{};
  std::ifstream in(wal, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size()))
    return std::string("its header cannot be read");
  auto word = [&](std::size_t at, bool bigEndian) {
    const unsigned char* b = header.data() + at;
    return bigEndian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                     : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
  };
  uint32_t magic = word(0, true);
  if (magic != 0x377f0682 && magic != 0x377f0683) return std::string("it is not a journal");
  uint32_t pageSize = word(8, true);
  if (word(4, true) != 3007000 || pageSize < 512 || pageSize > 65536 ||
      (pageSize & (pageSize - 1)) != 0)
    return std::string("its header has an unknown format");
  // The header's own checksum: its first 24 bytes as words in the byte order the magic names.
  bool bigEndian = magic & 1;
  uint32_t s0 = 0, s1 = 0;
  for (std::size_t at = 0; at < 24; at += 8) {
    s0 += word(at, bigEndian) + s1;
    s1 += word(at + 4, bigEndian) + s0;
  }
  if (s0 != word(24, true) || s1 != word(28, true)) return std::string("its header is damaged");
  return std::nullopt;
}

}  // namespace

struct PreferenceStore::Impl {
  sqlite3* db = nullptr;
  fs::path path;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;

  ~Impl() {
    sqlite3_finalize(select);
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    // Closing the last connection checkpoints the journal into the file.
    if (db) sqlite3_close_v2(db);
  }

  bool Prepare(std::string& error) {
    auto prepare = [&](const char* sql, sqlite3_stmt*& statement) {
      if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) ==
          SQLITE_OK)
        return true;
      error = sqlite3_errmsg(db);
      return false;
    };
    return prepare("SELECT kind, value FROM preferences WHERE key = ?1", select) &&
           prepare(
               "INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3) "
               "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
               upsert) &&
           prepare("DELETE FROM preferences WHERE key = ?1", remove);
  }

  std::string Where() const { return path.empty() ? "the in-memory store" : Quoted(path); }

  // Runs a cached write statement to completion and resets it. Each one is its own transaction.
  bool Write(sqlite3_stmt* statement, std::string_view key, int bindResult, const char* what) {
    int rc = bindResult;
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc == SQLITE_DONE) return true;
    Log::Error(Cat("[Preferences] Could not ", what, " key '", Printable(key), "' in ", Where(),
                   ": ", rc == SQLITE_TOOBIG ? sqlite3_errstr(rc) : sqlite3_errmsg(db)));
    return false;
  }

  template <class BindValue>
  bool Put(std::string_view key, Kind kind, BindValue&& bindValue) {
    int rc = BindText(upsert, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert, 2, int(kind));
    if (rc == SQLITE_OK) rc = bindValue(upsert);
    return Write(upsert, key, rc, "write");
  }

  // Looks the key up and hands the row to `read` when its kind matches; false otherwise.
  template <class Read>
  bool Fetch(std::string_view key, Kind kind, Read&& read) {
    int rc = BindText(select, 1, key);
    bool found = false;
    if (rc == SQLITE_OK) rc = sqlite3_step(select);
    if (rc == SQLITE_ROW) {
      if (sqlite3_column_int(select, 0) == int(kind)) found = read(select);
    } else if (rc != SQLITE_DONE) {
      Log::Error(Cat("[Preferences] Could not read key '", Printable(key), "' from ", Where(), ": ",
                     rc == SQLITE_TOOBIG ? sqlite3_errstr(rc) : sqlite3_errmsg(db)));
    }
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    return found;
  }

  bool Exists(std::string_view key) {
    int rc = BindText(select, 1, key);
    if (rc == SQLITE_OK) rc = sqlite3_step(select);
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    return rc == SQLITE_ROW;
  }
};

PreferenceStore::PreferenceStore() : impl(std::make_unique<Impl>()) {
  std::string error;
  if (sqlite3_open_v2(":memory:", &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK ||
      !Exec(impl->db, kCreateTable, error) || !impl->Prepare(error)) {
    // Only an allocation failure gets here; nothing can be stored without a database.
    Log::Error(Cat("[Preferences] Could not create an in-memory store: ",
                   error.empty() ? sqlite3_errmsg(impl->db) : error));
    std::abort();
  }
}

PreferenceStore::PreferenceStore(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}
PreferenceStore::~PreferenceStore() = default;
PreferenceStore::PreferenceStore(PreferenceStore&&) noexcept = default;
PreferenceStore& PreferenceStore::operator=(PreferenceStore&&) noexcept = default;

PreferenceStore::OpenResult PreferenceStore::Open(const fs::path& path) {
  OpenResult result;
  auto refuse = [&](std::string_view reason) {
    result.error = Cat("Cannot use the preference file ", Quoted(path), ": ", reason,
                       ". The file was left unchanged.");
    return std::move(result);
  };
  if (path.empty())
    return refuse("no profile directory is known (set KELTO_HOME, XDG_DATA_HOME or HOME)");

  std::error_code ec;
  auto status = fs::status(path, ec);
  bool exists = fs::exists(status);
  if (exists && !fs::is_regular_file(status)) return refuse("it is not a regular file");
  if (!exists) {
    fs::path directory = path.parent_path();
    if (!directory.empty() && !fs::is_directory(directory, ec)) {
      fs::create_directories(directory, ec);
      if (ec)
        return refuse(
            Cat("cannot create the directory ", Quoted(directory), " (", ec.message(), ")"));
    }
  }

  // Looked at before SQLite opens the database and replays (or drops) the log.
  fs::path wal = path;
  wal += "-wal";
  std::optional<std::string> unusableJournal = UnusableJournal(wal);

  auto impl = std::make_unique<Impl>();
  impl->path = path;
  int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
  if (sqlite3_open_v2(path.c_str(), &impl->db, flags, nullptr) != SQLITE_OK)
    return refuse(impl->db ? sqlite3_errmsg(impl->db) : "out of memory");
  // SQLite quietly falls back to reading only; a store that cannot save is refused instead.
  if (sqlite3_db_readonly(impl->db, "main") == 1) return refuse("it is read-only");
  sqlite3_busy_timeout(impl->db, kBusyTimeoutMs);

  // Everything up to here only read the file. From here on it is known to be ours.
  std::string error;
  FileState state = Inspect(impl->db, error);
  if (state == FileState::Refused) return refuse(error);

  auto mode = QueryText(impl->db, "PRAGMA journal_mode = WAL", error);
  if (!mode) return refuse(error);
  if (*mode != "wal")
    Log::Warning(Cat("[Preferences] ", Quoted(path), " runs in journal mode '", *mode,
                     "' (write-ahead logging is not available there)."));
  // In WAL mode, NORMAL commits without waiting for the disk; the checkpoint (Save) syncs.
  if (!Exec(impl->db, "PRAGMA synchronous = NORMAL", error)) return refuse(error);

  if (state == FileState::Empty) {
    std::string setUp =
        Cat("BEGIN IMMEDIATE; ", kCreateTable, "; PRAGMA application_id = ", kApplicationId,
            "; PRAGMA user_version = ", kSchemaVersion, "; COMMIT");
    if (!Exec(impl->db, setUp.c_str(), error)) {
      std::string ignored;
      Exec(impl->db, "ROLLBACK", ignored);
      return refuse(Cat("cannot set it up (", error, ")"));
    }
  }
  if (!impl->Prepare(error)) return refuse(error);
  if (unusableJournal)
    Log::Warning(Cat("[Preferences] The write-ahead log ", Quoted(wal), " is not valid (",
                     *unusableJournal, "); it is discarded, and changes it held are lost."));
  result.store.reset(new PreferenceStore(std::move(impl)));
  return result;
}

fs::path PreferenceStore::ProfileDirectory() {
  auto variable = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  if (auto home = variable("KELTO_HOME"); !home.empty()) return fs::path(home);
  // XDG base directories must be absolute; a relative value is ignored.
  if (auto data = variable("XDG_DATA_HOME"); !data.empty() && fs::path(data).is_absolute())
    return fs::path(data) / "kelto";
  if (auto home = variable("HOME"); !home.empty())
    return fs::path(home) / ".local" / "share" / "kelto";
  return {};
}

fs::path PreferenceStore::ProfilePath() {
  fs::path directory = ProfileDirectory();
  return directory.empty() ? directory : directory / "preferences.db";
}

bool PreferenceStore::SetInt(std::string_view key, int value) {
  return impl->Put(key, Kind::Int, [&](sqlite3_stmt* s) { return sqlite3_bind_int(s, 3, value); });
}

bool PreferenceStore::SetFloat(std::string_view key, float value) {
  return impl->Put(key, Kind::Float, [&](sqlite3_stmt* s) {
    return std::isnan(value) ? sqlite3_bind_null(s, 3) : sqlite3_bind_double(s, 3, value);
  });
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
  return impl->Put(key, Kind::String, [&](sqlite3_stmt* s) { return BindText(s, 3, value); });
}

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
  int result = defaultValue;
  impl->Fetch(key, Kind::Int, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return false;
    sqlite3_int64 value = sqlite3_column_int64(s, 1);
    // Only an edited file holds more than 32 bits; that is not an int of ours.
    if (value < INT_MIN || value > INT_MAX) return false;
    result = int(value);
    return true;
  });
  return result;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
  float result = defaultValue;
  impl->Fetch(key, Kind::Float, [&](sqlite3_stmt* s) {
    switch (sqlite3_column_type(s, 1)) {
      case SQLITE_NULL: result = std::numeric_limits<float>::quiet_NaN(); return true;
      case SQLITE_FLOAT:
      case SQLITE_INTEGER: result = float(sqlite3_column_double(s, 1)); return true;
      default: return false;
    }
  });
  return result;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
  std::string result(defaultValue);
  impl->Fetch(key, Kind::String, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_TEXT) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    result.assign(text ? text : "", sqlite3_column_bytes(s, 1));
    return true;
  });
  return result;
}

bool PreferenceStore::HasKey(std::string_view key) const {
  return impl->Exists(key);
}

bool PreferenceStore::DeleteKey(std::string_view key) {
  return impl->Write(impl->remove, key, BindText(impl->remove, 1, key), "delete");
}

bool PreferenceStore::Save() {
  if (impl->path.empty()) return true;
  // TRUNCATE copies the journal into the database, syncs both and empties the journal.
  int rc =
      sqlite3_wal_checkpoint_v2(impl->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  Log::Error(Cat("[Preferences] Could not save ", impl->Where(), ": ", sqlite3_errmsg(impl->db)));
  return false;
}

bool PreferenceStore::IsInMemory() const {
  return impl->path.empty();
}

const fs::path& PreferenceStore::Path() const {
  return impl->path;
}

// --- the world's store ---

PreferenceStore& Preferences::Current() {
  return Of(World::Current());
}

PreferenceStore& Preferences::Of(World& world) {
  auto& slot = world.Local<Preferences>().store;
  if (!slot) slot = std::make_unique<PreferenceStore>();
  return *slot;
}

void Preferences::Use(World& world, std::unique_ptr<PreferenceStore> store) {
  world.Local<Preferences>().store = std::move(store);
}

bool Preferences::OpenProfile(World& world, const fs::path& path) {
  auto opened = PreferenceStore::Open(path.empty() ? PreferenceStore::ProfilePath() : path);
  if (!opened) {
    Log::Error(Cat("[Preferences] ", opened.error,
                   " Preferences are kept in memory for this session and will not be saved."));
    Use(world, std::make_unique<PreferenceStore>());
    return false;
  }
  Use(world, std::move(opened.store));
  return true;
}

}  // namespace kelto
