// level: the level's completion counter. The enemies add 1 to `enemycount` as they are destroyed;
// when the count reaches `totalEnmey` the level is won once: sound stops, the next level opens and
// the success panel comes up over a paused game.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <string>
#include <vector>

namespace ip {

class Text;
class AudioSource;

class level : public Behaviour {
    IP_COMPONENT(level)
public:
    Handle<SceneObject> controls;
    static inline float enemycount = 0;
    int totalEnmey = 0;
    Handle<Text> RemainingEnemy;
    Handle<SceneObject> successpanel;
    bool a = true; // completion is armed
    std::vector<Handle<AudioSource>> allAudioSources;

    void StopAllAudio();
    // An enemy is down: the counter rises and the level manager pays its score.
    static void countDestroyed(World& world);

    void onStart() override;
    void onFrame() override;

    // A float as the remaining-enemy text shows it: the shortest form that reads back, 3.0 as "3".
    static std::string countText(float value);
};

} // namespace ip
