#include "engine/store/KeyValueStore.h"

#include "engine/core/Log.h"
#include "engine/store/StoreSql.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace ip {

namespace {
namespace fs = std::filesystem;

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// One use of a prepared statement. Resetting at the end matters: a statement left mid-read keeps a
// snapshot open, which stops checkpoints and lets the log grow without bound.
class Use {
public:
    explicit Use(const Stmt& s) : s_(s.get()) {}
    ~Use() { sqlite3_reset(s_); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& text(int index, std::string_view v) {
        // A null pointer would bind SQL NULL; an empty view is still text.
        sqlite3_bind_text64(s_, index, v.data() ? v.data() : "", v.size(), SQLITE_STATIC, SQLITE_UTF8);
        return *this;
    }
    Use& integer(int index, std::int32_t v) {
        sqlite3_bind_int(s_, index, v);
        return *this;
    }
    int step() { return sqlite3_step(s_); }
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_;
};

std::optional<KeyValueStore::ValueType> valueType(sqlite3_stmt* s, int column) {
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return KeyValueStore::ValueType::Int;
    case SQLITE_TEXT:
        return KeyValueStore::ValueType::Text;
    default:
        return std::nullopt;
    }
}

std::string columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// sqlite's integrity report runs over several lines; messages keep to one.
std::string oneLine(const std::string& report) {
    std::string out;
    for (char c : report)
        if (c == '\n')
            out += "; ";
        else if (c != '\r')
            out += c;
    return out;
}

std::string quoted(std::string_view key) {
    return "'" + std::string(key) + "'";
}

void syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// New folders are synced into their parents, or the first save could vanish with its folder on power loss.
bool makeParentDirectories(const fs::path& file, std::string& why) {
    const fs::path dir = file.parent_path();
    std::vector<fs::path> created;
    std::error_code ec;
    for (fs::path p = dir; !p.empty() && p != p.parent_path() && !fs::exists(p, ec); p = p.parent_path())
        created.push_back(p);
    fs::create_directories(dir, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    for (const auto& p : created)
        syncDirectory(p.parent_path());
    return true;
}

// The log and journal belong to the file they sit beside: they move with it, so a fresh store never
// meets them and whoever looks at the damage has all of it.
constexpr const char* kSidecars[] = {"", "-wal", "-shm", "-journal"};

bool present(const std::string& name) {
    std::error_code ec;
    return fs::symlink_status(name, ec).type() != fs::file_type::not_found;
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

bool moveAside(const std::string& file, std::string& aside, std::string& why) {
    const std::string base = file + ".corrupt-" + utcStamp();
    auto taken = [](const std::string& name) {
        for (const char* suffix : kSidecars)
            if (present(name + suffix)) return true;
        return false;
    };
    aside = base;
    for (int n = 2; taken(aside); ++n)
        aside = base + "-" + std::to_string(n);
    for (const char* suffix : kSidecars) {
        const std::string from = file + suffix;
        if (*suffix && !present(from)) continue;
        std::error_code ec;
        fs::rename(from, aside + suffix, ec);
        if (ec) {
            why = "renaming " + from + ": " + ec.message();
            return false;
        }
    }
    return true;
}

enum class Outcome { Ok, Damaged, Failed };

bool isDamage(int rc) {
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

struct Opened {
    Db db;
    Outcome outcome = Outcome::Ok;
    std::string reason;
};

Opened refuse(Db& db, Outcome outcome, std::string reason) {
    // Leave a damaged file exactly as found: no checkpoint folds its log into it on close.
    if (db && outcome == Outcome::Damaged)
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db.reset();
    return {nullptr, outcome, std::move(reason)};
}

Opened refuse(Db& db, int rc) {
    std::string why = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    return refuse(db, isDamage(rc) ? Outcome::Damaged : Outcome::Failed, std::move(why));
}

int prepare(sqlite3* db, const char* sql, Stmt& out) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    return rc;
}

// Opens `file` (or ":memory:") and checks it is empty or a store before anything is written to it.
Opened connect(const std::string& file, bool onDisk) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) return refuse(db, rc);
    if (sqlite3_db_readonly(raw, "main") == 1) return refuse(db, Outcome::Failed, "the file is read-only");
    sqlite3_busy_timeout(raw, storeSql::kBusyTimeoutMs);

    Stmt check;
    if ((rc = prepare(raw, storeSql::kQuickCheck, check)) != SQLITE_OK) return refuse(db, rc);
    if ((rc = sqlite3_step(check.get())) != SQLITE_ROW) return refuse(db, rc);
    if (std::string verdict = columnText(check.get(), 0); verdict != "ok")
        return refuse(db, Outcome::Damaged, oneLine(verdict));

    if ((rc = prepare(raw, storeSql::kSchemaCheck, check)) != SQLITE_OK) return refuse(db, rc);
    sqlite3_bind_text(check.get(), 1, storeSql::kSchema, -1, SQLITE_STATIC);
    if ((rc = sqlite3_step(check.get())) != SQLITE_ROW) return refuse(db, rc);
    const int objects = sqlite3_column_int(check.get(), 0);
    const bool ours = objects == 1 && sqlite3_column_int(check.get(), 1) == 1;
    if (objects != 0 && !ours) return refuse(db, Outcome::Damaged, "it holds tables that are not a store's");
    check.reset();

    if (onDisk) {
        Stmt journal;
        if ((rc = prepare(raw, storeSql::kJournalWal, journal)) != SQLITE_OK) return refuse(db, rc);
        if ((rc = sqlite3_step(journal.get())) != SQLITE_ROW) return refuse(db, rc);
        if (std::string mode = columnText(journal.get(), 0); mode != "wal")
            Log::warning("store: " + file + " cannot use a write-ahead log (journal mode is " + mode +
                         "); saves stay durable but are slower");
    }
    if ((rc = sqlite3_exec(raw, storeSql::kSyncFull, nullptr, nullptr, nullptr)) != SQLITE_OK)
        return refuse(db, rc);
    if (objects == 0 && (rc = sqlite3_exec(raw, storeSql::kSchema, nullptr, nullptr, nullptr)) != SQLITE_OK)
        return refuse(db, rc);

    return {std::move(db), Outcome::Ok, {}};
}

// sqlite reads a file name with URI parameters only as a URI; every byte outside the plain set is escaped.
std::string fileUri(const std::string& file, const char* parameters) {
    std::string out = "file:";
    for (unsigned char c : file) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + "?" + parameters;
}

// A connection that can only read `file`, which must exist. Without a log beside it the file alone is
// the whole store and is read as unchanging: that creates no log or index files next to it, and works
// in a folder that cannot be written. With a log (a run that was killed, or one still going), reading
// goes through it.
Db openReadOnly(const std::string& file, std::string& why) {
    {
        const bool immutable = !present(file + "-wal");
        const std::string name = immutable ? fileUri(file, "immutable=1") : file;
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE, nullptr);
        Db db(raw);
        if (rc == SQLITE_OK) {
            sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            sqlite3_busy_timeout(raw, storeSql::kBusyTimeoutMs);
            // Opening reads nothing; the first read shows whether the file can be read at all.
            rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK || isDamage(rc)) return db;
        }
        why = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    }
    return nullptr;
}

