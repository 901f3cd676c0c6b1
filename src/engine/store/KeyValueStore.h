// KeyValueStore: the game's saved progress, text and 32-bit integers under string keys.
// Every write is on disk when the call returns. Nothing here throws; failures are logged and reported
// through the return value. A store is used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class KeyValueStore {
public:
    enum class ValueType { Text, Int };

    struct Entry {
        std::string key;
        ValueType type;
        std::string text;       // set when type is Text
        std::int32_t number{0}; // set when type is Int
    };

    // What opening found at the path.
    struct Condition {
        // The file can be read but not written: the store holds a copy of it in memory, and nothing
        // written this run reaches the file.
        bool readOnly = false;
        // Why the file was judged damaged; empty when it was not.
        std::string damage;
        // Of a damaged file: the keys that could still be read (and were carried over), the stretches
        // of the file that could not be read at all, and the rows whose value no store holds.
        int keysKept = 0;
        int unreadableParts = 0;
        int droppedValues = 0;

        // "300 keys could still be read; lost: the keys in 1 unreadable part of the file"
        std::string salvageText() const;
    };

    // Opens or creates the store at `path`, creating parent directories. A damaged file is moved aside
    // to `<path>.corrupt-<UTC time>` and a fresh store takes its place, holding every key that could
    // still be read from it. A file that can be read but not written is read into memory (see
    // Condition::readOnly). When no store can be kept at `path` at all, the result is an empty
    // in-memory store (inMemory() is true, path() is still `path`).
    static std::unique_ptr<KeyValueStore> open(const std::string& path);
    // For looking only: never creates, moves or writes anything. The result is an in-memory copy of
    // what can be read at `path` (empty when there is no file); a damaged file is left as it is and
    // reported through condition(). Null, with the reason, when the file cannot be read at all.
    static std::unique_ptr<KeyValueStore> openForReading(const std::string& path, std::string& why);
    static std::unique_ptr<KeyValueStore> openInMemory();
    // $XDG_DATA_HOME/ironpulse/store.sqlite3, else $HOME/.local/share/ironpulse/store.sqlite3.
    static std::string defaultPath();

    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // A key holds one value of one type; reading it as the other type gives the fallback.
    std::string getString(std::string_view key) const { return getString(key, {}); }
    std::string getString(std::string_view key, std::string_view fallback) const;
    std::int32_t getInt(std::string_view key) const { return getInt(key, 0); }
    std::int32_t getInt(std::string_view key, std::int32_t fallback) const;
    bool hasKey(std::string_view key) const { return typeOf(key).has_value(); }
    std::optional<ValueType> typeOf(std::string_view key) const;
    // Sorted by key, byte order.
    std::vector<Entry> entries() const;

    // True once the change is committed (durably, for a store on disk); false, with an error logged,
    // when it was not.
    bool setString(std::string_view key, std::string_view value);
    bool setInt(std::string_view key, std::int32_t value);
    bool deleteKey(std::string_view key);
    bool deleteAll();

    const std::string& path() const;
    bool inMemory() const;
    const Condition& condition() const;

private:
    struct Impl;
    explicit KeyValueStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ip
