// The small behaviours of the cut-scenes and levels: the letter-by-letter text reveal, the audio
// on/off toggle that writes "Audio", and the scene effects (a self-destroying object, a rotating
// object, a renderer that hides itself, wave effects switched by the walking pedestrians' path
// nodes). `rig` and `GameComtroller` only mark objects in level data.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"

#include <string>
#include <string_view>

namespace ip {

class AudioSource;

// The name every path node of the scenes' walking pedestrians carries; level data must use it.
inline constexpr std::string_view kPedestrianNode = "PedestrianNode";

class TypeWritterEffect final : public Behaviour {
    IP_COMPONENT(TypeWritterEffect)
public:
    float delay = 0.1f; // seconds per letter
    std::string FullText;
    std::string CurrentText;
    Handle<AudioSource> asource;
    AudioClipRef aclip; // the typing sound

    void onStart() override;

private:
    Routine ShowText();
};

class AudioController final : public Behaviour {
    IP_COMPONENT(AudioController)
public:
    TextureRef On;
    TextureRef Off;
    Handle<AudioSource> audio;

    void onEnable() override;
    // Bound to the value-changed event of the toggle on the same object.
    void AudioControl();
};

class distroy final : public Behaviour {
    IP_COMPONENT(distroy)
public:
    void onStart() override;
};

class rotater final : public Behaviour {
    IP_COMPONENT(rotater)
public:
    void onFrame() override;
};

class linkoff final : public Behaviour {
    IP_COMPONENT(linkoff)
public:
    void onFrame() override;
};

class waveonoff final : public Behaviour {
    IP_COMPONENT(waveonoff)
public:
    Handle<SceneObject> wave;

    void onTriggerEnter(Collider& other) override;

private:
    Routine hideWave();
};

class offp final : public Behaviour {
    IP_COMPONENT(offp)
public:
    Handle<SceneObject> wave;

    void onTriggerEnter(Collider& other) override;
};

class rig final : public Behaviour {
    IP_COMPONENT(rig)
};

class GameComtroller final : public Behaviour {
    IP_COMPONENT(GameComtroller)
};

} // namespace ip
