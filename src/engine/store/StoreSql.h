// The store's SQL, shared with its benchmark so the raw baseline runs exactly the same statements.
#pragma once

namespace ip::storeSql {

// STRICT with an ANY column keeps text as text and integers as integers: no affinity conversion, so
// "42" written as text never reads back as a number.
inline constexpr const char* kSchema =
    "CREATE TABLE kv (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL CHECK (typeof(value) = 'text' OR "
    "(typeof(value) = 'integer' AND value BETWEEN -2147483648 AND 2147483647))) STRICT, WITHOUT ROWID";

// One row: how many objects the file holds, and whether one of them is exactly our table.
inline constexpr const char* kSchemaCheck =
    "SELECT count(*), coalesce(sum(type = 'table' AND name = 'kv' AND sql = ?1), 0) FROM sqlite_schema";

inline constexpr const char* kQuickCheck = "PRAGMA quick_check";
// FULL makes every commit sync the log, so an acknowledged write survives power loss, not just a kill.
inline constexpr const char* kJournalWal = "PRAGMA journal_mode=WAL";
inline constexpr const char* kSyncFull = "PRAGMA synchronous=FULL";
inline constexpr int kBusyTimeoutMs = 2000;

inline constexpr const char* kSelect = "SELECT value FROM kv WHERE key = ?1";
inline constexpr const char* kUpsert =
    "INSERT INTO kv (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
inline constexpr const char* kDelete = "DELETE FROM kv WHERE key = ?1";
inline constexpr const char* kDeleteAll = "DELETE FROM kv";
inline constexpr const char* kEntries = "SELECT key, value FROM kv ORDER BY key";
// Changes whenever another connection (another process, `ironpulse prefs`) commits to the file.
inline constexpr const char* kDataVersion = "PRAGMA data_version";

} // namespace ip::storeSql
