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

    // Opens or creates the store at `path`, creating parent directories. A damaged file is moved aside
    // to `<path>.corrupt-<UTC time>` and a fresh store takes its place; when no store can be kept at
    // `path` at all, the result is an in-memory store (inMemory() is true, path() is still `path`).
    static std::unique_ptr<KeyValueStore> open(const std::string& path);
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

private:
    struct Impl;
    explicit KeyValueStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace ip
