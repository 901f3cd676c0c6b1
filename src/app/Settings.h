// Settings: the build settings in <content>/settings.json (comments allowed):
//   {"input": {...bindings, see VirtualInput.h...},
//    "storeAddresses": ["storeapp:"],       // address prefixes the game may open besides http(s)
//    "ads": {"rewardedVideoUnit", "interstitialUnit", "smartBannerUnit", "topLeftUnit",
//            "topRightUnit", "bottomUnit", "videoGameId"},   // text each; absent ones stay empty
//    "storePages": {"game": url, "promotedGame": url},      // addresses the game may open
//    "controls": {...gamepad map and touch layout, per scene, see DeviceControls.h...},
//    "mouseLook": {"sensitivity": 1, "invertY": false},     // see LookSettings in VirtualInput.h
//    ...sections read by later services}
#pragma once

#include <string>

namespace ip {
class World;
}

namespace ip::app {

// Applies the settings file of `contentDir` to the world. A missing file keeps the defaults; a bad
// one leaves everything as it was and sets `error` to one line naming the file and the place.
bool applySettings(World& world, const std::string& contentDir, std::string& error);

} // namespace ip::app
