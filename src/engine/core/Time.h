// Time: the clocks of the frame driver. Game time advances by the frame step times the time scale;
// unscaled time by the frame step alone. Inside a physics step the frame step reads as the fixed step.
#pragma once

#include <cstdint>

namespace ip {

class Time {
public:
    double time() const { return inPhysics_ ? fixedTime_ : gameTime_; }
    double unscaledTime() const { return unscaledTime_; }
    float deltaTime() const { return inPhysics_ ? fixedDeltaTime_ : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    double fixedTime() const { return fixedTime_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    std::uint64_t frameCount() const { return frameCount_; }
    float maximumDeltaTime() const { return maximumDeltaTime_; }
    bool inPhysicsStep() const { return inPhysics_; }

private:
    friend class World;
    friend class Scheduler;
    double gameTime_ = 0;
    double unscaledTime_ = 0;
    double fixedTime_ = 0;
    double accumulator_ = 0;
    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    float fixedDeltaTime_ = 0.02f;
    float timeScale_ = 1;
    float maximumDeltaTime_ = 1.0f / 3.0f;
    std::uint64_t frameCount_ = 0;
    bool inPhysics_ = false;
};

} // namespace ip
