/*
 * Reads settings.json from the content folder and carries its sections into the world's input,
 * device, ads, physics and layer names. Most sections are first checked and collected in locals,
 * then handed over near the end. Store address prefixes and layer names are gathered early because
 * later sections are checked against them before the world knows them. The first mistake stops the
 * reading, with an error naming its place in the document. Top-level sections that are not looked
 * up here are ignored, so other services can keep theirs in the same file.
 */
#include "app/Settings.h"

#include "app/Options.h"

#include "engine/core/Layers.h"
#include "engine/core/TextFile.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/scene/JsonDoc.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>

namespace ip::app {

namespace {

bool apply(World& world, const std::string& contentDir, std::string& error) {
    const std::string path = contentDir + "/settings.json";
    std::error_code ec;
    // The link itself is examined, not what it points to, so a dangling symlink goes on to the
    // loader instead of passing for a missing file. With `ec` given, a failed query does not
    // throw; it yields a type other than not_found, and the load is tried.
    if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
        return true;
    auto doc = loadJsonDoc(path, "settings.json", error);
    if (!doc) return false;
    const auto& root = doc->root;
    // Calling find on an array or a bare value would just report nothing found, and the whole file
    // would be ignored without a word.
    if (!root.is_object()) {
        error = doc->where("") + ": settings must be an object";
        return false;
    }

    // Kept aside because they are needed twice: to check "storePages" below, and for the world's
    // own device at the end.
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

    // "layers": {"8": "Player", ...} names the free layers.
    std::vector<std::pair<int, std::string>> layerNames;
    if (auto it = root.find("layers"); it != root.end()) {
        if (!it->is_object()) {
            error = doc->where("/layers") + ": expected an object of layer numbers to names";
            return false;
        }
        for (auto& [key, value] : it->items()) {
            std::string where = doc->where("/layers/" + key);
            // Text that is no integer becomes -1, so one range test refuses it along with negative
            // and too large numbers: "8" gives 8, while "abc" and "-3" are both refused.
            const int n = parseInt32(key).value_or(-1);
            if (n < 0 || n >= Layers::kCount) {
                error = where + ": \"" + key + "\" is not a layer number (0 to 31)";
                return false;
            }
            if (!value.is_string() || value.get<std::string>().empty()) {
                error = where + ": expected a layer name";
                return false;
            }
            layerNames.emplace_back(n, value.get<std::string>());
        }
    }
    // Turns a number or a name into a layer number, or -1 when it is neither. Names from this file
    // must be searched here, since Layers::define has not run for them yet. With "8": "Player" in
    // the file, both 8 and "Player" give 8.
    auto layerOf = [&](const nlohmann::json& j) -> int {
        if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() < Layers::kCount) return j.get<int>();
        if (!j.is_string()) return -1;
        for (auto& [n, name] : layerNames)
            if (name == j.get<std::string>()) return n;
        auto known = Layers::fromName(j.get<std::string>());
        return known ? *known : -1;
    };

