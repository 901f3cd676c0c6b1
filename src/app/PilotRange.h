// RangePilot: the built-in player of the soldier range (--autopilot in a scene with a soldier). It
// plays as a person at a keyboard and mouse does: it turns the camera with "Mouse X" / "Mouse Y",
// holds W to walk where the camera looks, and presses the soldier's keys and mouse buttons; it
// reads the scene (pick-ups, obstacles, the push crate, cover, zombies, the soldier's own state)
// the way a player sees it, and never calls a behaviour.
//
// The plan comes from the scene, not from its layout: every pick-up, one obstacle of each kind,
// the crate and a piece of cover are visited nearest first, on paths over the navigation mesh, and
// every zombie that comes into sight is fought; once the course is done the pilot hunts the rest.
// It heals from the inventory (I, then the bandage's Use button) when hurt.
//
// It prints one line per event (pick-up, kill, hurt, heal and the actions it made) and summary()
// says how it went; it is finished once every zombie is down (won), the soldier is dead (lost) or
// its time ran out.
#pragma once

#include "engine/input/InputSource.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace ip {
class World;
}

namespace ip::app {

class RangePilot final : public InputSource {
public:
    enum class Outcome { None, Won, Lost, Timeout };

    struct Limits {
        // Game time, in seconds, before giving the range up.
        double seconds = 300;
    };

    RangePilot(World& world, std::ostream& out);
    RangePilot(World& world, std::ostream& out, Limits limits);
    ~RangePilot() override;

    // Whether this pilot plays the loaded scene: it holds a soldier.
    static bool plays(World& world);

    void poll(VirtualInput& input, std::uint64_t frame) override;

    bool finished() const;
    Outcome outcome() const;
    // "pilot: outcome won, zombies 6 of 6, health 80, pick-ups 19 of 19, frames 11909, 198.5 s"
    std::string summary() const;

    class Play;

private:
    std::unique_ptr<Play> play_;
};

} // namespace ip::app
