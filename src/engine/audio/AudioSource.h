// AudioSource: plays clips at its object's place. `play` starts the source's own clip from the
// beginning and replaces the voice that clip had; `playOneShot` adds a voice that overlaps whatever
// is sounding. A source sounds only while it is live (enabled, on an active object): switching it
// off stops all its voices, and each time it comes on again it starts its clip if `playOnCreate` is
// set. Sound runs on unscaled time, so pausing the game does not pause it. Changes to the fields
// reach the sounding voices at the end of the frame, or at once when the source is queried.
#pragma once

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/scene/Describe.h"

#include <vector>

namespace ip {

class AudioSource final : public Component {
    IP_COMPONENT(AudioSource)
public:
    AudioClipRef clip;
    float volume = 1;  // 0..1
    float pitch = 1;   // playing speed of every voice; a voice lasts length / |pitch|
    bool loop = false; // for `play`; one-shots never loop
    bool mute = false; // silent, but the voices keep running
    bool playOnCreate = false;
    float minDistance = 1; // full volume up to this distance from the listener, then minDistance / d

    void play();
    void playOneShot(const AudioClipRef& oneShot, float volumeScale = 1);
    void stop();
    // Any of its voices still sounding.
    bool isPlaying() const;
    // Seconds into the clip started by `play` (within the current round of a loop); 0 when silent.
    float time() const;

protected:
    void onAttach() override;
    void onDetach() override;
    void onActiveChanged() override;

private:
    friend class AudioService;
    bool live() const { return wasLive_; }
    struct OneShot {
        VoiceId voice;
        float volumeScale;
    };
    // The service's bookkeeping of this source's voices.
    mutable VoiceId voice_ = 0;
    mutable std::vector<OneShot> oneShots_;
};

} // namespace ip