struct Salvage {
    std::vector<KeyValueStore::Entry> entries;
    int unreadableParts = 0;
    int droppedValues = 0;
};

// Every key of a damaged store that can still be read, in key order. A plain scan stops at the first
// page it cannot read; the scan then starts again from the smallest point past the damage that can be
// reached, found by halving the span of keys between the last good key and the end. Keys compare as
// bytes, so the halving runs on keys read as fractions of 256-ths, to a fixed number of bytes.
Salvage salvage(sqlite3* db) {
    Salvage out;
    Stmt schema, all, after;
    if (prepare(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'kv'", schema) !=
            SQLITE_OK ||
        sqlite3_step(schema.get()) != SQLITE_ROW) {
        // No store table can be found: either there is none, or the schema itself is unreadable.
        out.unreadableParts = isDamage(sqlite3_errcode(db)) ? 1 : 0;
        return out;
    }
    // Another program's table of the same name is not ours to carry over.
    if (columnText(schema.get(), 0) != storeSql::kSchema) return out;
    schema.reset();
    // Two statements: a range in the WHERE clause is what lets a scan start part way through the tree.
    if (prepare(db, storeSql::kEntries, all) != SQLITE_OK ||
        prepare(db, "SELECT key, value FROM kv WHERE key > ?1 ORDER BY key", after) != SQLITE_OK)
        return out;

    auto keep = [&](sqlite3_stmt* row) {
        auto type = valueType(row, 1);
        const bool keyIsText = sqlite3_column_type(row, 0) == SQLITE_TEXT;
        const sqlite3_int64 number = sqlite3_column_int64(row, 1);
        if (!keyIsText || !type ||
            (*type == KeyValueStore::ValueType::Int && (number < INT32_MIN || number > INT32_MAX))) {
            ++out.droppedValues;
            return;
        }
        KeyValueStore::Entry& e =
            out.entries.emplace_back(KeyValueStore::Entry{columnText(row, 0), *type, {}, 0});
        if (*type == KeyValueStore::ValueType::Text)
            e.text = columnText(row, 1);
        else
            e.number = static_cast<std::int32_t>(number);
    };
    // Scans the keys after `from` (or every key); the result is DONE, or the error where reading broke off.
    auto scan = [&](const std::string& from, bool everything, std::string& last) {
        Use q(everything ? all : after);
        if (!everything) q.text(1, from);
        int rc;
        last = from;
        while ((rc = q.step()) == SQLITE_ROW) {
            keep(q.get());
            last = columnText(q.get(), 0);
        }
        return rc;
    };
    // Whether a scan starting just past `probe` gets as far as its first row.
    auto reachable = [&](const std::string& probe) {
        Use q(after);
        q.text(1, probe);
        const int rc = q.step();
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };

    constexpr std::size_t kDigits = 24;
    constexpr int kMaxParts = 64; // beyond this much damage, what is left is not worth the time
    std::string last;
    int rc = scan("", true, last);
    while (rc != SQLITE_DONE && out.unreadableParts < kMaxParts) {
        ++out.unreadableParts;
        if (!isDamage(rc)) break;
        // Fractions with one whole digit in front: low (whose scan fails) starts at the last key read,
        // high at 1, past every key.
        std::vector<unsigned> low(kDigits + 1, 0), high(kDigits + 1, 0);
        high[0] = 1;
        for (std::size_t i = 0; i < kDigits && i < last.size(); ++i)
            low[i + 1] = static_cast<unsigned char>(last[i]);
        std::optional<std::string> resume;
        for (std::size_t step = 0; step < kDigits * 8; ++step) {
            std::vector<unsigned> mid(kDigits + 1);
            unsigned carry = 0;
            for (std::size_t i = kDigits + 1; i-- > 0;) {
                const unsigned v = low[i] + high[i] + carry;
                mid[i] = v % 256;
                carry = v / 256;
            }
            unsigned rest = 0;
            for (std::size_t i = 0; i <= kDigits; ++i) {
                const unsigned v = rest * 256 + mid[i];
                mid[i] = v / 2;
                rest = v % 2;
            }
            if (mid == low) break;
            std::string probe;
            for (std::size_t i = 1; i <= kDigits; ++i)
                probe += static_cast<char>(mid[i]);
            while (!probe.empty() && probe.back() == '\0')
                probe.pop_back();
            if (probe > last && reachable(probe)) {
                high = mid;
                resume = probe;
            } else {
                low = mid;
            }
        }
        if (!resume) break;
        rc = scan(*resume, false, last);
    }
    return out;
}

} // namespace

