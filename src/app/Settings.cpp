#include "app/Settings.h"

#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/platform/Device.h"
#include "engine/scene/JsonDoc.h"

#include <filesystem>

namespace ip::app {

bool applySettings(World& world, const std::string& contentDir, std::string& error) {
    const std::string path = contentDir + "/settings.json";
    if (!std::filesystem::exists(path)) return true;
    auto doc = loadJsonDoc(path, "settings.json", error);
    if (!doc) return false;
    const auto& root = doc->root;
    if (!root.is_object()) {
        error = doc->where("") + ": settings must be an object";
        return false;
    }

    std::vector<std::string> prefixes;
    if (auto it = root.find("storeAddresses"); it != root.end()) {
        if (!it->is_array()) {
            error = doc->where("/storeAddresses") + ": expected a list of address prefixes";
            return false;
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            if (!(*it)[i].is_string()) {
                error = doc->where("/storeAddresses/" + std::to_string(i)) + ": expected text";
                return false;
            }
            prefixes.push_back((*it)[i].get<std::string>());
        }
    }

    if (auto it = root.find("input"); it != root.end()) {
        std::string why;
        world.input().loadBindings(*it, why);
        if (!why.empty()) {
            error = doc->where("/input") + ": " + why;
            return false;
        }
    }
    for (const auto& p : prefixes)
        if (!world.device().allowStoreAddress(p)) {
            error = doc->where("/storeAddresses") + ": address prefix must start with a scheme: " + p;
            return false;
        }
    return true;
}

} // namespace ip::app
