// KeyValueStore against the same work done straight on sqlite: same file settings, same prepared
// statements. Times are wall-clock, since a durable write spends its time waiting for the disk.
// Reads: the raw side looks each key up in the file, as the store did before it kept a copy; the
// store checks the file's data version and answers from its copy, and reads the table again when
// another connection has written.
#include "engine/store/KeyValueStore.h"
#include "engine/store/StoreSql.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {
namespace fs = std::filesystem;
using ip::KeyValueStore;
namespace sql = ip::storeSql;

class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-store-XXXXXX";
        if (::mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    std::string file() const { return (dir_ / "store.sqlite3").string(); }

private:
    fs::path dir_;
};

class RawStore {
public:
    static std::unique_ptr<RawStore> open(const std::string& file) {
        return std::unique_ptr<RawStore>(new RawStore(file));
    }
    ~RawStore() {
        sqlite3_finalize(upsert_);
        sqlite3_finalize(select_);
        sqlite3_close_v2(db_);
    }

    void exec(const char* text) { sqlite3_exec(db_, text, nullptr, nullptr, nullptr); }

    bool setInt(std::string_view key, std::int32_t value) {
        bindKey(upsert_, key);
        sqlite3_bind_int(upsert_, 2, value);
        return finish(upsert_) == SQLITE_DONE;
    }
    bool setString(std::string_view key, std::string_view value) {
        bindKey(upsert_, key);
        sqlite3_bind_text64(upsert_, 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
        return finish(upsert_) == SQLITE_DONE;
    }
    std::int32_t getInt(std::string_view key) {
        bindKey(select_, key);
        std::int32_t out = 0;
        if (sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_type(select_, 0) == SQLITE_INTEGER)
            out = sqlite3_column_int(select_, 0);
        sqlite3_reset(select_);
        return out;
    }
    std::string getString(std::string_view key) {
        bindKey(select_, key);
        std::string out;
        if (sqlite3_step(select_) == SQLITE_ROW && sqlite3_column_type(select_, 0) == SQLITE_TEXT)
            out.assign(reinterpret_cast<const char*>(sqlite3_column_text(select_, 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(select_, 0)));
        sqlite3_reset(select_);
        return out;
    }

private:
    explicit RawStore(const std::string& file) {
        sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE, nullptr);
        sqlite3_busy_timeout(db_, sql::kBusyTimeoutMs);
        exec(sql::kJournalWal);
        exec(sql::kSyncFull);
        exec(sql::kSchema); // fails harmlessly when the file already has it
        sqlite3_prepare_v3(db_, sql::kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
        sqlite3_prepare_v3(db_, sql::kSelect, -1, SQLITE_PREPARE_PERSISTENT, &select_, nullptr);
    }
    static void bindKey(sqlite3_stmt* s, std::string_view key) {
        sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    static int finish(sqlite3_stmt* s) {
        int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

constexpr std::size_t kKeys = 1000;
constexpr std::string_view kText = "checkpoint=forest-gate;ammo=42;health=88";
// Rewriting a row with the bytes it already holds writes nothing, so writes cycle through values. 7 is
// coprime with kKeys: every pass gives each key a different value than the last.
const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 7; ++i)
        out.push_back(std::string(kText) + ";seen=" + std::to_string(i));
    return out;
}();

std::vector<std::string> makeKeys(const char* prefix) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kKeys; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}
const std::vector<std::string> intKeys = makeKeys("progress/level-");
const std::vector<std::string> textKeys = makeKeys("progress/note-");

// Read benchmarks share one file filled once, in one transaction, so neither side pays for the filling.
const std::string& filledFile() {
    static Scratch dir;
    static const std::string file = [] {
        auto raw = RawStore::open(dir.file());
        raw->exec("BEGIN");
        for (std::size_t i = 0; i < kKeys; ++i) {
            raw->setInt(intKeys[i], static_cast<std::int32_t>(i));
            raw->setString(textKeys[i], kText);
        }
        raw->exec("COMMIT");
        return dir.file();
    }();
    return file;
}

template <class Store> void SetInt(benchmark::State& state) {
    Scratch dir;
    auto store = Store::open(dir.file());
    std::size_t n = 0;
    for (auto _ : state) {
        ++n;
        if (!store->setInt(intKeys[n % kKeys], static_cast<std::int32_t>(n)))
            state.SkipWithError("write failed");
    }
}

template <class Store> void SetString(benchmark::State& state) {
    Scratch dir;
    auto store = Store::open(dir.file());
    std::size_t n = 0;
    for (auto _ : state) {
        ++n;
        if (!store->setString(textKeys[n % kKeys], texts[n % texts.size()]))
            state.SkipWithError("write failed");
    }
}

template <class Store> void GetInt(benchmark::State& state) {
    auto store = Store::open(filledFile());
    std::size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getInt(intKeys[n++ % kKeys]));
}

template <class Store> void GetString(benchmark::State& state) {
    auto store = Store::open(filledFile());
    std::size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getString(textKeys[n++ % kKeys]));
}