struct KeyValueStore::Impl {
    std::string path;
    bool memory = false;
    Condition condition;
    Db db;
    Stmt upsert, remove, removeAll, list, version;

    // Reads come from a copy of the table, written through by our own writes and read again whenever
    // the file's data version shows another connection has committed, so every read still sees what
    // is on disk at that moment while costing one look at the version instead of a lookup.
    struct Value {
        ValueType type;
        std::string text;
        std::int32_t number = 0;
    };
    std::map<std::string, Value, std::less<>> copy;
    bool copyValid = false;
    sqlite3_int64 copyVersion = 0;

    // Takes over an open connection; null, with the reason in `opened`, when there is none or its statements
    // cannot be prepared.
    static std::unique_ptr<Impl> adopt(Opened& opened, bool onDisk) {
        if (!opened.db) return nullptr;
        auto impl = std::make_unique<Impl>();
        const std::pair<Stmt*, const char*> statements[] = {{&impl->upsert, storeSql::kUpsert},
                                                            {&impl->remove, storeSql::kDelete},
                                                            {&impl->removeAll, storeSql::kDeleteAll},
                                                            {&impl->list, storeSql::kEntries},
                                                            {&impl->version, storeSql::kDataVersion}};
        for (auto [stmt, sql] : statements)
            if (prepare(opened.db.get(), sql, *stmt) != SQLITE_OK) {
                opened.reason = sqlite3_errmsg(opened.db.get());
                return nullptr;
            }
        impl->memory = !onDisk;
        impl->db = std::move(opened.db);
        return impl;
    }

