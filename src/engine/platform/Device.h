// Device: the game's view of the machine it runs on. A window backend fills in the screen and
// installs its own address opener; headless runs keep the defaults.
#pragma once

#include <glm/vec2.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/Math.h"

namespace ip {

// ViaCarrier is for mobile data; a desktop never reports it.
enum class Reachability { NotReachable, ViaLocalArea, ViaCarrier };

class Device {
public:
    glm::ivec2 screenSize() const { return screenSize_; }
    void setScreenSize(glm::ivec2 size) { screenSize_ = size; }
    float dpi() const { return dpi_; }
    void setDpi(float dpi) { dpi_ = dpi; }

    void setKeepAwake(bool on) { keepAwake_ = on; }
    bool keepAwake() const { return keepAwake_; }

    // Looks at the network interfaces on every call unless overridden (`--network on|off`).
    Reachability reachability() const;
    void setNetworkOverride(std::optional<bool> on) { networkOverride_ = on; }
    std::optional<bool> networkOverride() const { return networkOverride_; }

    // Opens http(s) addresses with a plain host, and addresses under a registered store prefix;
    // refuses anything else with a warning. Returns whether the address was handed on.
    bool openAddress(std::string_view url);
    bool addressAllowed(std::string_view url) const;
    // A prefix must start with a scheme ("name:"); refused otherwise.
    bool allowStoreAddress(std::string_view prefix);
    // Without an opener, an allowed address is only logged.
    void setOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
    // How many addresses were asked to open, and whether the last one was handed on, so the
    // interface can tell the player when nothing could open.
    std::size_t openAttempts() const { return openAttempts_; }
    bool lastOpenHandedOn() const { return lastOpenHandedOn_; }

    // Starts xdg-open with the url as its only argument and does not wait; poll() reaps it later.
    static bool launchBrowser(const std::string& url);
    static std::size_t unreapedLaunches();
    // Once per frame.
    void poll();

    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    glm::ivec2 screenSize_{1280, 720};
    float dpi_ = 96;
    bool keepAwake_ = false;
    bool quitRequested_ = false;
    std::optional<bool> networkOverride_;
    std::vector<std::string> storePrefixes_;
    std::function<bool(const std::string&)> opener_;
    std::size_t openAttempts_ = 0;
    bool lastOpenHandedOn_ = false;
};

} // namespace ip
