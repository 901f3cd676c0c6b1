// EnemyTarget: what the turret and drone families share as lock-on targets: their place on the
// robot's shared enemy list, the cursor shown while one is the selected target, and the path
// number it was given. Each family joins the list and reacts to being selected in its own way.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TemplateRef.h"
#include "engine/scene/Describe.h"

#include <cstdint>
#include <string_view>

namespace ip {

class AudioSource;
class CharterScript;
class ClipPlayer;
class Drawable;

class EnemyTarget : public Behaviour {
public:
    // Level data, listed by each family's describe().
    int enemyTargetIndex = 0;
    bool hasLockOn = false;
    bool inTargetList = false;
    bool isTarget = false;
    TemplateRef lockOn;
    Handle<SceneObject> lockOnCursor;
    int nodePath = 0;

    // Leaves the robot's list and drops the cursor.
    void DeleteFromJ3EnemyList();
    void MakeCursor();
    void DestroyCursor();
    int GetTargetIndex() const { return enemyTargetIndex; }
    bool GetTargetList() const { return inTargetList; }
    // Numbers the object's name and its path.
    void SetID(int id);

protected:
    EnemyTarget() = default;

    // The list and cursor state and operations, as each family's describe() lists them.
    template <class T> static void describeTarget(Fields<T>& f) {
        f.field("enemyTargetIndex", &T::enemyTargetIndex)
            .field("hasLockOn", &T::hasLockOn)
            .field("inTargetList", &T::inTargetList)
            .field("isTarget", &T::isTarget)
            .field("lockOn", &T::lockOn)
            .field("lockOnCursor", &T::lockOnCursor)
            .field("nodePath", &T::nodePath);
        f.operation("DeleteFromJ3EnemyList", &T::DeleteFromJ3EnemyList)
            .operation("MakeCursor", &T::MakeCursor)
            .operation("DestroyCursor", &T::DestroyCursor);
    }

    // Every frame asks for these several times; each is looked up again only after the object's
    // components changed.
    template <class T> T* own(OwnComponent<T>& cache) const { return cache.get(object()); }
    mutable OwnComponent<Drawable> ownDrawable;
    mutable OwnComponent<AudioSource> ownAudio;
    mutable OwnComponent<ClipPlayer> ownClips;
    mutable OwnComponent<CharterScript> ownScript;

    // A child by path (as Transform::find finds it), looked up again only after the hierarchy below
    // changed: for the paths a behaviour reads every frame.
    class ChildAt {
    public:
        Transform* get(const Transform& self, std::string_view path);

    private:
        std::uint32_t version_ = 0;
        bool known_ = false;
        Transform* found_ = nullptr;
    };

    // What an enemy watches and aims at: the robot's body. The robot's own origin is at its feet and
    // sinks a little into the ground as it lands, so a line of sight to it would often end in the
    // ground; the robot carries a child tagged like itself at the middle of its body (its bullet
    // target), and that is where the line ends when there is one.
    Transform* findRobotBody();
};

} // namespace ip