    // The copy, in step with the file; null (with the error logged) when the file cannot be read.
    const std::map<std::string, Value, std::less<>>* current() {
        // Nothing but this connection can reach an in-memory database.
        if (copyValid && memory) return &copy;
        sqlite3_int64 now = 0;
        {
            Use q(version);
            if (q.step() != SQLITE_ROW) return unreadable();
            now = sqlite3_column_int64(q.get(), 0);
        }
        if (copyValid && now == copyVersion) return &copy;
        copy.clear();
        Use q(list);
        int rc;
        while ((rc = q.step()) == SQLITE_ROW) {
            auto type = valueType(q.get(), 1);
            if (!type) continue;
            Value& v = copy[columnText(q.get(), 0)];
            v.type = *type;
            if (*type == ValueType::Text)
                v.text = columnText(q.get(), 1);
            else
                v.number = sqlite3_column_int(q.get(), 1);
        }
        // A partial copy would pass for the whole store.
        if (rc != SQLITE_DONE) return unreadable();
        copyValid = true;
        copyVersion = now;
        return &copy;
    }

    std::nullptr_t unreadable() {
        copy.clear();
        copyValid = false;
        readFailed("the keys");
        return nullptr;
    }

    const Value* find(std::string_view key) {
        const auto* values = current();
        if (!values) return nullptr;
        auto it = values->find(key);
        return it == values->end() ? nullptr : &it->second;
    }

    // Our own commits leave the data version as it is, so they go into the copy here. After a failed
    // write nobody knows what the file holds until it is read again.
    template <class Change> bool wrote(bool committed, Change&& change) {
        if (!committed)
            copyValid = false;
        else if (copyValid)
            change(copy);
        return committed;
    }

    // Writes `entries` in one transaction: all of them or, on failure, none.
    bool carry(const std::vector<Entry>& entries) {
        if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        for (const Entry& e : entries) {
            Use w(upsert);
            w.text(1, e.key);
            if (e.type == ValueType::Int)
                w.integer(2, e.number);
            else
                w.text(2, e.text);
            if (w.step() != SQLITE_DONE) {
                sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
                return false;
            }
        }
        return sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    void readFailed(const std::string& what) const {
        Log::error("store: could not read " + what + " from " + path + ": " + sqlite3_errmsg(db.get()));
    }

    // No key means the write was about every key.
    bool commit(Use& write, const char* verb, std::optional<std::string_view> key) {
        auto failed = [&](const std::string& why) {
            Log::error(std::string("store: could not ") + verb + " " + (key ? quoted(*key) : "every key") +
                       " in " + path + ": " + why);
            return false;
        };
        if (write.step() != SQLITE_DONE) return failed(sqlite3_errmsg(db.get()));
        // Writes to a file that was deleted or replaced under us land nowhere anyone will read.
        int moved = 0;
        if (!memory && sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
            moved)
            return failed("the file was moved or deleted while open");
        return true;
    }
};

KeyValueStore::KeyValueStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyValueStore::~KeyValueStore() = default;

std::unique_ptr<KeyValueStore> KeyValueStore::openInMemory() {
    Opened opened = connect(":memory:", false);
    auto impl = Impl::adopt(opened, false);
    if (!impl) {
        // Only out of memory gets here. A store without a connection still answers every call: sqlite
        // reports misuse on null statements, which reads as absent keys and failed writes.
        Log::error("store: cannot create an in-memory store: " + opened.reason);
        impl = std::make_unique<Impl>();
        impl->memory = true;
    }
    return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(impl)));
}

