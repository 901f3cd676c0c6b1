/*
 * Registers the game's behaviour classes with the engine's shared type registry, then sets up
 * which enemy class answers for a missile hit. The two halves depend on different names: the first
 * works by C++ type alone, the second ties a scene tag from Tags.h to a class. A new behaviour
 * needs a line in the first half, and an enemy that missiles should hurt needs one in the second
 * as well.
 */
#include "robot/RobotTypes.h"

#include "ads/ADManager.h"
#include "enemies/EyeBot.h"
#include "enemies/SentryGun.h"
#include "enemies/Shatter.h"
#include "enemies/Walkers.h"
#include "engine/scene/Registry.h"
#include "flow/CutScenePieces.h"
#include "flow/GamePlay.h"
#include "flow/LevelCounter.h"
#include "flow/MainMenu.h"
#include "flow/NextLevelButton.h"
#include "flow/SavedChoice.h"
#include "flow/SceneFlow.h"
#include "flow/TimeController.h"
#include "presentation/Cam.h"
#include "presentation/CameraFacing.h"
#include "presentation/DamageDirection.h"
#include "presentation/HitFlash.h"
#include "presentation/KeyboardHints.h"
#include "presentation/LockOnn.h"
#include "presentation/Menus.h"
#include "presentation/NoTargetNotice.h"
#include "presentation/Notice.h"
#include "robot/PowerUps.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"
#include "robot/RobotMotor.h"
#include "robot/Tags.h"

namespace ip {

void registerRobotTypes() {
    // The reference matters: a plain auto would ask for a copy of the registry, and additions to a
    // copy would not reach the shared one.
    auto& r = Registry::instance();
    r.add<J3>();
    r.add<J4>();
    r.add<J5>();
    r.add<J6>();
    r.add<playerBullet>();
    r.add<Bullet>();
    r.add<Missle>();
    r.add<PowerUpMaker>();
    r.add<PowerUp>();
    r.add<bulletTarget>();
    r.add<RobotMotor>();
    r.add<Cam>();
    r.add<Menus>();
    r.add<GamePlay>();
    r.add<NextLevelButton>();
    r.add<KeyboardHints>();
    r.add<HitFlash>();
    r.add<DamageDirection>();
    r.add<NoTargetNotice>();
    r.add<TimeController>();
    r.add<level>();
    r.add<UI_Manager>();
    r.add<SavedChoice>();
    r.add<Notice>();
    r.add<HoldToStart>();
    r.add<ADManager>();
    r.add<SplashScreen>();
    r.add<Loading>();
    r.add<LoadingWait>();
    r.add<LoadingWait1>();
    r.add<nextsceneFormainmenu>();
    r.add<nextsceneforattack>();
    r.add<nextsceneforspaceshipcoming>();
    r.add<nextsceneforspaceshipinnerview>();
    r.add<TypeWritterEffect>();
    r.add<AudioController>();
    r.add<distroy>();
    r.add<rotater>();
    r.add<linkoff>();
    r.add<waveonoff>();
    r.add<offp>();
    r.add<rig>();
    r.add<GameComtroller>();
    r.add<SentryGun>();
    r.add<SentryGunForMechHeavy>();
    r.add<SentryGunForMechSimple>();
    r.add<SentryGuntest>();
    r.add<EyeBot>();
    r.add<EyeBot1>();
    r.add<EyeBot2>();
    r.add<CharterScript>();
    r.add<DeathParts>();
    r.add<ClickOrTapToExplode>();
    r.add<Shatter>();
    r.add<LockOnn>();
    r.add<Crosshair1>();
    r.add<CameraDetect>();
    r.add<GlowPlaneOrient>();
    r.add<Scale>();
    r.add<FPSMouseFlight>();
    // Who takes a missile's damage, by the tag of what it struck.
    Missle::receiveWith<EyeBot>(std::string(tags::eyeBot));
    // Tag and class names do not match one to one: "sentryGun" leads to SentryGunForMechSimple,
    // while SentryGun itself is registered above but gets no entry here. The tags are string_view
    // constants, and std::string has only an explicit constructor from those, hence the
    // written-out conversion.
    Missle::receiveWith<EyeBot1>(std::string(tags::eyebotsingle));
    Missle::receiveWith<EyeBot2>(std::string(tags::eyebotwalk));
    Missle::receiveWith<SentryGunForMechHeavy>(std::string(tags::sentryGunMech));
    Missle::receiveWith<SentryGunForMechSimple>(std::string(tags::sentryGun));
}

} // namespace ip
