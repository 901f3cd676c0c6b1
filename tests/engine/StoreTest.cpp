/*
 * Runs the key-value store against real SQLite files and in memory, checking how values read back,
 * how writers share a file, how damage is recovered and how failed writes are reported. The
 * fixtures share a base that clears the log and gives the test a scratch folder, and parameterised
 * suites repeat one body over storage kinds, outside writers and kinds of damage. Results are
 * judged by the store's own calls, by the bytes and names left on disk, and by counting captured
 * log lines, so preparation that may log has to be followed by a clear. Reopening the same path is
 * how a test shows that a value reached the file and does not live just in the open object.
 */
#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <thread>

namespace ip {
namespace {
namespace fs = std::filesystem;
using ValueType = KeyValueStore::ValueType;
using Entry = KeyValueStore::Entry;

// Owns a new folder and removes it, with whatever the test left inside, when it goes out of scope.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer, and
        // `pattern` holds the real folder name afterwards. ADD_FAILURE marks the test as failed
        // without returning, since the ASSERT macros cannot be used in a constructor.
        std::string pattern = testing::TempDir() + "store-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ~ScratchDir() {
        // The overload taking an error code does not report a failed removal by throwing; an
        // exception leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads the file raw, without newline translation. A file that cannot be opened gives an empty
// string, the same as an empty file, so check existence separately where the difference matters.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole file, making its parent folders first because a stream does not create them.
// The length is passed explicitly, so zero bytes in the data are written too.
void writeBytes(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies the texts of one level in the order the log holds them, so tests can count lines and
// index into them.
std::vector<std::string> linesAt(LogLevel level) {
    std::vector<std::string> out;
    for (const auto& line : Log::lines())
        if (line.level == level) out.push_back(line.text);
    return out;
}

// Files moved aside, without their -wal/-shm companions.
std::vector<std::string> movedAside(const fs::path& dir) {
    // regex_match has to cover the whole path, which is what drops the companions: a name ending
    // in "Z-wal" fails, while one ending in "Z" or "Z-1" passes.
    static const std::regex name(R"(.*\.corrupt-\d{8}T\d{6}Z(-\d+)?)");
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (std::regex_match(e.path().string(), name)) out.push_back(e.path().string());
    // Directory iteration has no fixed order; sorting makes the indices used by the tests
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

class StoreTest : public testing::Test {
protected:
    // The log is shared by the tests of one process, so each starts from an empty one and can
    // assert exact line counts.
    void SetUp() override { Log::clear(); }

    // Must stay declared before `file`: members are initialised in declaration order, and `file`
    // is built from this folder's path. The "save" folder inside it is not created here, so
    // opening the store has to make it.
    ScratchDir dir;
    const std::string file = (dir.path() / "save" / "store.sqlite3").string();
};

// Runs each test body twice, with the parameter true for a store on disk and false for one in
// memory; both must behave alike.
class StoreSemantics : public StoreTest, public testing::WithParamInterface<bool> {
protected:
    bool onDisk() const { return GetParam(); }
    // On disk, another call opens the same file again, which a test can use to check that its data
    // lasted.
    std::unique_ptr<KeyValueStore> openStore() const {
        return onDisk() ? KeyValueStore::open(file) : KeyValueStore::openInMemory();
    }
};

// The prefix is empty, so the names end in /InMemory and /OnDisk.
INSTANTIATE_TEST_SUITE_P(, StoreSemantics, testing::Bool(),
                         [](const auto& info) { return info.param ? "OnDisk" : "InMemory"; });

// A read of the wrong type gives the caller's fallback, just like a read of a missing key. Telling
// the two apart takes hasKey or typeOf.
TEST_P(StoreSemantics, AbsentKeysAndTypesAreKeptApart) {
    auto store = openStore();
    EXPECT_EQ(store->inMemory(), !onDisk());
    EXPECT_EQ(store->getString("missing"), "");
    EXPECT_EQ(store->getInt("missing"), 0);
    EXPECT_EQ(store->getString("missing", "fallback"), "fallback");
    EXPECT_EQ(store->getInt("missing", -5), -5);
    EXPECT_FALSE(store->hasKey("missing"));
    EXPECT_EQ(store->typeOf("missing"), std::nullopt);

    // Digits written as text stay text, and a number never reads as its decimal string.
    ASSERT_TRUE(store->setInt("number", 42));
    ASSERT_TRUE(store->setString("digits", "42"));
    EXPECT_EQ(store->getInt("number"), 42);
    EXPECT_EQ(store->getString("number"), "");
    EXPECT_EQ(store->getString("number", "fallback"), "fallback");
    EXPECT_EQ(store->typeOf("number"), ValueType::Int);
    EXPECT_EQ(store->getString("digits"), "42");
    EXPECT_EQ(store->getInt("digits"), 0);
    EXPECT_EQ(store->getInt("digits", -5), -5);
    EXPECT_EQ(store->typeOf("digits"), ValueType::Text);

    // An empty text is a value, not an absence.
    ASSERT_TRUE(store->setString("empty", ""));
    EXPECT_TRUE(store->hasKey("empty"));
    EXPECT_EQ(store->getString("empty", "fallback"), "");

    // The extremes of a 32-bit int must survive storage. The fallback of 1 differs from both, so a
    // lost value cannot pass for a stored one.
    ASSERT_TRUE(store->setInt("min", INT32_MIN));
    ASSERT_TRUE(store->setInt("max", INT32_MAX));
    EXPECT_EQ(store->getInt("min", 1), INT32_MIN);
    EXPECT_EQ(store->getInt("max", 1), INT32_MAX);
}

// A key holds one value of one type: writing the other type replaces the old value instead of
// sitting beside it, which is why entries() still has one item after three writes to "k".
TEST_P(StoreSemantics, WritesReplaceAcrossTypesAndDeletesRemove) {
    auto store = openStore();
    ASSERT_TRUE(store->setInt("k", 1));
    ASSERT_TRUE(store->setString("k", "one"));
    EXPECT_EQ(store->typeOf("k"), ValueType::Text);
    EXPECT_EQ(store->getInt("k", -1), -1);
    EXPECT_EQ(store->getString("k"), "one");
    ASSERT_TRUE(store->setInt("k", 2));
    EXPECT_EQ(store->typeOf("k"), ValueType::Int);
    EXPECT_EQ(store->getString("k", "fallback"), "fallback");
    EXPECT_EQ(store->getInt("k"), 2);
    EXPECT_EQ(store->entries().size(), 1u);

    EXPECT_TRUE(store->deleteKey("k"));
    EXPECT_FALSE(store->hasKey("k"));
    EXPECT_TRUE(store->deleteKey("k")) << "deleting an absent key leaves the store as asked";

    ASSERT_TRUE(store->setInt("a", 1));
    ASSERT_TRUE(store->setString("b", "2"));
    EXPECT_TRUE(store->deleteAll());
    EXPECT_TRUE(store->entries().empty());
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
}

TEST_P(StoreSemantics, EntriesAreSortedByBytes) {
    auto store = openStore();
    // The byte length of a key picks its type, so the sorted list mixes both: odd lengths store
    // the first byte as an int, even lengths store the key as text. "a b" has 3 bytes and becomes
    // 97; "aa" has 2 and becomes "aa".
    for (const char* key : {"b", "\xC3\xA4", "a", "B", "aa", "a b", "_"})
        ASSERT_TRUE(std::string(key).size() % 2 ? store->setInt(key, static_cast<int>(key[0]))
                                                : store->setString(key, key));
    const auto entries = store->entries();
    std::vector<std::string> keys;
    for (const auto& e : entries) {
        keys.push_back(e.key);
        // Applies the same odd and even rule as the writing loop; the two must change together.
        if (e.key.size() % 2) {
            EXPECT_EQ(e.type, ValueType::Int) << e.key;
            EXPECT_EQ(e.number, static_cast<int>(e.key[0])) << e.key;
        } else {
            EXPECT_EQ(e.type, ValueType::Text) << e.key;
            EXPECT_EQ(e.text, e.key);
        }
    }
    // Order by unsigned byte value: B is 0x42, _ is 0x5F, a is 0x61. "a b" comes before "aa"
    // because a space is 0x20, and the two-byte key starting with 0xC3 comes last. Comparing
    // signed bytes would put that one first, and ignoring case would move "B".
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "_", "a", "a b", "aa", "b", "\xC3\xA4"}));
}

// Keys and values have to reach SQLite as data, not as part of the statement text or as patterns.
TEST_P(StoreSemantics, KeysAndValuesThatLookLikeSqlRoundTrip) {
    // Each string is stored under itself, so a mixed-up key shows as a wrong value. The entry with
    // an explicit length of 10 keeps the bytes after its zero byte; cut short there, it would
    // collide with the plain "nul" listed before it. The empty string is a valid key too.
    const std::vector<std::string> hostile = {"it's",
                                              "\"quoted\"",
                                              "a;b",
                                              "'; DROP TABLE kv; --",
                                              "x'); DELETE FROM kv; --",
                                              "%",
                                              "_",
                                              "%_*?",
                                              "",
                                              "nul",
                                              std::string("nul\0inside", 10),
                                              "NULL",
                                              "kv",
                                              "line\nbreak",
                                              "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xF0\x9F\x8E\xAE"};
    auto store = openStore();
    for (const auto& k : hostile)
        ASSERT_TRUE(store->setString(k, k)) << k;
    ASSERT_TRUE(store->deleteKey("%")) << "a pattern character must not match other keys";
    // On disk the checks below run on a freshly opened store, so the strings must also survive the
    // trip through the file.
    if (onDisk()) store = openStore();

    // One fewer than was written, for the deleted "%": 15 strings leave 14 entries. A delete that
    // matched by pattern would leave fewer.
    EXPECT_EQ(store->entries().size(), hostile.size() - 1);
    for (const auto& k : hostile) {
        if (k == "%")
            EXPECT_FALSE(store->hasKey(k));
        else
            EXPECT_EQ(store->getString(k, "absent"), k);
    }
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
}

// Changes a file through SQLite directly, behind the store's back. SQLite creates a missing file
// but not a missing folder, so the parent folder must exist. A failed ASSERT here ends this
// helper, not the test that called it.
void execSql(const std::string& file, const char* sql, bool keepLog = false) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Keeping the log means closing leaves the data in -wal, as a killed program would.
    if (keepLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Writes that do not come through the store under test: a second store on the same file in this
// process, or another process (the prefs tool while the game runs).
struct OtherWriter {
    const char* name;
    // Returns whether the change was carried out. `change` is a plain function pointer, so the
    // lambdas passed in cannot capture anything.
    bool (*apply)(const std::string& file, void (*change)(KeyValueStore&));
};

const OtherWriter kOtherWriters[] = {
    {"AnotherStore",
     [](const std::string& file, void (*change)(KeyValueStore&)) {
         // Closed again on return, before the store under test reads next.
         auto other = KeyValueStore::open(file);
         change(*other);
         return true;
     }},
    {"AnotherProcess",
     [](const std::string& file, void (*change)(KeyValueStore&)) {
         // The child opens a connection of its own, because an SQLite connection must not be used
         // across a fork. It leaves through _exit, which skips destructors and exit handlers, so
         // the copies of the parent's store and of the test runner's state are not torn down a
         // second time.
         const pid_t child = ::fork();
         if (child == 0) {
             auto other = KeyValueStore::open(file);
             change(*other);
             ::_exit(0);
         }
         int status = 0;
         // True when the child was started, waited for and exited with 0. A child that crashed was
         // ended by a signal, so WIFEXITED is false and the change counts as failed.
         return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0;
     }},
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const OtherWriter& w, std::ostream* os) {
    *os << w.name;
}

class StoreSharing : public StoreTest, public testing::WithParamInterface<OtherWriter> {
protected:
    // Runs one change through the current kind of writer while the store under test stays open.
    void other(void (*change)(KeyValueStore&)) { ASSERT_TRUE(GetParam().apply(file, change)); }
};

INSTANTIATE_TEST_SUITE_P(, StoreSharing, testing::ValuesIn(kOtherWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// One store stays open while the other writer adds a key, changes a type, deletes a key and clears
// the table. After each change the next read has to show the new state, whatever the open store
// may have remembered.
TEST_P(StoreSharing, ReadsSeeOurWritesAndEveryOtherWriterAtTheNextRead) {
    auto store = KeyValueStore::open(file);
    ASSERT_TRUE(store->setString("name", "ann"));
    // Reads "level" while it is absent, so a remembered absence would show up as a wrong answer
    // after the other writer sets it.
    EXPECT_EQ(store->getInt("level"), 0);

    // Our own write in between must not hide theirs.
    other([](KeyValueStore& s) { s.setInt("level", 3); });
    ASSERT_TRUE(store->setInt("coins", 10));
    EXPECT_EQ(store->getInt("level"), 3);
    EXPECT_EQ(store->getString("name"), "ann");

    other([](KeyValueStore& s) { s.setString("level", "three"); });
    EXPECT_EQ(store->getInt("level", -1), -1);
    EXPECT_EQ(store->getString("level"), "three");
    EXPECT_EQ(store->getInt("coins"), 10);

    other([](KeyValueStore& s) { s.deleteKey("name"); });
    EXPECT_FALSE(store->hasKey("name"));
    ASSERT_TRUE(store->setString("name", "bob"));
    EXPECT_EQ(store->getString("name"), "bob");
    // The three are level, coins and the "name" written again after the other writer deleted it.
    EXPECT_EQ(store->entries().size(), 3u);

    other([](KeyValueStore& s) { s.deleteAll(); });
    EXPECT_TRUE(store->entries().empty());
    EXPECT_EQ(store->getInt("coins", -1), -1);

    // A store emptied from outside must still take writes, and reopening proves that this one
    // landed in the file.
    ASSERT_TRUE(store->setInt("after", 1));
    store = KeyValueStore::open(file);
    EXPECT_EQ(store->getInt("after"), 1);
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
    EXPECT_TRUE(linesAt(LogLevel::Warning).empty());
}

// The table taken away by someone else while we play: reads give their fallbacks, each with an error
// naming the file, instead of an old copy passing for the store.
TEST_F(StoreTest, TableTakenAwayUnderAnOpenStoreReadsAsFallbackWithAnError) {
    auto store = KeyValueStore::open(file);
    ASSERT_TRUE(store->setInt("level", 4));
    EXPECT_EQ(store->getInt("level"), 4);
    execSql(file, "DROP TABLE kv");
    EXPECT_EQ(store->getInt("level", -1), -1);
    EXPECT_TRUE(store->entries().empty());
    const auto errors = linesAt(LogLevel::Error);
    // One error for getInt and one for entries(): each failed read reports on its own.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find(file), std::string::npos) << errors[0];
}

// The writer in the durability test: the value for each numbered write, so both sides agree on it.
Entry numbered(int round, int i) {
    // The value depends on nothing but round and index, so the parent can rebuild what the child
    // wrote. Round 2, write 5 is the int 200005 under "r2/5". Numbers rise from round to round as
    // long as a round makes fewer than 100000 writes.
    Entry e{"r" + std::to_string(round) + "/" + std::to_string(i), ValueType::Int, {}, round * 100000 + i};
    if (i % 4 == 0) {
        e.type = ValueType::Text;
        // Text entries carry no number, so the field is zeroed to equal what the store returns.
        // The text length runs from 20000 to 80000 filler characters: for write 8, 8 % 7 is 1,
        // giving 30000.
        e.number = 0;
        // Long enough to spill over pages, so the log grows fast and checkpoints happen during the test.
        e.text = e.key + ":" + std::string(static_cast<std::size_t>(20000 + i % 7 * 10000), 'x');
    }
    return e;
}

// Body of the child process. It ends by SIGKILL, or by _exit with 2 when the store refuses a write
// and 3 when the pipe does. An index is sent after both of its writes have returned true, so
// whatever the parent reads from the pipe is a promise the file has to keep. A write this small
// goes into a pipe whole, so the parent gets complete ints.
[[noreturn]] void writeUntilKilled(const std::string& file, int round, int ackFd) {
    auto store = KeyValueStore::open(file);
    for (int i = 0;; ++i) {
        Entry e = numbered(round, i);
        bool done =
            e.type == ValueType::Text ? store->setString(e.key, e.text) : store->setInt(e.key, e.number);
        // One key every write overwrites: after a kill it holds the last acknowledged value or a later one.
        done = done && store->setInt("latest", round * 100000 + i);
        if (!done) ::_exit(2);
        // Only now is the write acknowledged.
        if (::write(ackFd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(3);
    }
}

// How many times the writer is killed: IRONPULSE_STORE_KILLS, else 100 (`make stress` asks for 1000).
int killRounds() {
    const char* text = std::getenv("IRONPULSE_STORE_KILLS");
    // Unset, unreadable as a number, zero and negative all end up as 0 or less here and give the
    // default of 100.
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 100;
}

// Each round forks a writer, kills it at a random moment, collects its acknowledgements from the
// pipe, then opens the file and looks for each acknowledged write. Data from earlier rounds is
// checked again, since a later kill or recovery could also lose it.
TEST_F(StoreTest, KilledWriterLosesNoAcknowledgedWrite) {
    const int rounds = killRounds();
    // A fixed seed repeats the delays, though not the exact point in the writer's work at which a
    // kill lands.
    const unsigned seed = 20261222;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 60000);
    // Number of acknowledged writes by round. Indices start at 0 without gaps, so a count of 3
    // stands for writes 0, 1 and 2.
    std::vector<int> acked(static_cast<std::size_t>(rounds), 0);
    int firstKept = 0; // rounds before this were cleared from the store to keep it small
    int kills = 0;

    for (int round = 0; round < rounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child keeps the write end. The parent then closes its own copy of that end, or the
        // read loop below would wait forever instead of seeing the end of the pipe once the writer
        // is dead.
        if (pid == 0) {
            ::close(fds[0]);
            writeUntilKilled(file, round, fds[1]);
        }
        ::close(fds[1]);
        // Every other round dies while it may still be opening or recovering the store.
        if (round % 2 == 1) {
            // Odd rounds wait up to ten seconds for the first acknowledgement, so their kill falls
            // among the writes.
            pollfd ready{fds[0], POLLIN, 0};
            ::poll(&ready, 1, 10000);
        }
        // Up to 60 ms more, counted from the first acknowledgement in odd rounds and from the fork
        // in even ones.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        // Waiting also makes sure the writer is gone, and its file locks with it, before the store
        // is opened here.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A writer that stopped with exit code 2 or 3 was not ended by a signal, so a refused
        // write fails the test here instead of passing as a kill.
        ASSERT_TRUE(WIFSIGNALED(status))
            << "round " << round << ": writer stopped by itself, status " << status;
        ++kills;

        int& count = acked[static_cast<std::size_t>(round)];
        int index = 0;
        // The pipe keeps what was sent after its writer dies, so this drains the acknowledgements
        // and then gets 0 at the end.
        while (::read(fds[0], &index, sizeof index) == static_cast<ssize_t>(sizeof index)) {
            ASSERT_EQ(index, count) << "acknowledgements arrive in order";
            ++count;
        }
        ::close(fds[0]);

        // The first open after the kill, so it has to cope with whatever log the writer left
        // behind.
        auto store = KeyValueStore::open(file);
        ASSERT_FALSE(store->inMemory());
        ASSERT_TRUE(movedAside(dir.path()).empty())
            << "round " << round << ": a killed writer damaged the store";
        std::map<std::string, Entry> found;
        for (auto& e : store->entries())
            found.emplace(e.key, std::move(e));
        // Checks one way: each acknowledged write must be there, while extra entries are allowed,
        // because the writer may have stored a value and died before sending its index.
        for (int r = firstKept; r <= round; ++r)
            for (int i = 0; i < acked[static_cast<std::size_t>(r)]; ++i) {
                const Entry want = numbered(r, i);
                auto it = found.find(want.key);
                ASSERT_NE(it, found.end()) << "acknowledged write " << want.key << " is missing";
                EXPECT_EQ(it->second.type, want.type) << want.key;
                EXPECT_EQ(it->second.text, want.text) << want.key;
                EXPECT_EQ(it->second.number, want.number) << want.key;
            }
        // With 5 acknowledgements in round 3 the value must be at least 300004; it may be higher
        // if the writer died between storing and acknowledging. With none, "latest" may still come
        // from an earlier round or be absent, so there is nothing to compare.
        if (count > 0) {
            EXPECT_GE(store->getInt("latest"), round * 100000 + count - 1) << "round " << round;
        }
        // A store that only grows would make later rounds slower and slower.
        if (round % 25 == 24) {
            // Happens after rounds 24, 49, 74 and so on. firstKept has to move along with it, or
            // the next round would look for writes deleted here.
            ASSERT_TRUE(store->deleteAll());
            firstKept = round + 1;
        }
    }
    int writes = 0;
    for (int n : acked)
        writes += n;
    RecordProperty("kills", kills);
    RecordProperty("acknowledgedWrites", writes);
    std::printf("%d kills, %d acknowledged writes, none lost\n", kills, writes);
    // Of two neighbouring rounds one is odd and waited for an acknowledgement, so a sum of 0 means
    // the writers got nowhere and the checks above had nothing to test.
    EXPECT_GT(acked[static_cast<std::size_t>(rounds - 1)] + acked[static_cast<std::size_t>(rounds - 2)], 0)
        << "the writers never got a write done";
    // Covers the opens made by this process; a killed child logged into its own copy of memory.
    EXPECT_TRUE(linesAt(LogLevel::Warning).empty());
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());
}

struct Damage {
    const char* name;
    // Called with a path where nothing exists yet; leaves behind a file that the store must not
    // accept as its own.
    void (*make)(const std::string& file);
};

const Damage kDamages[] = {
    {"Garbage",
     [](const std::string& file) {
         // The fixed seed gives the same garbage in each run.
         std::mt19937 random(7);
         std::string bytes(8192, '\0');
         for (auto& b : bytes)
             b = static_cast<char>(random());
         writeBytes(file, bytes);
     }},
    {"TruncatedStore",
     [](const std::string& file) {
         {
             // The inner scope closes the store before the file is cut, so the connection is not
             // still open on it.
             auto store = KeyValueStore::open(file);
             for (int i = 0; i < 200; ++i)
                 store->setString("key" + std::to_string(i), std::string(300, 'v'));
         }
         // SQLite's header records the database size in pages, so after the cut it promises more
         // pages than the file has.
         fs::resize_file(file, fs::file_size(file) / 2);
     }},
    {"OtherProgramsTables",
     [](const std::string& file) {
         fs::create_directories(fs::path(file).parent_path());
         // A sound SQLite database that belongs to something else: it must be kept, not added to
         // or overwritten.
         execSql(file,
                 "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('ann', 3);");
     }},
    {"OtherTablesWithPendingLog",
     [](const std::string& file) {
         fs::create_directories(fs::path(file).parent_path());
         // keepLog leaves the rows in the -wal file, so moving the main file aside alone would
         // lose them.
         execSql(file,
                 "PRAGMA journal_mode=WAL; CREATE TABLE scores (name TEXT, points INTEGER);"
                 "INSERT INTO scores VALUES ('ann', 3);",
                 true);
     }},
    {"StoreTableOfAnotherShape",
     [](const std::string& file) {
         fs::create_directories(fs::path(file).parent_path());
         // The table name matches but its columns do not, so the name alone must not be enough to
         // accept a file.
         execSql(file, "CREATE TABLE kv (key TEXT PRIMARY KEY, value); INSERT INTO kv VALUES ('level', 3);");
     }},
};

void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class StoreRecovery : public StoreTest, public testing::WithParamInterface<Damage> {};

INSTANTIATE_TEST_SUITE_P(, StoreRecovery, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// For each kind of damage the file must move aside byte for byte, a working empty store must take
// its place, and one warning must name both paths.
TEST_P(StoreRecovery, DamagedFileIsMovedAsideIntactAndReplaced) {
    GetParam().make(file);
    // Taken before the open, which may change or move these files. The key is the suffix, empty
    // for the main file.
    std::map<std::string, std::string> original;
    for (const char* suffix : {"", "-wal"})
        if (fs::exists(file + suffix)) original[suffix] = bytesOf(file + suffix);
    Log::clear();

    auto store = KeyValueStore::open(file);
    EXPECT_FALSE(store->inMemory());
    EXPECT_TRUE(store->entries().empty());
    const auto aside = movedAside(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    // rfind from position 0 can match at the start only, which makes this a prefix test.
    EXPECT_EQ(aside[0].rfind(file + ".corrupt-", 0), 0u) << aside[0];
    // The suffix must follow the new name, because SQLite looks for a log under the database's
    // name plus "-wal". Comparing inside EXPECT_TRUE keeps the raw bytes out of a failure message.
    for (const auto& [suffix, bytes] : original)
        EXPECT_TRUE(bytesOf(aside[0] + suffix) == bytes) << "moved-aside " << suffix << " differs";
    const auto warnings = linesAt(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(file), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(aside[0]), std::string::npos) << warnings[0];
    EXPECT_TRUE(linesAt(LogLevel::Error).empty());

    ASSERT_TRUE(store->setInt("after", 7));
    // The replacement must open as a healthy store: the warning count stays at 1, so nothing was
    // moved a second time.
    store = KeyValueStore::open(file);
    EXPECT_EQ(store->getInt("after"), 7);
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
}

// 300 keys on about 19 pages, written out to the main file (no log left), so one page can be garbled.
std::map<std::string, std::string> writeStoreOfPages(const std::string& file) {
    std::map<std::string, std::string> written;
    auto store = KeyValueStore::open(file);
    for (int i = 0; i < 300; ++i) {
        // Keys run from key1000 to key1299, equally long so that byte order is also number order.
        // Values are 200 copies of one letter going round the alphabet: i = 27 gives "b".
        std::string key = "key" + std::to_string(1000 + i), value(200, static_cast<char>('a' + i % 26));
        EXPECT_TRUE(store->setString(key, value));
        written[key] = value;
    }
    return written;
}

// Overwrites one 4096-byte page, counted from 0. Opening for both reading and writing keeps the
// rest of the file, where a plain output stream would empty it. Page 0 holds the SQLite header, so
// callers pick one from the middle.
void garblePage(const std::string& file, std::size_t page) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(page * 4096));
    std::mt19937 random(11);
    for (int i = 0; i < 4096; ++i)
        f.put(static_cast<char>(random()));
}

TEST_F(StoreTest, DamagedStoreCarriesEveryKeyThatCanStillBeRead) {
    const auto written = writeStoreOfPages(file);
    ASSERT_FALSE(fs::exists(file + "-wal"));
    const auto pages = fs::file_size(file) / 4096;
    // Makes sure the keys are spread over enough pages for one bad page to be a small share of
    // them.
    ASSERT_GE(pages, 15u);
    garblePage(file, pages / 2);
    Log::clear();

    auto store = KeyValueStore::open(file);
    EXPECT_FALSE(store->inMemory());
    ASSERT_EQ(movedAside(dir.path()).size(), 1u);
    const auto entries = store->entries();
    // A page of 4096 bytes has room for at most 20 values of 200 bytes, so losing one leaves well
    // over 250 of the 300 keys. Fewer than 300 proves that the garbled page did hold keys.
    EXPECT_GT(entries.size(), 250u) << "one bad page costs the keys of that page only";
    EXPECT_LT(entries.size(), 300u);
    for (const auto& e : entries) {
        auto it = written.find(e.key);
        ASSERT_NE(it, written.end()) << "no key is made up: " << e.key;
        EXPECT_EQ(e.text, it->second) << e.key;
    }
    EXPECT_EQ(store->condition().keysKept, static_cast<int>(entries.size()));
    EXPECT_EQ(store->condition().unreadableParts, 1);
    const auto warnings = linesAt(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(std::to_string(entries.size()) + " keys could still be read"),
              std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("lost: the keys in 1 unreadable part"), std::string::npos) << warnings[0];

    // What was carried over is saved for good.
    store = KeyValueStore::open(file);
    // Same number of keys and no second warning: the rescued keys are in the new file, which opens
    // as undamaged.
    EXPECT_EQ(store->entries().size(), entries.size());
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 1u);
}

// Looking changes nothing: no file is created, and a damaged one is reported and left where it is.
TEST_F(StoreTest, OpeningForReadingLeavesEveryFileAsItIs) {
    std::string why;
    // A missing file is not a failure when reading: the result is an empty store, and `why` is
    // shown just if none comes back.
    auto none = KeyValueStore::openForReading(file, why);
    ASSERT_TRUE(none) << why;
    EXPECT_TRUE(none->entries().empty());
    EXPECT_FALSE(fs::exists(fs::path(file).parent_path())) << "not even the folder is made";

    const auto written = writeStoreOfPages(file);
    garblePage(file, fs::file_size(file) / 4096 / 2);
    const std::string before = bytesOf(file);
    auto seen = KeyValueStore::openForReading(file, why);
    ASSERT_TRUE(seen) << why;
    // Damage is told through condition() here, while the keys that can still be read are served
    // from the file in place.
    EXPECT_FALSE(seen->condition().damage.empty());
    EXPECT_GT(seen->entries().size(), 250u);
    EXPECT_TRUE(bytesOf(file) == before);
    EXPECT_TRUE(movedAside(dir.path()).empty());
    for (const char* suffix : {"-wal", "-journal"})
        EXPECT_FALSE(fs::exists(file + suffix)) << suffix;

    // A path that is a folder gives no store at all, with the reason in `why`.
    EXPECT_FALSE(KeyValueStore::openForReading(dir.path().string(), why));
    EXPECT_NE(why.find("folder"), std::string::npos) << why;
}

// Two recoveries in quick succession can fall within the same second, so the time in the name is
// not enough to keep the second copy from replacing the first.
TEST_F(StoreTest, RepeatedDamageKeepsEveryCopy) {
    for (const char* garbage : {"first damaged file", "second damaged file"}) {
        writeBytes(file, std::string(garbage) + std::string(4096, '!'));
        // The temporary store closes at the end of this statement, before the next round
        // overwrites its file with garbage.
        ASSERT_FALSE(KeyValueStore::open(file)->inMemory());
    }
    const auto aside = movedAside(dir.path());
    ASSERT_EQ(aside.size(), 2u);
    // Joined, so the test does not depend on which copy sorts first.
    std::string contents = bytesOf(aside[0]) + bytesOf(aside[1]);
    EXPECT_NE(contents.find("first damaged file"), std::string::npos);
    EXPECT_NE(contents.find("second damaged file"), std::string::npos);
    EXPECT_EQ(linesAt(LogLevel::Warning).size(), 2u);
}

// SQLite reads a zero-length file as an empty database: nothing to recover, nothing to move.
TEST_F(StoreTest, ZeroLengthFileIsAnEmptyStore) {
    writeBytes(file, "");
    auto store = KeyValueStore::open(file);
    EXPECT_FALSE(store->inMemory());
    ASSERT_TRUE(store->setInt("level", 2));
    store = KeyValueStore::open(file);
    EXPECT_EQ(store->getInt("level"), 2);
    EXPECT_TRUE(movedAside(dir.path()).empty());
    EXPECT_TRUE(Log::lines().empty());
}

// When no file can be opened the player still gets a working store, held in memory, with one error
// saying so. Nothing may be moved or replaced at the given path.
TEST_F(StoreTest, UnusableLocationFallsBackToMemory) {
    // Root ignores permission bits, so use places no one can write a file: under a file, and a folder.
    const std::string underFile = (dir.path() / "plain-file" / "store.sqlite3").string();
    writeBytes(dir.path() / "plain-file", "not a folder");
    fs::create_directories(dir.path() / "folder");
    for (const std::string& path : {underFile, (dir.path() / "folder").string()}) {
        SCOPED_TRACE(path);
        Log::clear();
        auto store = KeyValueStore::open(path);
        EXPECT_TRUE(store->inMemory());
        // path() keeps giving the place that was asked for, even though nothing is stored there.
        EXPECT_EQ(store->path(), path);
        const auto errors = linesAt(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("in-memory"), std::string::npos) << errors[0];
        EXPECT_TRUE(linesAt(LogLevel::Warning).empty()) << "nothing there is damaged";
        EXPECT_TRUE(store->setString("name", "ann"));
        EXPECT_EQ(store->getString("name"), "ann");
    }
    EXPECT_EQ(bytesOf(dir.path() / "plain-file"), "not a folder");
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_TRUE(movedAside(dir.path()).empty());
}

// On Linux an open file goes on accepting writes after its name is removed, so a write could
// succeed into data that no later open would find. The store has to notice this and return false.
TEST_F(StoreTest, WriteToRemovedFileIsNotReportedDone) {
    auto store = KeyValueStore::open(file);
    ASSERT_TRUE(store->setInt("a", 1));
    fs::remove(file);
    EXPECT_FALSE(store->setInt("b", 2));
    const auto errors = linesAt(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(file), std::string::npos) << errors[0];
}

// Stands in for a full disk: files may not grow past `bytes` until the guard ends.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops: by default SIGXFSZ kills the process, while
    // ignored it lets the write fail with an error SQLite can report. The soft limit alone is
    // lowered, so it can be raised again without privileges. Both settings hold for the whole
    // process, so keep the scope short.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Lifts the limit first, so the old signal handling does not return while a write could still
    // hit it.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_;
};

TEST_F(StoreTest, FailedWriteIsReportedAndLosesNothing) {
    auto store = KeyValueStore::open(file);
    ASSERT_TRUE(store->setString("save", "old"));
    {
        // The limit is the present size of the log, so the log cannot grow at all, and the 1 MiB
        // value has nowhere to go.
        FileSizeLimit full(fs::file_size(file + "-wal"));
        EXPECT_FALSE(store->setString("save", std::string(1 << 20, 'x')));
    }
    EXPECT_EQ(linesAt(LogLevel::Error).size(), 1u);
    // The failed write must be undone as a whole: the old value reads back now and after
    // reopening, and the next write works once the limit is gone.
    EXPECT_EQ(store->getString("save"), "old");
    EXPECT_TRUE(store->setInt("next", 1));
    store = KeyValueStore::open(file);
    EXPECT_EQ(store->getString("save"), "old");
    EXPECT_EQ(store->getInt("next"), 1);
    EXPECT_TRUE(movedAside(dir.path()).empty());
}

// Puts an environment variable back as it was, so a test can change it without affecting later
// ones.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        // Copies the text, since the pointer from getenv may not survive a later setenv. The
        // optional stays empty for an unset variable, which keeps unset apart from set but empty.
        if (const char* v = std::getenv(name)) saved_ = v;
    }
    ~EnvGuard() { set(saved_ ? saved_->c_str() : nullptr); }
    // Null removes the variable; an empty string sets it to empty.
    void set(const char* value) const { value ? ::setenv(name_, value, 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(StoreDefaultPath, FollowsXdgDataHomeThenHome) {
    struct Case {
        const char* dataHome;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME wins over HOME. Unset, empty and relative values all fall back to
    // .local/share under HOME.
    const Case cases[] = {
        {"/data", "/data/ironpulse/store.sqlite3"},
        {nullptr, "/home/ann/.local/share/ironpulse/store.sqlite3"},
        {"", "/home/ann/.local/share/ironpulse/store.sqlite3"},
        {"relative/data", "/home/ann/.local/share/ironpulse/store.sqlite3"},
    };
    EnvGuard dataHome("XDG_DATA_HOME"), home("HOME");
    home.set("/home/ann");
    for (const auto& c : cases) {
        dataHome.set(c.dataHome);
        EXPECT_EQ(KeyValueStore::defaultPath(), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
    }
}

} // namespace
} // namespace ip