namespace {

std::string plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string KeyValueStore::Condition::salvageText() const {
    const Condition& c = *this;
    std::string text = c.keysKept == 0 ? "no key could still be read"
                                       : plural(c.keysKept, "key", "keys") + " could still be read";
    std::string lost;
    if (c.unreadableParts > 0)
        lost = "the keys in " + plural(c.unreadableParts, "unreadable part", "unreadable parts") +
               " of the file";
    if (c.droppedValues > 0)
        lost += (lost.empty() ? "" : " and ") + plural(c.droppedValues, "key", "keys") +
                " with values no store holds";
    return text + (lost.empty() ? "; nothing was lost" : "; lost: " + lost);
}

std::unique_ptr<KeyValueStore> KeyValueStore::openForReading(const std::string& path, std::string& why) {
    auto store = openInMemory();
    store->impl_->path = path;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) return store;
    if (ec) return why = ec.message(), nullptr;
    if (fs::is_directory(status)) return why = "it is a folder, not a store file", nullptr;
    Db db = openReadOnly(path, why);
    if (!db) return nullptr;
    Condition& c = store->impl_->condition;
    Stmt check;
    if (prepare(db.get(), storeSql::kQuickCheck, check) != SQLITE_OK ||
        sqlite3_step(check.get()) != SQLITE_ROW)
        c.damage = sqlite3_errmsg(db.get());
    else if (std::string verdict = columnText(check.get(), 0); verdict != "ok")
        c.damage = oneLine(verdict);
    check.reset();
    Salvage found = salvage(db.get());
    c.keysKept = static_cast<int>(found.entries.size());
    c.unreadableParts = found.unreadableParts;
    c.droppedValues = found.droppedValues;
    if (c.damage.empty() && (found.unreadableParts || found.droppedValues))
        c.damage = "some of it cannot be read";
    if (!store->impl_->carry(found.entries)) return why = "out of memory", nullptr;
    return store;
}

std::unique_ptr<KeyValueStore> KeyValueStore::open(const std::string& path) {
    auto fallBack = [&](const std::string& why) {
        Log::error("store: " + why + "; using an in-memory store, progress will not be saved");
        auto store = openInMemory();
        store->impl_->path = path;
        return store;
    };
    if (path.empty()) return fallBack("no path given");
    // Absolute, so sqlite never reads the name as ":memory:" or a URI.
    std::error_code ec;
    const fs::path file = fs::absolute(path, ec);
    if (ec) return fallBack("cannot resolve " + path + ": " + ec.message());
    if (fs::is_directory(file, ec)) return fallBack(path + " is a folder, not a store file");
    if (std::string why; !makeParentDirectories(file, why))
        return fallBack("cannot create the folder for " + path + ": " + why);

    Opened opened = connect(file.string(), true);
    Condition found;
    if (opened.outcome == Outcome::Damaged) {
        // Read what can be read before the file moves, so the fresh store starts with it.
        std::string ignored;
        Salvage kept;
        if (Db db = openReadOnly(file.string(), ignored)) kept = salvage(db.get());
        std::string aside, why;
        if (!moveAside(file.string(), aside, why))
            return fallBack(path + " is damaged (" + opened.reason + ") and could not be moved aside (" +
                            why + "), so it was left as it is");
        found.damage = opened.reason;
        found.keysKept = static_cast<int>(kept.entries.size());
        found.unreadableParts = kept.unreadableParts;
        found.droppedValues = kept.droppedValues;
        opened = connect(file.string(), true);
        auto impl = Impl::adopt(opened, true);
        if (!impl) return fallBack("cannot open " + path + ": " + opened.reason);
        if (!impl->carry(kept.entries)) {
            Log::error("store: could not carry the keys of the damaged " + path + " into the fresh store");
            found.keysKept = 0;
        }
        Log::warning("store: " + path + " was damaged (" + found.damage + "); moved it to " + aside +
                     " and started a fresh store: " + found.salvageText());
        impl->path = path;
        impl->condition = found;
        return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(impl)));
    }
    if (opened.outcome == Outcome::Failed && fs::exists(file, ec)) {
        // Progress the player cannot add to is still theirs to play with: read it, keep changes in memory.
        std::string why;
        if (auto copy = openForReading(file.string(), why); copy && copy->condition().damage.empty()) {
            Log::warning("store: " + path + " cannot be written (" + opened.reason +
                         "); progress is read from it but will not be saved");
            copy->impl_->path = path;
            copy->impl_->condition.readOnly = true;
            return copy;
        }
    }
    auto impl = Impl::adopt(opened, true);
    if (!impl) return fallBack("cannot open " + path + ": " + opened.reason);
    impl->path = path;
    return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(impl)));
}

