// JsonDoc: level-data JSON read with the line and column of every value, so loading errors can
// point into the file. Comments (// and /* */) are allowed; everything else is strict JSON.
#pragma once

#include "engine/core/TextFile.h" // printable() and inQuotes() for messages

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ip {

struct SourcePos {
    int line = 1;
    int column = 1;
};

struct JsonDoc {
    std::string file; // as shown in messages
    nlohmann::json root;
    // JSON pointer ("/0/components/2/fireRate") -> where that member's key (or element) starts.
    std::unordered_map<std::string, SourcePos> positions;

    // Position of `pointer`, or of its nearest recorded ancestor.
    SourcePos at(std::string_view pointer) const;
    // "file:line:column"
    std::string where(std::string_view pointer) const;
    // The JSON pointer of `node`, a value inside `root` ("" when it is not): worked out by a search,
    // for messages only, so readers need not carry pointers along.
    std::string pointerOf(const nlohmann::json& node) const;
};

// Parses `text`; on failure returns nothing and sets `error` to "file:line:column: what".
std::optional<JsonDoc> parseJsonDoc(std::string_view text, std::string file, std::string& error);
std::optional<JsonDoc> loadJsonDoc(const std::string& path, std::string shownName, std::string& error);

// Escapes a key for use in a JSON pointer.
std::string pointerKey(std::string_view key);

} // namespace ip
