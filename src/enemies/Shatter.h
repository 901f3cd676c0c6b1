// Shatter: the breaking-apart of an enemy or breakable model. On the message "Explode" it hides the
// model (every mesh renderer on its object and below) and throws boxes cut from the model's world
// box in its place: each a debris object of its own with a box renderer in the model's colours, a
// box collider, a rigid body pushed out from the model's centre, and `DeathParts`, which gives it
// its second push and clears it up after about nine seconds.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <string_view>

namespace ip {

inline constexpr std::string_view kDebrisName = "Debris";

class Shatter final : public Behaviour {
    IP_COMPONENT(Shatter)
public:
    int divisions = 2;         // pieces along each axis; kept within 1..kMaxDivisions
    float force = 6;           // outward speed every piece is thrown with, units per second
    float upwardsModifier = 1; // the push's centre is taken this much lower, so pieces also lift
    float pieceMass = 1;

    static constexpr int kMaxDivisions = 4;

    void Explode();
};

} // namespace ip
