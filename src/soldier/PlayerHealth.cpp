// The soldier's health: damage with a hit reaction that makes it immune while it plays, healing
// with bandages from the inventory, and death, which leaves a rag doll posed like the body.
#include "soldier/PlayerController.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/RagDoll.h"

#include <algorithm>

namespace ip {

namespace {
// A bandage gives back half the maximum, once the heal animation is past this point.
constexpr float kBandageShare = 0.5f;
constexpr float kBandageApplied = 0.53f;
// How much a hit's side may wander, so hits without a direction land on either side.
constexpr float kHitSideJitter = 0.2f;
} // namespace

void VESK_PlayerController::ReceiveDamage(const VESK_Damage& dmg) {
    if (IsDead || !PAnimator || currentStateInfoTag(0) == HitHashTag) return;
    if (Health <= 0) {
        Die();
        return;
    }
    Health -= dmg.Damage;
    const Vec3 from = dmg.ray ? -dmg.ray->direction : Vec3(0);
    Vec3 d =
        transform().inverseTransformDirection(from) + world().random().insideUnitSphere() * kHitSideJitter;
    d.y = 0;
    const float len = math::magnitude(d);
    const int side = len > 0 && d.z / len < 0 ? -1 : 1;
    Animator& a = *PAnimator;
    if (!a.boolOf("GetHit") && currentStateInfoTag(0) != HitHashTag) {
        a.setInt("HitSide", side);
        a.setBool("GetHit", true);
    }
    if (Health <= 0) Die();
}

void VESK_PlayerController::WaitHit() {
    if (currentStateInfoTag(0) != HitHashTag) return;
    // The blow cancels whatever the soldier was doing, a heal not yet applied included.
    IsAimed = false;
    wasHealing = false;
    wasUncovering = false;
    IsAttacking = false;
    IsInCover = false;
    IsHoldingGrenade = false;
    IsPushing = false;
    processCharRotation = true;
    Animator& a = *PAnimator;
    a.setBool("Grenade", false);
    a.setBool("StartCover", false);
    a.setBool("InCover", false);
    a.setBool("GetHit", false);
}

void VESK_PlayerController::Heal() {
    if (Health >= MaxHealth || wasHealing || !PInventory) return;
    const VESK_InventoryItem* bandage = PInventory->GetIInventoryItemByType(VESK_Object::Type::Bandage, 0);
    if (!bandage || bandage->Qtd <= 0) return;
    IsHealing = true;
    wasHealing = true;
}

void VESK_PlayerController::WaitHeal() {
    if (currentStateInfoTag(2) != HealHashTag) return;
    IsHealing = false;
    if (currentAnimationTime(2) <= kBandageApplied) return;
    if (wasHealing) UseBandage();
    wasHealing = false;
}

void VESK_PlayerController::UseBandage() {
    if (!PInventory) return;
    const VESK_InventoryItem* bandage = PInventory->GetIInventoryItemByType(VESK_Object::Type::Bandage, 0);
    if (!bandage || bandage->Qtd <= 0) return;
    Health = std::min(MaxHealth, Health + MaxHealth * kBandageShare);
    PInventory->UseItem(bandage->Name, bandage->Id, bandage->Type, -1);
}

void VESK_PlayerController::Die() {
    if (IsDead) return;
    IsDead = true;
    Transform& t = transform();
    if (SceneObject* body = world().spawn(RagDoll, t.position(), t.rotation())) {
        if (auto* doll = body->getComponent<ip::RagDoll>()) doll->poseLike(t);
    }
    // The soldier's object goes off below, and its frame routine with it, so the camera and the
    // cursor are let go here.
    if (VESK_PlayerCamera* cam = camera()) cam->CanControll = false;
    takeControls(false);
    object().setActive(false);
}

} // namespace ip