// Another connection (the prefs tool, a second game) changes one key every `range(0)` reads, so the
// store reads its copy again that often. The raw side pays for the same writer.
template <class Store> void GetIntWhileAnotherWrites(benchmark::State& state) {
    Scratch dir;
    auto other = RawStore::open(dir.file());
    other->exec("BEGIN");
    for (std::size_t i = 0; i < kKeys; ++i)
        other->setInt(intKeys[i], static_cast<std::int32_t>(i));
    other->exec("COMMIT");
    auto store = Store::open(dir.file());
    const auto every = static_cast<std::size_t>(state.range(0));
    std::size_t n = 0;
    for (auto _ : state) {
        if (++n % every == 0) other->setInt(intKeys[n % kKeys], static_cast<std::int32_t>(n));
        benchmark::DoNotOptimize(store->getInt(intKeys[n % kKeys]));
    }
}

} // namespace

BENCHMARK_TEMPLATE(SetInt, RawStore)->UseRealTime();
BENCHMARK_TEMPLATE(SetInt, KeyValueStore)->UseRealTime();
BENCHMARK_TEMPLATE(SetString, RawStore)->UseRealTime();
BENCHMARK_TEMPLATE(SetString, KeyValueStore)->UseRealTime();
BENCHMARK_TEMPLATE(GetInt, RawStore)->UseRealTime();
BENCHMARK_TEMPLATE(GetInt, KeyValueStore)->UseRealTime();
BENCHMARK_TEMPLATE(GetString, RawStore)->UseRealTime();
BENCHMARK_TEMPLATE(GetString, KeyValueStore)->UseRealTime();
BENCHMARK_TEMPLATE(GetIntWhileAnotherWrites, RawStore)->Arg(1000)->Arg(100)->UseRealTime();
BENCHMARK_TEMPLATE(GetIntWhileAnotherWrites, KeyValueStore)->Arg(1000)->Arg(100)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"setInt: store / raw", "SetInt<KeyValueStore>/real_time", "SetInt<RawStore>/real_time"},
        {"setString: store / raw", "SetString<KeyValueStore>/real_time", "SetString<RawStore>/real_time"},
        {"getInt: store / raw lookup", "GetInt<KeyValueStore>/real_time", "GetInt<RawStore>/real_time"},
        {"getString: store / raw lookup", "GetString<KeyValueStore>/real_time",
         "GetString<RawStore>/real_time"},
        {"getInt, another writer every 1000 reads: store / raw lookup",
         "GetIntWhileAnotherWrites<KeyValueStore>/1000/real_time",
         "GetIntWhileAnotherWrites<RawStore>/1000/real_time"},
        {"getInt, another writer every 100 reads: store / raw lookup",
         "GetIntWhileAnotherWrites<KeyValueStore>/100/real_time",
         "GetIntWhileAnotherWrites<RawStore>/100/real_time"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
