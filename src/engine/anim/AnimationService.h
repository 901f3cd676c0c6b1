// AnimationService: the world's animation phase. It keeps the clip players in creation order and
// advances the live ones to the frame's game time.
#pragma once

#include "engine/core/World.h"

#include <vector>

namespace ip {

class ClipPlayer;

class AnimationService final : public WorldService {
public:
    explicit AnimationService(World& world);

    const std::vector<ClipPlayer*>& clipPlayers() const { return players_; }
    void add(ClipPlayer& p);
    void remove(ClipPlayer& p);

    void animate(World&, float gameStep) override;

private:
    World& world_;
    std::vector<ClipPlayer*> players_;
};

} // namespace ip