std::string KeyValueStore::defaultPath() {
    auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    fs::path base;
    // Relative values are invalid for XDG variables and are ignored.
    if (std::string data = env("XDG_DATA_HOME"); !data.empty() && fs::path(data).is_absolute())
        base = data;
    else if (std::string home = env("HOME"); !home.empty())
        base = fs::path(home) / ".local" / "share";
    return (base / "ironpulse" / "store.sqlite3").string();
}

std::string KeyValueStore::getString(std::string_view key, std::string_view fallback) const {
    const Impl::Value* v = impl_->find(key);
    return v && v->type == ValueType::Text ? v->text : std::string(fallback);
}

std::int32_t KeyValueStore::getInt(std::string_view key, std::int32_t fallback) const {
    const Impl::Value* v = impl_->find(key);
    return v && v->type == ValueType::Int ? v->number : fallback;
}

std::optional<KeyValueStore::ValueType> KeyValueStore::typeOf(std::string_view key) const {
    const Impl::Value* v = impl_->find(key);
    return v ? std::optional(v->type) : std::nullopt;
}

std::vector<KeyValueStore::Entry> KeyValueStore::entries() const {
    std::vector<Entry> out;
    if (const auto* values = impl_->current())
        for (const auto& [key, v] : *values)
            out.push_back(Entry{key, v.type, v.text, v.number});
    return out;
}

bool KeyValueStore::setString(std::string_view key, std::string_view value) {
    Use w(impl_->upsert);
    w.text(1, key).text(2, value);
    return impl_->wrote(impl_->commit(w, "save", key), [&](auto& copy) {
        auto& v = copy[std::string(key)];
        v = {ValueType::Text, std::string(value), 0};
    });
}

bool KeyValueStore::setInt(std::string_view key, std::int32_t value) {
    Use w(impl_->upsert);
    w.text(1, key).integer(2, value);
    return impl_->wrote(impl_->commit(w, "save", key), [&](auto& copy) {
        auto& v = copy[std::string(key)];
        v = {ValueType::Int, {}, value};
    });
}

bool KeyValueStore::deleteKey(std::string_view key) {
    Use w(impl_->remove);
    w.text(1, key);
    return impl_->wrote(impl_->commit(w, "delete", key), [&](auto& copy) {
        if (auto it = copy.find(key); it != copy.end()) copy.erase(it);
    });
}

bool KeyValueStore::deleteAll() {
    Use w(impl_->removeAll);
    return impl_->wrote(impl_->commit(w, "delete", std::nullopt), [](auto& copy) { copy.clear(); });
}

const std::string& KeyValueStore::path() const {
    return impl_->path;
}
bool KeyValueStore::inMemory() const {
    return impl_->memory;
}
const KeyValueStore::Condition& KeyValueStore::condition() const {
    return impl_->condition;
}

} // namespace ip