    // "physics": {"gravity": [x, y, z], "ignoreLayerCollisions": [["Player", "Bullets"], ...]}
    std::optional<Vec3> gravity;
    // Held as numbers, so applying them later does not depend on the names.
    std::vector<std::pair<int, int>> ignored;
    if (auto it = root.find("physics"); it != root.end()) {
        if (!it->is_object()) {
            error = doc->where("/physics") + ": expected an object";
            return false;
        }
        // Unlike at the top level, an unknown key in this section is an error, so a misspelt
        // setting is reported instead of having no effect.
        for (auto& [key, value] : it->items()) {
            std::string where = doc->where("/physics/" + key);
            if (key == "gravity") {
                if (!value.is_array() || value.size() != 3 || !value[0].is_number() ||
                    !value[1].is_number() || !value[2].is_number()) {
                    error = where + ": expected an array of 3 numbers";
                    return false;
                }
                gravity = Vec3(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
            } else if (key == "ignoreLayerCollisions") {
                if (!value.is_array()) {
                    error = where + ": expected a list of layer pairs";
                    return false;
                }
                for (std::size_t i = 0; i < value.size(); ++i) {
                    const auto& pair = value[i];
                    // Anything but a two-element array gives -1 for both sides and so shares the
                    // error for an unknown layer. With "Player" on layer 8, ["Player", 9] gives
                    // the pair (8, 9).
                    int a = pair.is_array() && pair.size() == 2 ? layerOf(pair[0]) : -1;
                    int b = pair.is_array() && pair.size() == 2 ? layerOf(pair[1]) : -1;
                    if (a < 0 || b < 0) {
                        error = doc->where("/physics/ignoreLayerCollisions/" + std::to_string(i)) +
                                ": expected two layers (names or numbers 0 to 31)";
                        return false;
                    }
                    ignored.emplace_back(a, b);
                }
            } else {
                error = where + ": unknown physics setting \"" + key + "\"";
                return false;
            }
        }
    }

    // "ads": the ad units of the mobile ads service and the video-ad service's game identifier.
    AdSettings adSettings;
    // Pairs each accepted key with the member it fills. The pointers lead into `adSettings`, so it
    // may be moved from only after the loop that uses them.
    const std::pair<const char*, std::string*> adKeys[] = {
        {"rewardedVideoUnit", &adSettings.rewardedVideoUnit},
        {"interstitialUnit", &adSettings.interstitialUnit},
        {"smartBannerUnit", &adSettings.smartBannerUnit},
        {"topLeftUnit", &adSettings.topLeftUnit},
        {"topRightUnit", &adSettings.topRightUnit},
        {"bottomUnit", &adSettings.bottomUnit},
        {"videoGameId", &adSettings.videoGameId}};
    // Records that the section exists, even if it is empty: "ads": {} still hands default settings
    // to the service.
    bool hasAds = false;
    if (auto it = root.find("ads"); it != root.end()) {
        hasAds = true;
        if (!it->is_object()) {
            error =
                doc->where("/ads") + ": \"ads\" must be an object of ad units and the video game identifier";
            return false;
        }
        for (auto& [key, value] : it->items()) {
            std::string* target = nullptr;
            for (auto& [name, field] : adKeys)
                if (key == name) target = field;
            if (!target) {
                error = doc->where("/ads/" + key) + ": unknown ad setting \"" + key + "\"";
                return false;
            }
            if (!value.is_string()) {
                error = doc->where("/ads/" + key) + ": ad setting \"" + key + "\" must be text";
                return false;
            }
            *target = value.get<std::string>();
        }
    }

    // "storePages": {"game": address, "promotedGame": address}; each must be one the game may open.
    StorePages storePages;
    bool hasStorePages = false;
    if (auto it = root.find("storePages"); it != root.end()) {
        hasStorePages = true;
        if (!it->is_object()) {
            error = doc->where("/storePages") +
                    ": \"storePages\" must be an object with \"game\" and \"promotedGame\"";
            return false;
        }
        // A scratch device holds the file's prefixes, so pages can be checked before the world's
        // own device has them. A prefix it refuses is not reported here; the loop that fills the
        // world's device does that.
        Device allowed;
        for (const auto& p : prefixes)
            allowed.allowStoreAddress(p);
        for (auto& [key, value] : it->items()) {
            std::string where = doc->where("/storePages/" + key);
            std::string* target = key == "game"           ? &storePages.game
                                  : key == "promotedGame" ? &storePages.promotedGame
                                                          : nullptr;
            if (!target) {
                error = where + ": unknown store page \"" + key + "\"";
                return false;
            }
            // The type test must come first, because get<std::string>() throws on a value that is
            // not text.
            if (!value.is_string() || !allowed.addressAllowed(value.get<std::string>())) {
                error = where + ": store page \"" + key +
                        "\" must be an http(s) address or one under a prefix of \"storeAddresses\"";
                return false;
            }
            *target = value.get<std::string>();
        }
    }

    // "mouseLook": {"sensitivity": 1, "invertY": false}
    std::optional<LookSettings> look;
    if (auto it = root.find("mouseLook"); it != root.end()) {
        if (!it->is_object()) {
            error =
                doc->where("/mouseLook") + ": expected {\"sensitivity\": number, \"invertY\": true or false}";
            return false;
        }
        // Starts from the defaults, so a key left out gets its default rather than the world's
        // present value.
        look.emplace();
        for (auto& [key, value] : it->items()) {
            const std::string where = doc->where("/mouseLook/" + pointerKey(key));
            if (key == "sensitivity") {
                // A non-number becomes -1 and goes through the same range test, so both mistakes
                // share one message.
                const double s = value.is_number() ? value.get<double>() : -1;
                // Written as a negated "inside" test so that NaN, which fails both comparisons, is
                // refused too.
                if (!(s >= LookSettings::kMinSensitivity && s <= LookSettings::kMaxSensitivity)) {
                    char range[64];
                    std::snprintf(range, sizeof range, "%g to %g", double(LookSettings::kMinSensitivity),
                                  double(LookSettings::kMaxSensitivity));
                    error = where + ": mouse look \"sensitivity\" must be a number from " + range;
                    return false;
                }
                look->sensitivity = float(s);
            } else if (key == "invertY") {
                if (!value.is_boolean()) {
                    error = where + ": mouse look \"invertY\" must be true or false";
                    return false;
                }
                look->invertY = value.get<bool>();
            } else {
                error = where + ": unknown mouse look setting \"" + key +
                        "\" (expected \"sensitivity\" or \"invertY\")";
                return false;
            }
        }
    }

    if (auto it = root.find("input"); it != root.end()) {
        std::string why, at;
        // `at` receives the place below "input", which is joined to the section's path for the
        // message. Failure is read from `why`, not from a return value.
        world.input().loadBindings(*it, why, &at);
        if (!why.empty()) {
            error = doc->where("/input" + at) + ": " + why;
            return false;
        }
    }
    std::optional<DeviceProfiles> devices;
    if (auto it = root.find("controls"); it != root.end()) {
        std::string why;
        devices.emplace();
        if (!parseDeviceProfiles(*it, *devices, why)) {
            // The parser names the place below "controls" first, then what is wrong.
            const auto colon = why.find(": ");
            // Splits the parser's text at the first ": ". For example, "/pad/jump: unknown button"
            // is reported at /controls/pad/jump, followed by ": unknown button".
            error = doc->where("/controls" + why.substr(0, colon)) + why.substr(colon);
            return false;
        }
    }
    for (const auto& p : prefixes)
        if (!world.device().allowStoreAddress(p)) {
            error = doc->where("/storeAddresses") + ": address prefix must start with a scheme: " + p;
            return false;
        }
    // The ads service is asked for only when one of its two sections is present, and a section
    // left out leaves its part of the service alone.
    if (hasAds || hasStorePages) {
        auto& ads = world.ensureService<AdsService>();
        if (hasAds) ads.setSettings(std::move(adSettings));
        if (hasStorePages) ads.setStorePages(std::move(storePages));
    }
    for (auto& [n, name] : layerNames)
        Layers::define(n, name);
    // An empty optional means the section or key was not in the file, and the world then keeps the
    // value it has.
    if (gravity) physics::setGravity(world, *gravity);
    if (devices) world.input().setDeviceProfiles(std::move(*devices));
    if (look) world.input().setLookSettings(*look);
    for (auto [a, b] : ignored)
        physics::ignoreLayerCollision(world, a, b);
    return true;
}

} // namespace

// Escaping in this one place covers all the error returns of apply, which build their messages
// from raw text.
bool applySettings(World& world, const std::string& contentDir, std::string& error) {
    if (apply(world, contentDir, error)) return true;
    // Keys and names come from the file; escaped, they keep the message on one line.
    error = printable(error);
    return false;
}

} // namespace ip::app
