/*
 * Reads and writes weapon records through one table that pairs a level-data name with the code for
 * its member. Reading looks up a row for each key found, and writing walks the whole table, so
 * both directions agree on the names. The table is built on first use and then shared.
 */
#include "soldier/WeaponConfig.h"

#include <functional>
#include <vector>

namespace ip {

namespace {

using W = VESK_WeaponConfig;

// One row of the table. The std::function members hide the member's type, so fields of different
// types fit in one vector.
struct RecordField {
    const char* name;
    std::function<bool(W&, const Json&, FieldReader&)> read;
    std::function<Json(const W&, const FieldWriter&)> write;
};

// Builds a row from a member pointer; the type M picks the Codec used both ways.
template <class M> RecordField member(const char* name, M W::*m) {
    return {name, [m](W& w, const Json& j, FieldReader& r) { return Codec<M>::read(j, w.*m, r); },
            [m](const W& w, const FieldWriter& fw) { return Codec<M>::write(w.*m, fw); }};
}

// In declaration order, which is also the order dumps show.
const std::vector<RecordField>& recordFields() {
    // A member added to VESK_WeaponConfig needs a row here, or level data naming it is refused and
    // writing leaves it out.
    static const std::vector<RecordField> fields = {
        member("WeaponId", &W::WeaponId),
        member("Name", &W::Name),
        member("BulletType", &W::BulletType),
        member("FireType", &W::FireType),
        member("Weapon", &W::Weapon),
        member("WeaponGM", &W::WeaponGM),
        member("HasWeapon", &W::HasWeapon),
        member("IsSelected", &W::IsSelected),
        member("UseScope", &W::UseScope),
        member("MaxBullets", &W::MaxBullets),
        member("BulletsLeft", &W::BulletsLeft),
        member("Power", &W::Power),
        member("Damage", &W::Damage),
        member("Accuracy", &W::Accuracy),
        member("ShootRange", &W::ShootRange),
        member("CapsuleForce", &W::CapsuleForce),
        member("BulletPerShot", &W::BulletPerShot),
        member("BulletBoxCount", &W::BulletBoxCount),
        member("ShootTimeout", &W::ShootTimeout),
        member("FovWhileInScope", &W::FovWhileInScope),
        member("LeftHandIK", &W::LeftHandIK),
        member("RightHandRotationAdjust", &W::RightHandRotationAdjust),
        member("ShootSound", &W::ShootSound),
        member("ReloadSound", &W::ReloadSound),
        member("NoBulletsSound", &W::NoBulletsSound),
        member("Capsule", &W::Capsule),
        member("CapsulePosition", &W::CapsulePosition),
        member("MuzzleFlash", &W::MuzzleFlash),
        member("MuzzleFlashPosition", &W::MuzzleFlashPosition),
        member("PhysicsFireObject", &W::PhysicsFireObject),
        member("PhysicsFireObjectPosition", &W::PhysicsFireObjectPosition),
        member("MeleeRayStartPoint", &W::MeleeRayStartPoint),
        member("MeleeRayEndPoint", &W::MeleeRayEndPoint),
        member("Crosshair", &W::Crosshair),
        member("Scope", &W::Scope),
        member("WeaponGUI", &W::WeaponGUI),
    };
    return fields;
}

} // namespace

bool Codec<VESK_WeaponConfig>::read(const Json& j, VESK_WeaponConfig& out, FieldReader& r) {
    if (!j.is_object()) return r.fail("expected a weapon record {\"WeaponId\": ..., \"Name\": ...}"), false;
    // Starts from the defaults, not from what out held, so a member the data leaves out gets its
    // default. Filling a local also leaves out untouched when any field fails.
    VESK_WeaponConfig w;
    for (auto& [key, value] : j.items()) {
        const RecordField* field = nullptr;
        for (const RecordField& f : recordFields())
            if (key == f.name) field = &f;
        if (!field) return r.fail("a weapon record has no field \"" + key + "\""), false;
        if (!field->read(w, value, r)) return false;
    }
    // Zero is accepted: a ray-cast weapon then spends a bullet without casting a ray.
    if (w.BulletPerShot < 0) return r.fail("\"BulletPerShot\" must not be negative"), false;
    out = std::move(w);
    return true;
}

// Members still at their defaults are written too.
Json Codec<VESK_WeaponConfig>::write(const VESK_WeaponConfig& w, const FieldWriter& fw) {
    Json o = Json::object();
    for (const RecordField& f : recordFields())
        o[f.name] = f.write(w, fw);
    return o;
}

} // namespace ip
