// AnimationService: the world's animation phase (frame step 7). It keeps the clip players and the
// animators in creation order and advances the live ones on game time; it also holds the clip and
// controller files read so far, so characters that share a controller share one copy of it.
#pragma once

#include "engine/core/World.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ip {

class ClipPlayer;
class Animator;
class AnimClip;
class AnimController;
struct RigBinding;
struct RestPose;

class AnimationService final : public WorldService {
public:
    explicit AnimationService(World& world);

    const std::vector<ClipPlayer*>& clipPlayers() const { return players_; }
    void add(ClipPlayer& p);
    void remove(ClipPlayer& p);
    const std::vector<Animator*>& animators() const { return animators_; }
    void add(Animator& a);
    void remove(Animator& a);

    void animate(World&, float gameStep) override;
    // Fetches ahead what the animator `stage` places after `place` in the list will read (see
    // Animator::update); nothing when the list is shorter.
    void prefetchAfter(std::size_t place, int stage) const;

    // "clips/walk" or "controllers/humanoid" under the content folder; nullptr with `error`
    // ("file:line:col: what") when the file is missing or malformed. Files are read once.
    std::shared_ptr<const AnimClip> clip(const std::string& ref, std::string& error);
    std::shared_ptr<const AnimController> controller(const std::string& ref, std::string& error);

    // The bone tables the animators share (the Animator keeps them); an entry lasts while one uses it.
    std::vector<std::weak_ptr<const RigBinding>>& rigBindings() { return rigBindings_; }
    std::vector<std::weak_ptr<const RestPose>>& restPoses() { return restPoses_; }

private:
    std::string contentDir() const;

    World& world_;
    std::vector<ClipPlayer*> players_;
    std::vector<Animator*> animators_;
    std::map<std::string, std::shared_ptr<const AnimClip>> clips_;
    std::map<std::string, std::shared_ptr<const AnimController>> controllers_;
    std::vector<std::weak_ptr<const RigBinding>> rigBindings_;
    std::vector<std::weak_ptr<const RestPose>> restPoses_;
};

} // namespace ip
