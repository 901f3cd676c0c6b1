/*
 * Keeps the soldier's weapon list and carries a shot from trigger to damage. Selecting a weapon
 * sets CurrentSelectedWeapon, which points into Weapons, and passes its id and hand settings to
 * the player controller; firing, reloading, melee and drawing then work on that pointer.
 * WhileShooting spends a bullet, makes the effects and branches by fire type into a ray cast, a
 * driven projectile or a thrown one. Each frame settles the crosshair, the zoom and the matching
 * bullet box, and a later pass measures the distance to what is aimed at. Weapons must not be
 * resized while a weapon is selected.
 */
#include "soldier/WeaponController.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Fields.h"
#include "engine/ui/ImmediateGui.h"
#include "soldier/AimController.h"
#include "soldier/HitParticle.h"
#include "soldier/IKArmSolver.h"
#include "soldier/InventoryItem.h"
#include "soldier/PhysicsFireObject.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"
#include "soldier/Sounds.h"
#include "soldier/Utils.h"

namespace ip {

namespace {

constexpr float kScopeFieldOfView = 8;
// Length of the aiming ray, and the distance reported when it meets nothing.
constexpr float kCrosshairRange = 800;
// Seconds between empty-magazine clicks or ricochets, which share one timer.
constexpr float kFxGate = 1;
// Seconds between impact sounds.
constexpr float kHitGate = 0.3f;

// Objects without a real tag take a bullet's push but give no sound, particles or damage message.
bool tagged(const SceneObject& o) {
    return !o.tag().empty() && o.tag() != "Untagged";
}

} // namespace

void VESK_WeaponController::describe(Fields<VESK_WeaponController>& f) {
    using T = VESK_WeaponController;
    // The selected weapon is a pointer, so it is shown as its id, with 0 for none. The setter does
    // nothing: a selection has to go through SelectWeapon, which also updates the player
    // controller.
    f.field("PController", &T::PController)
        .field("Weapons", &T::Weapons)
        .property<int>(
            "CurrentSelectedWeapon",
            [](const T& c) { return c.CurrentSelectedWeapon ? c.CurrentSelectedWeapon->WeaponId : 0; },
            [](T&, int) {})
        .field("DistanceToTarget", &T::DistanceToTarget)
        .field("ReachMinimumDistance", &T::ReachMinimumDistance)
        .field("MinimumDistanceToAim", &T::MinimumDistanceToAim)
        .field("ValidLayers", &T::ValidLayers)
        .field("DrawCrosshair", &T::DrawCrosshair)
        .field("ActivateScope", &T::ActivateScope)
        .field("Crosshair", &T::Crosshair)
        .field("ScopeTexture", &T::ScopeTexture)
        .field("CrosshairSmoothTime", &T::CrosshairSmoothTime)
        .field("crosshairAnimSpeed", &T::crosshairAnimSpeed)
        .field("crosshairCurretSize", &T::crosshairCurretSize)
        .field("crosshairMaxSize", &T::crosshairMaxSize)
        .field("crosshairMinSize", &T::crosshairMinSize)
        .field("lastTimePlayedFX", &T::lastTimePlayedFX)
        .field("lastTimePlayedHit", &T::lastTimePlayedHit)
        .field("fieldOfViewOriginal", &T::fieldOfViewOriginal)
        .field("physicsObjects", &T::physicsObjects)
        .field("inventoryItem", &T::inventoryItem)
        .operation("SelectNextWeapon", &T::SelectNextWeapon)
        .operation("SelectPrevWeapon", &T::SelectPrevWeapon)
        .operation("WhileShooting", &T::WhileShooting);
}

// --- Selection --------------------------------------------------------------------------------

int VESK_WeaponController::HowManyWeaponsPlayerHas() const {
    int n = 0;
    for (const VESK_WeaponConfig& w : Weapons)
        n += w.HasWeapon ? 1 : 0;
    return n;
}

bool VESK_WeaponController::HasAnyWeapon() const {
    return HowManyWeaponsPlayerHas() > 0;
}

// True needs both the pointer and the record's own flag.
bool VESK_WeaponController::HasWeaponSelected() const {
    return CurrentSelectedWeapon && CurrentSelectedWeapon->IsSelected;
}

// Puts the weapon with this id in hand. Ownership of that weapon is not checked here, so callers
// test it first; an id not in the list leaves the hands empty. With no weapon owned at all,
// nothing changes.
void VESK_WeaponController::SelectWeapon(int id) {
    if (!HasAnyWeapon()) return;
    DeactivateAllWeapons();
    VESK_PlayerController* pc = PController.get();
    for (VESK_WeaponConfig& w : Weapons) {
        if (w.WeaponId != id) {
            // Also covers records without a Weapon transform, which DeactivateAllWeapons skips.
            w.IsSelected = false;
            continue;
        }
        w.IsSelected = true;
        CurrentSelectedWeapon = &w;
        if (pc) {
            pc->WeaponId = w.WeaponId;
            // The left hand reaches for this weapon's grip, and the right hand takes its rotation
            // correction below.
            if (pc->IKArmSolverLeft) pc->IKArmSolverLeft->Target = w.LeftHandIK;
            if (pc->AimController) pc->AimController->RightHandRotationAdjust = w.RightHandRotationAdjust;
        }
        // Needs the flag and the pointer set above, as it acts on the current selection.
        ActivateSelectedWeapon();
    }
    // DeactivateAllWeapons dropped the old box, so the one for the new weapon is looked up now
    // instead of waiting for the next frame.
    trackBulletBox();
}

void VESK_WeaponController::DeactivateAllWeapons() {
    for (VESK_WeaponConfig& w : Weapons) {
        if (!w.Weapon) continue;
        w.IsSelected = false;
        if (w.WeaponGM) w.WeaponGM->setActive(false);
    }
    // With the pointer gone HasWeaponSelected is false, whatever flag a skipped record still has.
    CurrentSelectedWeapon = nullptr;
    inventoryItem = nullptr;
    if (PController) PController->WeaponId = 0;
}

void VESK_WeaponController::ActivateSelectedWeapon() {
    if (!HasWeaponSelected() || !CurrentSelectedWeapon->WeaponGM) return;
    if (!CurrentSelectedWeapon->WeaponGM->activeSelf()) CurrentSelectedWeapon->WeaponGM->setActive(true);
}

// Only hides the object; the record stays selected, so GetCurrentWeaponIndex still finds it.
void VESK_WeaponController::DeactivateSelectedWeapon() {
    if (!HasWeaponSelected() || !CurrentSelectedWeapon->WeaponGM) return;
    if (CurrentSelectedWeapon->WeaponGM->activeSelf()) CurrentSelectedWeapon->WeaponGM->setActive(false);
}

// Gives 0 both for the first slot and for no selection, so callers ask HasWeaponSelected first.
int VESK_WeaponController::GetCurrentWeaponIndex() const {
    int index = 0;
    for (std::size_t i = 0; i < Weapons.size(); ++i)
        if (Weapons[i].HasWeapon && Weapons[i].IsSelected) index = static_cast<int>(i);
    return index;
}

// An index out of range or a slot not owned leaves the selection as it is.
void VESK_WeaponController::SelectWeaponByIndex(int index) {
    if (!HasAnyWeapon() || index < 0 || index >= static_cast<int>(Weapons.size())) return;
    if (Weapons[static_cast<std::size_t>(index)].HasWeapon)
        SelectWeapon(Weapons[static_cast<std::size_t>(index)].WeaponId);
}

// Steps through the owned slots and then to empty hands: with slots 0 and 2 owned out of three,
// presses give 0, 2, none, 0.
void VESK_WeaponController::SelectNextWeapon() {
    if (!HasAnyWeapon()) return DeactivateAllWeapons();
    if (!HasWeaponSelected()) return SelectWeaponByIndex(0);
    DeactivateSelectedWeapon();
    for (std::size_t i = static_cast<std::size_t>(GetCurrentWeaponIndex()) + 1; i < Weapons.size(); ++i)
        if (Weapons[i].HasWeapon) return SelectWeapon(Weapons[i].WeaponId);
    // Past the last weapon the hands are empty; the next press starts again at the first.
    DeactivateAllWeapons();
}

// The mirror of SelectNextWeapon: from empty hands it tries the last slot, and before the first
// owned slot the hands are empty again.
void VESK_WeaponController::SelectPrevWeapon() {
    if (!HasAnyWeapon()) return DeactivateAllWeapons();
    if (!HasWeaponSelected()) return SelectWeaponByIndex(static_cast<int>(Weapons.size()) - 1);
    DeactivateSelectedWeapon();
    for (int i = GetCurrentWeaponIndex() - 1; i >= 0; --i)
        if (Weapons[static_cast<std::size_t>(i)].HasWeapon)
            return SelectWeapon(Weapons[static_cast<std::size_t>(i)].WeaponId);
    DeactivateAllWeapons();
}

// Marks the weapon as owned and takes it in hand. The result points into Weapons, or is null for
// an unknown id.
VESK_WeaponConfig* VESK_WeaponController::PickUpWeapon(int id) {
    for (VESK_WeaponConfig& w : Weapons)
        if (w.WeaponId == id) {
            // Ownership must come before SelectWeapon, which does nothing while no weapon is
            // owned.
            w.HasWeapon = w.IsSelected = true;
            SelectWeapon(id);
            return &w;
        }
    return nullptr;
}

// Selects nothing: it returns the first record of this kind, owned or not.
VESK_WeaponConfig* VESK_WeaponController::SelectWeaponByType(VESK_BulletType::Type kind) {
    for (VESK_WeaponConfig& w : Weapons)
        if (w.BulletType == kind) return &w;
    return nullptr;
}

// Finds the record whether or not the soldier owns the weapon.
VESK_WeaponConfig* VESK_WeaponController::GetWeaponById(int id) {
    for (VESK_WeaponConfig& w : Weapons)
        if (w.WeaponId == id) return &w;
    return nullptr;
}

bool VESK_WeaponController::HasWeaponId(int id) const {
    for (const VESK_WeaponConfig& w : Weapons)
        if (w.WeaponId == id) return w.HasWeapon;
    return false;
}

// False for a weapon not owned, even if its magazine is empty.
bool VESK_WeaponController::HasWeaponIdAndNeedsToReload(int id) const {
    for (const VESK_WeaponConfig& w : Weapons)
        if (w.WeaponId == id) return w.HasWeapon && w.BulletsLeft < w.MaxBullets;
    return false;
}

// --- Per frame --------------------------------------------------------------------------------

void VESK_WeaponController::onStart() {
    // Remembers the unzoomed view that onFrame goes back to. If no camera is found, the field
    // keeps the value it had.
    const VESK_PlayerController* pc = PController.get();
    const VESK_PlayerCamera* cam = pc ? pc->PCamera.get() : nullptr;
    if (cam && cam->MCamera)
        if (const Camera* c = cam->MCamera->object().getComponent<Camera>())
            fieldOfViewOriginal = c->fieldOfView;
}

// crosshairAnimSpeed is the follow's velocity and is shared by both directions: a shot pushes the
// size toward the maximum, and aiming draws it back to the minimum.
void VESK_WeaponController::smoothCrosshairToward(float size) {
    crosshairCurretSize = VESK_Utils::SmoothDamp(crosshairCurretSize, size, crosshairAnimSpeed,
                                                 CrosshairSmoothTime, world().time().deltaTime());
}

void VESK_WeaponController::onFrame() {
    VESK_PlayerController* pc = PController.get();
    if (!pc) return;
    VESK_PlayerCamera* cam = pc->PCamera.get();
    Camera* view = cam ? cam->CameraObject.get() : nullptr;
    if (pc->IsAimed) {
        DrawCrosshair = true;
        smoothCrosshairToward(crosshairMinSize);
        if (view) {
            // The zoom needs a weapon that uses a scope as well as the scope switched on;
            // otherwise aiming keeps the normal view.
            if (CurrentSelectedWeapon && CurrentSelectedWeapon->UseScope && ActivateScope)
                view->fieldOfView = kScopeFieldOfView;
            else if (view->fieldOfView != fieldOfViewOriginal)
                view->fieldOfView = fieldOfViewOriginal;
        }
    } else {
        // Lowering the weapon drops the scope, so aiming again starts without it.
        ActivateScope = false;
        if (view && view->fieldOfView != fieldOfViewOriginal) view->fieldOfView = fieldOfViewOriginal;
        DrawCrosshair = false;
    }
    // Looked up again each frame, since the inventory can change without this class being told.
    trackBulletBox();
    if (CurrentSelectedWeapon) CurrentSelectedWeapon->BulletBoxCount = inventoryItem ? inventoryItem->Qtd : 0;
}

void VESK_WeaponController::onAfterFrame() {
    // CalculateDistance uses PController without a check of its own.
    if (PController) CalculateDistance(kCrosshairRange);
}

// Measures how far the character stands from what the screen's centre points at. When not aiming,
// or without a muzzle position or main camera, it returns early and the last results stand.
void VESK_WeaponController::CalculateDistance(float range) {
    const VESK_PlayerController* pc = PController.get();
    if (!pc->IsAimed || !CurrentSelectedWeapon || !CurrentSelectedWeapon->MuzzleFlashPosition) return;
    Camera* main = Camera::main(world());
    if (!main) return;
    bool close = false;
    RaycastHit hit;
    if (!physics::raycast(world(), main->viewportPointToRay({0.5f, 0.5f, 0}), &hit, range, ValidLayers)) {
        // A miss reports the full range and is not close.
        DistanceToTarget = range;
    } else if (hit.object() && tagged(*hit.object())) {
        const VESK_AimController* aim = pc->AimController.get();
        const Transform* character = aim ? aim->Character.get() : nullptr;
        if (character) {
            // Measured from the character and not from the camera that cast the ray. With a
            // minimum of 2, a hit at 1.5 counts as close and one at exactly 2 does not.
            DistanceToTarget = math::distance(hit.point, character->position());
            close = DistanceToTarget > 0 && DistanceToTarget < MinimumDistanceToAim;
        }
    }
    ReachMinimumDistance = close;
}

// Drives the projectile PhysicsFire launched last; a newer one takes its place and the older gets
// no more thrust. Thrown grenades are not recorded in physicsObjects, so they fly without it.
void VESK_WeaponController::onPhysicsStep() {
    SceneObject* rocket = physicsObjects.get();
    if (!rocket || !rocket->activeInHierarchy() || !rocket->getComponent<VESK_PhysicsFireObject>()) return;
    if (!CurrentSelectedWeapon || !CurrentSelectedWeapon->PhysicsFireObjectPosition) return;
    RigidBody* body = rocket->getComponent<RigidBody>();
    if (!body) return;
    // The thrust follows the launcher's muzzle, so the rocket goes where the weapon points.
    const float r = static_cast<float>(world().random().range(1, 50));
    body->addForce(CurrentSelectedWeapon->PhysicsFireObjectPosition->forward() *
                   (CurrentSelectedWeapon->Power + r));
}

// --- Firing -----------------------------------------------------------------------------------

Transform* VESK_WeaponController::muzzle() const {
    return CurrentSelectedWeapon ? CurrentSelectedWeapon->MuzzleFlashPosition.get() : nullptr;
}

// Fires one shot per call, or clicks when the magazine is empty. Bullet, sound, capsule and flash
// come before the fire type is looked at, so a weapon of type None still spends a bullet.
void VESK_WeaponController::WhileShooting() {
    VESK_WeaponConfig* w = CurrentSelectedWeapon;
    if (!w) return;
    World& world = this->world();
    const float now = static_cast<float>(world.time().time());
    Transform* at = muzzle();
    if (w->BulletsLeft <= 0) {
        // The field holds the next allowed time, not the last one: a click at 5.0 stores 6.0, and
        // the next can sound after that.
        if (lastTimePlayedFX < now) {
            lastTimePlayedFX = now + kFxGate;
            if (at) VESK_Utils::PlaySoundAtPosition(world, w->NoBulletsSound, at->position(), 1, at, 1);
        }
        return;
    }
    smoothCrosshairToward(crosshairMaxSize);
    if (at) VESK_Utils::PlaySoundAtPosition(world, w->ShootSound, at->position(), 1, at, 1);
    --w->BulletsLeft;
    createCapsule();
    createMuzzleFlash();
    switch (w->FireType) {
    case VESK_FireType::Type::Raycast:
        RaycastFire();
        break;
    case VESK_FireType::Type::Physics:
        PhysicsFire();
        break;
    case VESK_FireType::Type::Trajectory:
        TrajectoryFire();
        break;
    case VESK_FireType::Type::None:
        break;
    }
}

// Casts BulletPerShot rays from the camera, so shots go where the crosshair is and not along the
// barrel. The muzzle serves only for the direction of the push.
void VESK_WeaponController::RaycastFire() {
    const VESK_WeaponConfig* w = CurrentSelectedWeapon;
    if (!w || !w->IsSelected) return;
    const VESK_PlayerController* pc = PController.get();
    const VESK_PlayerCamera* cam = pc ? pc->PCamera.get() : nullptr;
    const Camera* view = cam ? cam->CameraObject.get() : nullptr;
    if (!view) return;
    World& world = this->world();
    Random& random = world.random();
    const float now = static_cast<float>(world.time().time());
    const Vec3 from = muzzle() ? muzzle()->position() : view->object().transform().position();
    for (int i = 0; i < w->BulletPerShot; ++i) {
        // Accuracy is a spread in fractions of the view, so larger is less precise: 0.02 puts the
        // ray between 0.48 and 0.52 on each axis.
        const float dx = random.range(-w->Accuracy, w->Accuracy);
        const float dy = random.range(-w->Accuracy, w->Accuracy);
        const Ray ray = view->viewportPointToRay({0.5f + dx, 0.5f + dy, 0});
        RaycastHit hit;
        if (!physics::raycast(world, ray, &hit, w->ShootRange) || !hit.collider) continue;
        // The minus turns the direction from hit to muzzle around, so the body is pushed away from
        // the shooter. This comes before the tag test, so untagged bodies move too.
        if (RigidBody* body = hit.collider->attachedRigidBody())
            body->addForceAtPosition(-w->Power * math::normalized(from - hit.point), hit.point);
        SceneObject& struck = hit.collider->object();
        if (!tagged(struck)) continue;
        if (const int r = random.range(0, 6); (r == 0 || r == 3) && lastTimePlayedFX < now) {
            if (const AudioClipRef fx = ricochetSound(); !fx.empty()) {
                // Moved on only when a clip was found, so a missing sound does not use up the
                // gate.
                lastTimePlayedFX = now + kFxGate;
                VESK_Utils::PlaySoundAtPosition(world, fx, hit.point, 1, &struck.transform(), 1);
            }
        }
        if (const VESK_HitParticle* table = VESK_HitParticle::Instance.get())
            if (const TemplateRef effect = table->SelectHitParticle(struck.tag()); !effect.empty())
                InstantiateParticle(hit, effect);
        // The time is fixed for the whole shot, so of several pellets landing together only the
        // first with a clip makes an impact sound.
        if (lastTimePlayedHit < now) {
            if (const AudioClipRef impact = impactSound(struck.tag()); !impact.empty()) {
                lastTimePlayedHit = now + kHitGate;
                VESK_Utils::PlaySoundAtPosition(world, impact, hit.point, 1, &struck.transform(), 1.6f);
            }
        }
        // Each ray carries the full damage: 8 pellets at 10 send 80 in total if all of them strike
        // tagged objects.
        VESK_Damage damage{hit.collider, w->Damage, w->Power, ray, hit};
        struck.sendMessageUpwards("ReceiveDamage", damage);
    }
}

// Spawns the weapon's projectile at its launch position and gives it the weapon's damage. Callers
// must have checked CurrentSelectedWeapon; null means no launch position or a failed spawn.
SceneObject* VESK_WeaponController::spawnProjectile() {
    const VESK_WeaponConfig* w = CurrentSelectedWeapon;
    const Transform* at = w->PhysicsFireObjectPosition.get();
    if (!at) return nullptr;
    SceneObject* o = world().spawn(w->PhysicsFireObject, at->position(), at->rotation());
    if (!o) return nullptr;
    if (auto* p = o->getComponent<VESK_PhysicsFireObject>()) {
        // A projectile's record names no collider, ray or hit.
        p->DamageInformation = VESK_Damage{};
        p->DamageInformation.Damage = w->Damage;
        p->DamageInformation.Power = w->Power;
    }
    if (auto* body = o->getComponentInChildren<RigidBody>()) {
        // Makes the projectile a solid, moving body whatever its template says, so that forces act
        // on it and it collides.
        body->setKinematic(false);
        if (auto* c = body->object().getComponent<Collider>()) c->setTrigger(false);
    }
    return o;
}

void VESK_WeaponController::PhysicsFire() {
    if (!CurrentSelectedWeapon || CurrentSelectedWeapon->PhysicsFireObject.empty()) return;
    // A failed spawn leaves the earlier projectile under thrust.
    if (SceneObject* o = spawnProjectile()) physicsObjects = o;
}

void VESK_WeaponController::TrajectoryFire() {
    if (!CurrentSelectedWeapon) return;
    SceneObject* o = spawnProjectile();
    RigidBody* body = o ? o->getComponentInChildren<RigidBody>() : nullptr;
    if (!body || !PController) return;
    // Starts from rest, so the impulse alone sets the launch speed.
    body->setVelocity(Vec3(0));
    // An impulse changes velocity by its size divided by the mass, so the throw has the previewed
    // speed at a mass of 1.
    body->addForce(PController->startingVelocity, ForceMode::Impulse);
}

// --- Reload and melee -------------------------------------------------------------------------

void VESK_WeaponController::WhileReloading() {
    UseBulletBox();
}

void VESK_WeaponController::UseBulletBox() {
    VESK_WeaponConfig* w = CurrentSelectedWeapon;
    VESK_InventoryItem* box = inventoryItem.get();
    VESK_PlayerInventory* inventory = PController ? PController->PInventory.get() : nullptr;
    // The box is checked against the weapon in hand here, because time has passed since
    // ReloadWeapon looked.
    if (!w || !box || !inventory || box->Id != w->WeaponId || box->Qtd <= 0) return;
    inventory->UseItem(box->Name, box->Id, VESK_Object::Type::BulletBox, -1);
    // The bullets still in the magazine go with the old one.
    w->BulletsLeft = w->MaxBullets;
}

// Fills an owned weapon's magazine by id, in hand or not, and takes no box from the inventory.
bool VESK_WeaponController::UseBulletBox(int id) {
    for (VESK_WeaponConfig& w : Weapons)
        if (w.HasWeapon && w.WeaponId == id) {
            w.BulletsLeft = w.MaxBullets;
            return true;
        }
    return false;
}

// Sends one strike's damage and shows its particles. No bullet is spent, and callers decide
// whether an attack is under way.
void VESK_WeaponController::MeleeAttack(SceneObject& target, const RaycastHit& hit) {
    const VESK_WeaponConfig* w = CurrentSelectedWeapon;
    if (!w) return;
    // Prefers the collider the ray met, which may sit on a child of the target; the target's own
    // is the fallback.
    Collider* c = hit.collider ? hit.collider : target.getComponent<Collider>();
    VESK_Damage damage;
    damage.collider = c;
    damage.Damage = w->Damage;
    damage.Power = w->Power;
    damage.hit = hit;
    // Starting at the collider's object lets a body part receive the message before its parents
    // do.
    if (c)
        c->object().sendMessageUpwards("ReceiveDamage", damage);
    else
        target.sendMessageUpwards("ReceiveDamage", damage);
    if (const VESK_HitParticle* table = VESK_HitParticle::Instance.get())
        if (const TemplateRef effect = table->SelectHitParticle(c ? c->object().tag() : target.tag());
            !effect.empty())
            InstantiateParticle(hit, effect);
}

// --- Effects ----------------------------------------------------------------------------------

void VESK_WeaponController::createMuzzleFlash() {
    const VESK_WeaponConfig* w = CurrentSelectedWeapon;
    Transform* at = muzzle();
    if (!at || w->MuzzleFlash.empty()) return;
    // Each flash turned differently about the barrel, so rapid fire does not look stamped.
    const float spin = static_cast<float>(world().random().range(0, 360));
    // Turns the muzzle itself about its forward axis, so the turns add up from shot to shot while
    // the firing direction stays the same.
    at->setLocalRotation(at->localRotation() * math::angleAxis(spin, math::kForward));
    if (SceneObject* flash = world().spawn(w->MuzzleFlash, at->position(), at->rotation()))
        VESK_Utils::SetParentToObject(flash->transform(), at);
}

// Throws out an empty case; relies on WhileShooting having checked the weapon.
void VESK_WeaponController::createCapsule() {
    const VESK_WeaponConfig* w = CurrentSelectedWeapon;
    if (w->Capsule.empty() || !w->Weapon) return;
    World& world = this->world();
    SceneObject* o =
        world.spawn(w->Capsule, w->Weapon->position() + Vec3(0, 0.2f, 0), world.random().rotation());
    RigidBody* body = o ? o->getComponentInChildren<RigidBody>() : nullptr;
    if (!body) return;
    // Without a capsule position the case leaves along the weapon's own right side.
    const Transform* side = w->CapsulePosition ? w->CapsulePosition.get() : w->Weapon.get();
    const float kick = w->CapsuleForce + static_cast<float>(world.random().range(1, 50));
    body->addForce(side->right() * kick);
}

// Turns the effect's up axis to the surface normal and hangs it on the struck object, so it moves
// along with that object. Without a collider it stays unparented.
SceneObject* VESK_WeaponController::InstantiateParticle(const RaycastHit& hit, const TemplateRef& particle) {
    SceneObject* o = world().spawn(particle, hit.point, math::fromToRotation(math::kUp, hit.normal));
    if (o && hit.collider) o->transform().setParent(&hit.collider->object().transform(), true);
    return o;
}

// --- Drawing ----------------------------------------------------------------------------------

void VESK_WeaponController::onGui() {
    // The controller's own Crosshair must be set even if the weapon brings one, and even for the
    // scope view.
    if (Crosshair.empty() || !DrawCrosshair) return;
    World& w = world();
    // The interface code can run for several passes in a frame; drawing belongs to the repaint
    // pass.
    if (w.guiPass() != GuiPass::Repaint) return;
    ImmediateGui& gui = ImmediateGui::of(w);
    gui.setDepth(0);
    const Color remembered = gui.color();
    // Nothing is drawn at time zero or while the game is paused.
    if (w.time().time() == 0 || w.time().timeScale() == 0) return;
    if (!ActivateScope) {
        const TextureRef& tex = CurrentSelectedWeapon && !CurrentSelectedWeapon->Crosshair.empty()
                                    ? CurrentSelectedWeapon->Crosshair
                                    : Crosshair;
        gui.setColor({remembered.r, remembered.g, remembered.b, 0.5f});
        const float size = crosshairCurretSize;
        // Centres the square: on a 1920 by 1080 screen, a size of 64 starts at 928, 508.
        const float cx = static_cast<float>(gui.screenWidth() / 2),
                    cy = static_cast<float>(gui.screenHeight() / 2);
        gui.drawTexture({cx - size / 2, cy - size / 2, size, size}, tex, GuiFit::Fit, true);
        // The colour is shared by later drawing, so the half transparency must not stay behind.
        gui.setColor(remembered);
    } else if (!ScopeTexture.empty() && CurrentSelectedWeapon && CurrentSelectedWeapon->UseScope) {
        // The weapon's own scope picture wins, with ScopeTexture as fallback, cropped to fill the
        // screen.
        const TextureRef& tex =
            !CurrentSelectedWeapon->Scope.empty() ? CurrentSelectedWeapon->Scope : ScopeTexture;
        gui.drawTexture({0, 0, static_cast<float>(gui.screenWidth()), static_cast<float>(gui.screenHeight())},
                        tex, GuiFit::Crop, true, 1);
    }
}

// --- What the rest of the package supplies ----------------------------------------------------

VESK_InventoryItem* VESK_WeaponController::BulletBoxFor(int weaponId) const {
    // Bullet boxes are matched by the weapon's id. Null means no inventory or no such box, and
    // ReloadWeapon then does not start.
    const VESK_PlayerController* pc = PController.get();
    const VESK_PlayerInventory* inventory = pc ? pc->PInventory.get() : nullptr;
    return inventory ? inventory->GetIInventoryItemByType(VESK_Object::Type::BulletBox, weaponId) : nullptr;
}

void VESK_WeaponController::trackBulletBox() {
    // Follows the selection, so empty hands have no box and UseBulletBox does nothing.
    inventoryItem = CurrentSelectedWeapon ? BulletBoxFor(CurrentSelectedWeapon->WeaponId) : nullptr;
}

AudioClipRef VESK_WeaponController::ricochetSound() const {
    // Without a catalogue in the scene the clip is empty, which RaycastFire tests before playing.
    VESK_Sounds* sounds = VESK_Sounds::Instance.get();
    return sounds ? sounds->SelectRandomFxAudio() : AudioClipRef{};
}

AudioClipRef VESK_WeaponController::impactSound(std::string_view tag) const {
    VESK_Sounds* sounds = VESK_Sounds::Instance.get();
    return sounds ? sounds->SelectHitAudio(tag) : AudioClipRef{};
}

} // namespace ip
