// AnimData: reading helpers shared by the clip and controller files. Every check names the file,
// line and column of the value it refuses; the first failure is the one reported.
#pragma once

#include "engine/scene/JsonDoc.h"

#include <string>

namespace ip::anim {

using Json = nlohmann::json;

class DocReader {
public:
    DocReader(const JsonDoc& doc, std::string& error) : doc_(doc), error_(error) {}

    bool fail(const std::string& pointer, const std::string& what) {
        if (error_.empty()) error_ = doc_.where(pointer) + ": " + what;
        return false;
    }
    std::string where(const std::string& pointer) const { return doc_.where(pointer); }

    // An object whose members are all among `known`.
    bool onlyKeys(const Json& j, const std::string& pointer, const char* what,
                  std::initializer_list<const char*> known);
    bool number(const Json& j, const std::string& pointer, float& out);
    bool integer(const Json& j, const std::string& pointer, int& out);
    bool boolean(const Json& j, const std::string& pointer, bool& out);
    bool text(const Json& j, const std::string& pointer, std::string& out);
    bool vec3(const Json& j, const std::string& pointer, float out[3]);

private:
    const JsonDoc& doc_;
    std::string& error_;
};

inline std::string member(const std::string& pointer, const std::string& key) {
    return pointer + "/" + pointerKey(key);
}
inline std::string element(const std::string& pointer, std::size_t i) {
    return pointer + "/" + std::to_string(i);
}

} // namespace ip::anim
