#include "engine/anim/AnimationService.h"

#include "engine/anim/ClipPlayer.h"

#include <algorithm>

namespace ip {

AnimationService::AnimationService(World& world) : world_(world) {}

void AnimationService::add(ClipPlayer& p) {
    players_.push_back(&p);
}

void AnimationService::remove(ClipPlayer& p) {
    std::erase(players_, &p);
}

void AnimationService::animate(World&, float) {
    const double now = world_.time().time();
    for (std::size_t i = 0; i < players_.size(); ++i)
        if (players_[i]->isActiveAndEnabled()) players_[i]->advance(now);
}

} // namespace ip
