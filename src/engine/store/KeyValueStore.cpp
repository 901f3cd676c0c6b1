#include "engine/store/KeyValueStore.h"

#include "engine/core/Log.h"
#include "engine/store/StoreSql.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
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
        return refuse(db, Outcome::Damaged, verdict);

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

} // namespace

struct KeyValueStore::Impl {
    std::string path;
    bool memory = false;
    Db db;
    Stmt select, upsert, remove, removeAll, list;

    // Takes over an open connection; null, with the reason in `opened`, when there is none or its statements
    // cannot be prepared.
    static std::unique_ptr<Impl> adopt(Opened& opened, bool onDisk) {
        if (!opened.db) return nullptr;
        auto impl = std::make_unique<Impl>();
        const std::pair<Stmt*, const char*> statements[] = {{&impl->select, storeSql::kSelect},
                                                            {&impl->upsert, storeSql::kUpsert},
                                                            {&impl->remove, storeSql::kDelete},
                                                            {&impl->removeAll, storeSql::kDeleteAll},
                                                            {&impl->list, storeSql::kEntries}};
        for (auto [stmt, sql] : statements)
            if (prepare(opened.db.get(), sql, *stmt) != SQLITE_OK) {
                opened.reason = sqlite3_errmsg(opened.db.get());
                return nullptr;
            }
        impl->memory = !onDisk;
        impl->db = std::move(opened.db);
        return impl;
    }

    template <class Read> void find(std::string_view key, Read&& read) const {
        Use q(select);
        q.text(1, key);
        int rc = q.step();
        if (rc == SQLITE_ROW)
            read(q.get());
        else if (rc != SQLITE_DONE)
            readFailed(quoted(key));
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
    if (std::string why; !makeParentDirectories(file, why))
        return fallBack("cannot create the folder for " + path + ": " + why);

    Opened opened = connect(file.string(), true);
    if (opened.outcome == Outcome::Damaged) {
        std::string aside, why;
        if (!moveAside(file.string(), aside, why))
            return fallBack(path + " is damaged (" + opened.reason + ") and could not be moved aside (" +
                            why + "), so it was left as it is");
        Log::warning("store: " + path + " was damaged (" + opened.reason + "); moved it to " + aside +
                     " and started a fresh store");
        opened = connect(file.string(), true);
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
    std::string out(fallback);
    impl_->find(key, [&](sqlite3_stmt* s) {
        if (valueType(s, 0) == ValueType::Text) out = columnText(s, 0);
    });
    return out;
}

std::int32_t KeyValueStore::getInt(std::string_view key, std::int32_t fallback) const {
    std::int32_t out = fallback;
    impl_->find(key, [&](sqlite3_stmt* s) {
        if (valueType(s, 0) == ValueType::Int) out = sqlite3_column_int(s, 0);
    });
    return out;
}

std::optional<KeyValueStore::ValueType> KeyValueStore::typeOf(std::string_view key) const {
    std::optional<ValueType> out;
    impl_->find(key, [&](sqlite3_stmt* s) { out = valueType(s, 0); });
    return out;
}

std::vector<KeyValueStore::Entry> KeyValueStore::entries() const {
    std::vector<Entry> out;
    Use q(impl_->list);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
        auto type = valueType(q.get(), 1);
        if (!type) continue;
        Entry& e = out.emplace_back(Entry{columnText(q.get(), 0), *type, {}, 0});
        if (*type == ValueType::Text)
            e.text = columnText(q.get(), 1);
        else
            e.number = sqlite3_column_int(q.get(), 1);
    }
    if (rc != SQLITE_DONE) {
        // A partial list would pass for the whole store.
        impl_->readFailed("the keys");
        out.clear();
    }
    return out;
}

bool KeyValueStore::setString(std::string_view key, std::string_view value) {
    Use w(impl_->upsert);
    w.text(1, key).text(2, value);
    return impl_->commit(w, "save", key);
}

bool KeyValueStore::setInt(std::string_view key, std::int32_t value) {
    Use w(impl_->upsert);
    w.text(1, key).integer(2, value);
    return impl_->commit(w, "save", key);
}

bool KeyValueStore::deleteKey(std::string_view key) {
    Use w(impl_->remove);
    w.text(1, key);
    return impl_->commit(w, "delete", key);
}

bool KeyValueStore::deleteAll() {
    Use w(impl_->removeAll);
    return impl_->commit(w, "delete", std::nullopt);
}

const std::string& KeyValueStore::path() const {
    return impl_->path;
}
bool KeyValueStore::inMemory() const {
    return impl_->memory;
}

} // namespace ip
