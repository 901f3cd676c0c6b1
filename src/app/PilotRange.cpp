// The range pilot's play: what it reads from the scene each frame, how it walks, aims, fights and
// heals, and the course it makes from what the scene holds. Every decision is taken from the state
// the last frame left, so a seeded headless run repeats frame for frame.
#include "app/PilotRange.h"

#include "app/PilotSupport.h"

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "soldier/InventoryItem.h"
#include "soldier/JumpObject.h"
#include "soldier/PickObject.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"
#include "soldier/PushObject.h"
#include "soldier/WeaponController.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include <functional>
#include <iomanip>
#include <limits>
#include <memory>
#include <optional>

namespace ip::app {

using namespace pilot;

namespace {

using PC = VESK_PlayerController;

constexpr float kSeeRange = 17;   // a zombie this near and in plain view is fought
constexpr float kTooClose = 3.6f; // the guns cannot fire closer than 3.2: step back
constexpr int kStuckFrames = 90;
constexpr float kDeg = 180.0f / kPi;

Vec3 flat(Vec3 v) {
    return {v.x, 0, v.z};
}

float pitchOf(Vec3 forward) {
    return -std::asin(std::clamp(forward.y, -1.0f, 1.0f)) * kDeg;
}

const char* kindName(VESK_Jump::Type t) {
    switch (t) {
    case VESK_Jump::Type::JumpOver:
        return "JumpOver";
    case VESK_Jump::Type::StepUp:
        return "StepUp";
    case VESK_Jump::Type::JumpWall:
        break;
    }
    return "JumpWall";
}

// The zombie a collider belongs to, if any.
VESK_AI_ZombieBehaviour* zombieOf(const Collider* c) {
    return c ? c->object().getComponentInParent<VESK_AI_ZombieBehaviour>() : nullptr;
}

bool alive(const VESK_AI_ZombieBehaviour* z) {
    return z && !z->down();
}

// The side of a box the soldier is on, across its thin way: the outward normal, the half thickness,
// and the heading that looks at it.
struct Face {
    Vec3 normal;
    float half;
    float heading;
};

Face faceOf(const Bounds& b, Vec3 from) {
    const Vec3 s = b.size();
    const Vec3 rel = flat(from - b.center);
    const Vec3 n = s.x < s.z ? Vec3{rel.x < 0 ? -1.0f : 1.0f, 0, 0} : Vec3{0, 0, rel.z < 0 ? -1.0f : 1.0f};
    return {n, std::min(s.x, s.z) / 2, headingOf(-n)};
}

// A solid box standing on the ground that is nothing else the course knows: a wall to hide behind.
struct Cover {
    Handle<Collider> collider;
    float height = 0;
};

} // namespace

class RangePilot::Play {
public:
    Play(World& world, std::ostream& out, Limits limits) : world_(world), out_(out), limits_(limits) {}

    void poll(VirtualInput& input, std::uint64_t frame);
    bool finished() const { return outcome_ != Outcome::None; }
    Outcome outcome() const { return outcome_; }
    std::string summary() const;

private:
    enum class Step { Running, Done, Failed };
    enum class GoalKind { Pick, Obstacle, Push, Cover };
    struct Goal {
        GoalKind kind;
        Handle<SceneObject> object;
        std::string name;
    };

    // --- seeing ---
    void survey();
    void observe();
    void checkOutcome();
    PC* soldier() const { return soldier_.get(); }
    Vec3 position() const { return soldier()->transform().position(); }
    Transform* cameraTransform() const;
    Camera* camera() const;
    VESK_WeaponController* weapons() const;
    VESK_WeaponConfig* held() const;
    bool visible(const VESK_AI_ZombieBehaviour& z) const;
    Vec3 aimPointOf(const VESK_AI_ZombieBehaviour& z) const;
    bool crosshairOn(const VESK_AI_ZombieBehaviour& z) const;
    bool clearAhead(float distance) const;
    VESK_InventoryItem* bandages() const;
    VESK_AI_ZombieBehaviour* threat() const;
    bool calm() const;

    // --- hands ---
    void later(std::uint64_t frames, std::function<void(VirtualInput&)> feed);
    void key(Key k, bool down);
    void tapKey(Key k);
    void mouse(int button, bool down);
    void look(float mouseX, float mouseY);
    void pointAt(Vec2 at);
    void letGo();

    // --- moving ---
    void turnCamera(float heading, float pitch, bool aimed, float gain = 0.35f);
    Step walkTo(Vec3 goal, float tolerance, bool allowRun = true);
    void stopWalking();
    void tryMoves(float remaining);
    // Walks to `spot`, the first phase of an action; arriving starts phase `next`.
    Step approach(Vec3 spot, const std::string& what, int next, bool allowRun = true);
    // Walks up to `thing` facing `heading` until the knee-high ray meets it within `reach`; then
    // `press` (once the soldier can act and is slow enough) and phase 2. Failed after five seconds.
    Step upAgainst(const SceneObject& thing, float heading, float reach, Key press,
                   const std::string& failure);

    // --- doing ---
    void act();
    Step doGoal(Goal& g);
    Step pick(VESK_PickObject& p);
    Step passOver(VESK_JumpObject& j);
    Step push(VESK_PushObject& p);
    Step takeCover(Collider& wall);
    Step heal();
    Step slideRun();
    Step fight(VESK_AI_ZombieBehaviour& z);
    Step throwGrenade(VESK_AI_ZombieBehaviour& z);
    bool select(int weaponId);
    int bestGun() const;
    int grenadeId() const;
    void reloadWhenQuiet();
    void resetStep();
    void say(const std::string& line) { out_ << "pilot: " << line << std::endl; }
    void finish(Outcome o, const std::string& why);

    World& world_;
    std::ostream& out_;
    Limits limits_;
    VirtualInput* input_ = nullptr;
    std::uint64_t frame_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void(VirtualInput&)>>> pending_;
    std::set<Key> keys_;
    std::set<int> buttons_;
    float mouseX_ = 0, mouseY_ = 0;

    Outcome outcome_ = Outcome::None;
    bool surveyed_ = false;
    Handle<PC> soldier_;
    std::string soldierName_;
    std::vector<std::pair<Handle<VESK_AI_ZombieBehaviour>, std::string>> zombies_;
    std::set<std::string> downed_;
    int zombieCount_ = 0;
    std::vector<std::pair<Handle<VESK_PickObject>, std::string>> pickups_;
    int picked_ = 0;
    std::vector<Goal> goals_;
    std::vector<Cover> covers_;
    float health_ = 0;
    int heldWeapon_ = 0, heldBullets_ = 0;
    double startTime_ = 0;

    // What the pilot is doing now.
    enum class Mode { Course, Heal, Fight, Hunt };
    Mode mode_ = Mode::Course;
    std::optional<Goal> goal_;
    int goalFrames_ = 0; // spent on it, fights left out
    Handle<VESK_AI_ZombieBehaviour> target_;
    int phase_ = 0;
    std::uint64_t phaseSince_ = 0;
    int tries_ = 0;
    Vec3 mark_{0};
    float markValue_ = 0;
    bool healFailed_ = false;
    std::uint64_t healAgainAt_ = 0;

    // Walking.
    std::vector<Vec3> path_;
    Vec3 pathGoal_{std::numeric_limits<float>::max()};
    std::uint64_t pathAt_ = 0;
    Vec3 progressFrom_{0};
    std::uint64_t progressAt_ = 0;
    int stuck_ = 0;
    std::uint64_t unstickUntil_ = 0;

    // Things done once.
    bool rolled_ = false, slid_ = false, grenadeDone_ = false, slideGivenUp_ = false, slideStarted_ = false;
    float slideHeading_ = 0;
    std::uint64_t rollAt_ = 0, slideAt_ = 0;
    std::uint64_t switchAt_ = 0;
    int switches_ = 0;
    int blocked_ = 0;
    std::uint64_t crouchAt_ = 0;
    bool pushing_ = false; // the crate is meant to move
    std::uint64_t reloadAt_ = 0;
};

// --- seeing ------------------------------------------------------------------------------------

void RangePilot::Play::survey() {
    surveyed_ = true;
    PC* pc = world_.findObjectOfType<PC>();
    if (!pc) return;
    soldier_ = pc;
    soldierName_ = pc->object().name();
    health_ = pc->Health;
    startTime_ = world_.time().time();
    for (VESK_AI_ZombieBehaviour* z : world_.findObjectsOfType<VESK_AI_ZombieBehaviour>())
        zombies_.emplace_back(z, z->object().name());
    zombieCount_ = static_cast<int>(zombies_.size());
    for (VESK_PickObject* p : world_.findObjectsOfType<VESK_PickObject>()) {
        pickups_.emplace_back(p, p->Name.empty() ? p->object().name() : p->Name);
        goals_.push_back({GoalKind::Pick, &p->object(), pickups_.back().second});
    }
    // One obstacle of each kind (the nearest is chosen when the course comes to it).
    std::set<VESK_Jump::Type> kinds;
    for (VESK_JumpObject* j : world_.findObjectsOfType<VESK_JumpObject>())
        kinds.insert(j->JumpType);
    for (VESK_Jump::Type k : kinds)
        goals_.push_back({GoalKind::Obstacle, Handle<SceneObject>(), kindName(k)});
    if (VESK_PushObject* p = world_.findObjectOfType<VESK_PushObject>())
        goals_.push_back({GoalKind::Push, &p->object(), p->object().name()});

    // Cover: solid boxes on the ground, knee to above head high, thin one way, that nothing else
    // marks; the low ones first (behind them the soldier crouches and can aim out).
    const float ground = position().y;
    for (Collider* c : world_.findObjectsOfType<Collider>()) {
        if (c->isTrigger() || c->attachedRigidBody() || c->object().getComponentInParent<VESK_JumpObject>() ||
            c->object().getComponentInParent<VESK_PushObject>() || c->object().getComponentInParent<PC>() ||
            zombieOf(c) || c->object().layer() == Layers::kIgnoreRaycast)
            continue;
        const Bounds b = c->bounds();
        const Vec3 s = b.size();
        const float thin = std::min(s.x, s.z), wide = std::max(s.x, s.z);
        if (std::abs(b.min().y - ground) > 0.3f || s.y < 0.8f || s.y > 3.2f || thin > 1.0f || wide < 1.5f ||
            wide > 12)
            continue;
        covers_.push_back({c, s.y});
    }
    std::stable_sort(covers_.begin(), covers_.end(),
                     [](const Cover& a, const Cover& b) { return (a.height < 1.5f) > (b.height < 1.5f); });
    if (!covers_.empty()) {
        SceneObject& wall = covers_.front().collider->object();
        goals_.push_back({GoalKind::Cover, &wall, wall.name()});
    }

    say("soldier " + soldierName_ + ", health " + std::to_string(static_cast<int>(health_)) + ", " +
        std::to_string(zombieCount_) + " zombies, " + std::to_string(pickups_.size()) + " pick-ups, " +
        std::to_string(kinds.size()) + " obstacle kinds, " + std::to_string(covers_.size()) + " covers");
}

void RangePilot::Play::observe() {
    // Zombies: seen for the first time (a later spawn), and down.
    for (VESK_AI_ZombieBehaviour* z : world_.findObjectsOfType<VESK_AI_ZombieBehaviour>())
        if (std::none_of(zombies_.begin(), zombies_.end(), [&](auto& e) { return e.first.get() == z; })) {
            zombies_.emplace_back(z, z->object().name());
            ++zombieCount_;
        }
    for (std::size_t i = 0; i < zombies_.size(); ++i) {
        const std::string key = zombies_[i].second + "#" + std::to_string(i);
        if (!downed_.contains(key) && !alive(zombies_[i].first.get())) {
            downed_.insert(key);
            say("zombie " + zombies_[i].second + " down (" + std::to_string(downed_.size()) + " of " +
                std::to_string(zombieCount_) + ")");
        }
    }
    // Pick-ups vanish only when taken.
    for (auto& [handle, name] : pickups_)
        if (!name.empty() && !handle.get()) {
            ++picked_;
            say("picked up " + name);
            name.clear();
        }
    PC* pc = soldier();
    if (!pc) return;
    if (pc->Health < health_ - 0.01f) {
        std::ostringstream s;
        s << "hurt " << health_ - pc->Health << " (health " << std::max(0.0f, pc->Health) << ")";
        say(s.str());
    } else if (pc->Health > health_ + 0.01f) {
        std::ostringstream s;
        s << "healed to " << pc->Health;
        say(s.str());
    }
    health_ = pc->Health;
    if (VESK_WeaponConfig* w = held()) {
        if (w->WeaponId == heldWeapon_ && w->BulletsLeft > heldBullets_ && w->BulletsLeft == w->MaxBullets)
            say("reloaded " + w->Name + " (" + std::to_string(w->BulletBoxCount) +
                (w->BulletBoxCount == 1 ? " box left)" : " boxes left)"));
        heldWeapon_ = w->WeaponId;
        heldBullets_ = w->BulletsLeft;
    } else {
        heldWeapon_ = heldBullets_ = 0;
    }
}

void RangePilot::Play::checkOutcome() {
    PC* pc = soldier();
    if (!pc || pc->IsDead || !pc->object().activeInHierarchy()) {
        finish(Outcome::Lost, "the soldier died");
        return;
    }
    const bool cleared =
        std::none_of(zombies_.begin(), zombies_.end(), [](auto& e) { return alive(e.first.get()); });
    if (cleared && (zombieCount_ > 0 || (goals_.empty() && !goal_))) {
        finish(Outcome::Won, "range cleared");
        return;
    }
    if (world_.time().time() - startTime_ > limits_.seconds) finish(Outcome::Timeout, "time ran out");
}

void RangePilot::Play::finish(Outcome o, const std::string& why) {
    outcome_ = o;
    letGo();
    say(why);
}

Transform* RangePilot::Play::cameraTransform() const {
    VESK_PlayerCamera* cam = soldier() ? soldier()->PCamera.get() : nullptr;
    return cam ? cam->MCamera.get() : nullptr;
}

Camera* RangePilot::Play::camera() const {
    VESK_PlayerCamera* cam = soldier() ? soldier()->PCamera.get() : nullptr;
    Camera* c = cam ? cam->CameraObject.get() : nullptr;
    return c ? c : Camera::main(world_);
}

VESK_WeaponController* RangePilot::Play::weapons() const {
    return soldier() ? soldier()->PWController.get() : nullptr;
}

VESK_WeaponConfig* RangePilot::Play::held() const {
    VESK_WeaponController* wc = weapons();
    return wc ? wc->CurrentSelectedWeapon : nullptr;
}

Vec3 RangePilot::Play::aimPointOf(const VESK_AI_ZombieBehaviour& z) const {
    // The hips: below an armoured zombie's plates and helmet, and the middle of every body.
    const Transform& t = z.object().transform();
    return t.position() + Vec3{0, 0.85f * t.lossyScale().y, 0};
}

bool RangePilot::Play::visible(const VESK_AI_ZombieBehaviour& z) const {
    RaycastHit hit;
    const Vec3 eye = position() + Vec3{0, 1.6f, 0};
    if (!physics::linecast(world_, eye, aimPointOf(z), &hit, kDefaultQueryMask, QueryTriggers::Ignore))
        return true;
    return zombieOf(hit.collider) == &z;
}

bool RangePilot::Play::crosshairOn(const VESK_AI_ZombieBehaviour& z) const {
    Camera* cam = camera();
    if (!cam) return false;
    RaycastHit hit;
    if (!physics::raycast(world_, cam->viewportPointToRay({0.5f, 0.5f, 0}), &hit, 200)) return false;
    return zombieOf(hit.collider) == &z && hit.collider->object().tag() != "Metal";
}

bool RangePilot::Play::clearAhead(float distance) const {
    const Vec3 from = position() + Vec3{0, 0.5f, 0};
    return !physics::raycast(world_, {from, soldier()->transform().forward()}, nullptr, distance,
                             kDefaultQueryMask, QueryTriggers::Ignore);
}

VESK_InventoryItem* RangePilot::Play::bandages() const {
    VESK_PlayerInventory* inv = soldier() ? soldier()->PInventory.get() : nullptr;
    VESK_InventoryItem* item = inv ? inv->GetIInventoryItemByType(VESK_Object::Type::Bandage, 0) : nullptr;
    return item && !item->Empty && item->Qtd > 0 ? item : nullptr;
}

// The zombie to fight now: the nearest one that is after the soldier or in plain view, and not
// wounded (a wounded zombie takes no damage and stands still until it recovers).
VESK_AI_ZombieBehaviour* RangePilot::Play::threat() const {
    VESK_AI_ZombieBehaviour* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (auto& [handle, name] : zombies_) {
        VESK_AI_ZombieBehaviour* z = handle.get();
        if (!alive(z) || z->wounded()) continue;
        const float d = flatDistance(z->object().transform().position(), position());
        const bool after = z->chasing() || z->SawOrHeardTarget;
        if (!after && (d > kSeeRange || !visible(*z))) continue;
        if (d < bestDistance) {
            bestDistance = d;
            best = z;
        }
    }
    return best;
}

// No zombie is after the soldier, or none that can reach it soon.
bool RangePilot::Play::calm() const {
    for (auto& [handle, name] : zombies_) {
        VESK_AI_ZombieBehaviour* z = handle.get();
        if (!alive(z) || z->wounded()) continue;
        // A zombie resting after a strike gives the soldier a few seconds.
        if ((z->chasing() || z->SawOrHeardTarget) && z->attackPauseLeft() < 4 &&
            flatDistance(z->object().transform().position(), position()) < 14)
            return false;
    }
    return true;
}

// --- hands -------------------------------------------------------------------------------------

void RangePilot::Play::later(std::uint64_t frames, std::function<void(VirtualInput&)> feed) {
    pending_.emplace_back(frame_ + frames, std::move(feed));
}

void RangePilot::Play::key(Key k, bool down) {
    if (down == keys_.contains(k)) return;
    if (down)
        keys_.insert(k);
    else
        keys_.erase(k);
    input_->feedKey(k, down);
}

void RangePilot::Play::tapKey(Key k) {
    key(k, false);
    input_->feedKey(k, true);
    later(2, [k](VirtualInput& in) { in.feedKey(k, false); });
}

void RangePilot::Play::mouse(int button, bool down) {
    if (down == buttons_.contains(button)) return;
    if (down)
        buttons_.insert(button);
    else
        buttons_.erase(button);
    input_->feedPointerButton(button, down);
}

void RangePilot::Play::look(float mouseX, float mouseY) {
    if (std::abs(mouseX - mouseX_) > 1e-4f) input_->feedAxis("Mouse X", mouseX);
    if (std::abs(mouseY - mouseY_) > 1e-4f) input_->feedAxis("Mouse Y", mouseY);
    mouseX_ = mouseX;
    mouseY_ = mouseY;
}

void RangePilot::Play::pointAt(Vec2 at) {
    input_->feedPointerPosition(at);
}

void RangePilot::Play::letGo() {
    if (!input_) return;
    for (Key k : std::set<Key>(keys_))
        key(k, false);
    for (int b : std::set<int>(buttons_))
        mouse(b, false);
    look(0, 0);
}

// --- moving ------------------------------------------------------------------------------------

// Turns the camera toward a heading and pitch (degrees, pitch down positive) as a mouse would: a
// share of what is left each frame. The camera turns 2.5 degrees per unit of "Mouse X"; its pitch
// 2.4 per unit of "Mouse Y" (1.2 while aiming), upward for positive values.
void RangePilot::Play::turnCamera(float heading, float pitch, bool aimed, float gain) {
    Transform* cam = cameraTransform();
    if (!cam) return;
    const Vec3 f = cam->forward();
    const float yawError = wrapDegrees(heading - headingOf(flat(f)));
    const float pitchError = pitch - pitchOf(f);
    const float mx = std::clamp(yawError * gain / 2.5f, -8.0f, 8.0f);
    const float my = std::clamp(-pitchError * gain / (aimed ? 1.2f : 2.4f), -8.0f, 8.0f);
    look(std::abs(mx) < 0.01f ? 0 : mx, std::abs(my) < 0.01f ? 0 : my);
}

void RangePilot::Play::stopWalking() {
    for (Key k : {Key::W, Key::S, Key::A, Key::D, Key::LeftShift})
        key(k, false);
    look(0, 0);
}

// One frame of walking toward `goal` over the navigation mesh (straight at it where the mesh has
// no way): the camera turns toward the next corner and W walks after it.
RangePilot::Play::Step RangePilot::Play::walkTo(Vec3 goal, float tolerance, bool allowRun) {
    PC* pc = soldier();
    const Vec3 here = position();
    const float remaining = flatDistance(here, goal);
    if (remaining < tolerance) {
        stopWalking();
        return Step::Done;
    }
    if (flatDistance(goal, pathGoal_) > 0.3f || frame_ >= pathAt_ + 30) {
        bool complete = false;
        path_ = nav::findPath(world_, here, goal, &complete);
        if (!complete) path_.push_back(goal);
        pathGoal_ = goal;
        pathAt_ = frame_;
    }
    Vec3 next = goal;
    for (const Vec3& corner : path_)
        if (flatDistance(corner, here) > 0.6f) {
            next = corner;
            break;
        }
    const float heading = headingOf(flat(next - here));
    const float bodyError = std::abs(wrapDegrees(heading - headingOf(flat(pc->transform().forward()))));

    // Stuck against something: an obstacle may be in the way (E steps over a marked one), else
    // sidestep for a moment.
    if (frame_ >= progressAt_ + kStuckFrames) {
        if (flatDistance(here, progressFrom_) < 0.4f && !pc->isPassingOver) {
            ++stuck_;
            if (stuck_ > 4) {
                stopWalking();
                stuck_ = 0;
                return Step::Failed;
            }
            tapKey(Key::E);
            unstickUntil_ = frame_ + 40;
        }
        progressFrom_ = here;
        progressAt_ = frame_;
    }
    // Walked into the crate on the way: pushing holds the body facing it, so let go and back off.
    if (pc->IsPushing && !pushing_) unstickUntil_ = std::max(unstickUntil_, frame_ + 30);
    if (frame_ < unstickUntil_) {
        key(stuck_ % 2 ? Key::D : Key::A, true);
        key(Key::W, false);
        key(Key::S, frame_ < unstickUntil_ - 20);
        turnCamera(heading, 10, false);
        return Step::Running;
    }
    key(Key::A, false);
    key(Key::D, false);
    key(Key::S, false);
    turnCamera(heading, 10, false);
    key(Key::W, true);
    // Still crouched from low cover: stand up (C) to walk at full pace.
    if (pc->IsCrouched && !pc->IsInCover && pc->canInteract() && frame_ >= crouchAt_ + 30) {
        tapKey(Key::C);
        crouchAt_ = frame_;
    }
    // A run on the straight, once the roll (made at a walk) is done.
    // (Kept through small corrections: letting go of Shift drops the run's build-up.)
    const bool running = keys_.contains(Key::LeftShift);
    key(Key::LeftShift,
        allowRun && rolled_ && remaining > 2.5f && bodyError < (running ? 35 : 15) && !pc->IsCrouched);
    if (bodyError < 10) tryMoves(remaining);
    return Step::Running;
}

// On a clear straight stretch: a roll at a walk, later a slide at a full run.
void RangePilot::Play::tryMoves(float remaining) {
    PC* pc = soldier();
    if (!pc->canInteract() || pc->IsInCover || frame_ < rollAt_ + 30 || frame_ < slideAt_ + 30) return;
    if (!rolled_ && remaining > 3.5f && !keys_.contains(Key::LeftShift) && pc->CurrentSpeed > 0.8f &&
        pc->CurrentSpeed < 1.2f && clearAhead(4)) {
        tapKey(Key::Space);
        rollAt_ = frame_;
    } else if (rolled_ && !slid_ && remaining > 5 && pc->CurrentSpeed >= 1.3f &&
               pc->CurrentHorizontalSpeed == 0 && clearAhead(6)) {
        tapKey(Key::Space);
        slideAt_ = frame_;
    }
}

// --- the round ---------------------------------------------------------------------------------

void RangePilot::Play::poll(VirtualInput& input, std::uint64_t frame) {
    input_ = &input;
    frame_ = frame;
    std::vector<std::function<void(VirtualInput&)>> due;
    for (auto it = pending_.begin(); it != pending_.end();)
        if (it->first <= frame_) {
            due.push_back(std::move(it->second));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    for (auto& feed : due)
        feed(input);

    if (outcome_ != Outcome::None) return;
    if (!surveyed_) survey();
    if (!soldier_.get() && zombies_.empty() && goals_.empty()) {
        finish(Outcome::Lost, "no soldier in this scene");
        return;
    }
    observe();
    checkOutcome();
    if (outcome_ != Outcome::None) return;
    PC* pc = soldier();
    if (pc->isRolling && !rolled_) {
        rolled_ = true;
        say("rolled");
    }
    if (pc->isSliding && !slid_) {
        slid_ = true;
        say("slid");
    }
    act();
}

void RangePilot::Play::resetStep() {
    phase_ = 0;
    phaseSince_ = frame_;
    tries_ = 0;
    pushing_ = false;
    stuck_ = 0;
    progressAt_ = frame_;
    progressFrom_ = position();
    unstickUntil_ = 0;
}

void RangePilot::Play::act() {
    PC* pc = soldier();
    // The inventory is open only while healing.
    if (mode_ != Mode::Heal && pc->PInventory && pc->PInventory->Visible && frame_ % 20 == 0) tapKey(Key::I);

    // Danger first, then wounds, then the course, then the hunt.
    if (mode_ != Mode::Fight && mode_ != Mode::Heal) {
        if (VESK_AI_ZombieBehaviour* z = threat()) {
            stopWalking();
            mode_ = Mode::Fight;
            target_ = z;
            resetStep();
        }
    }
    if ((mode_ == Mode::Course || mode_ == Mode::Hunt) && !healFailed_ && frame_ >= healAgainAt_ &&
        pc->Health < pc->MaxHealth * 0.75f && bandages() && calm() && pc->canInteract() && !pc->IsInCover) {
        stopWalking();
        mode_ = Mode::Heal;
        resetStep();
    }

    switch (mode_) {
    case Mode::Heal:
        if (heal() != Step::Running) {
            mode_ = Mode::Course;
            resetStep();
        }
        return;
    case Mode::Fight: {
        VESK_AI_ZombieBehaviour* z = target_.get();
        if (!alive(z) || fight(*z) != Step::Running) {
            mouse(0, false);
            mouse(1, false);
            stopWalking();
            mode_ = Mode::Course;
            resetStep();
        }
        return;
    }
    case Mode::Course:
        if (!goal_ && !goals_.empty()) {
            // The nearest of what is left.
            const Vec3 here = position();
            auto distanceTo = [&](const Goal& g) {
                if (g.kind == GoalKind::Obstacle) {
                    float best = std::numeric_limits<float>::max();
                    for (VESK_JumpObject* j : world_.findObjectsOfType<VESK_JumpObject>())
                        if (g.name == kindName(j->JumpType))
                            best = std::min(best, flatDistance(j->object().transform().position(), here));
                    return best;
                }
                return g.object ? flatDistance(g.object->transform().position(), here) : 0.0f;
            };
            auto nearest = std::min_element(goals_.begin(), goals_.end(), [&](const Goal& a, const Goal& b) {
                return distanceTo(a) < distanceTo(b);
            });
            goal_ = *nearest;
            goals_.erase(nearest);
            goalFrames_ = 0;
            resetStep();
        }
        if (goal_) {
            if (++goalFrames_ > 60 * 60) {
                say("gave up on " + goal_->name);
                goal_.reset();
                stopWalking();
                return;
            }
            if (doGoal(*goal_) != Step::Running) {
                goal_.reset();
                stopWalking();
            }
            return;
        }
        if (!slid_ && !slideGivenUp_) {
            if (!slideStarted_) {
                slideStarted_ = true;
                resetStep();
            }
            if (slideRun() == Step::Running) return;
            stopWalking();
            slideGivenUp_ = !slid_;
        }
        reloadWhenQuiet();
        mode_ = Mode::Hunt;
        resetStep();
        [[fallthrough]];
    case Mode::Hunt: {
        reloadWhenQuiet();
        // The best gun in hand before the next zombie comes into sight.
        if (const int gun = bestGun(); gun && calm()) select(gun);
        // The nearest zombie still standing; wounded ones are waited for from a distance.
        VESK_AI_ZombieBehaviour* best = nullptr;
        float bestDistance = std::numeric_limits<float>::max();
        for (auto& [handle, name] : zombies_)
            if (VESK_AI_ZombieBehaviour* z = handle.get(); alive(z)) {
                const float d =
                    flatDistance(z->object().transform().position(), position()) + (z->wounded() ? 30 : 0);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = z;
                }
            }
        if (!best) {
            stopWalking();
            return;
        }
        const Vec3 at = best->object().transform().position();
        if (best->wounded() && flatDistance(at, position()) < 10 && visible(*best)) {
            stopWalking();
            turnCamera(headingOf(flat(at - position())), 10, false);
            return;
        }
        if (walkTo(at, 6) == Step::Failed) resetStep();
        return;
    }
    }
}

void RangePilot::Play::reloadWhenQuiet() {
    VESK_WeaponConfig* w = held();
    PC* pc = soldier();
    if (!w || !w->canReload() || frame_ < reloadAt_ + 180 || !calm() || !pc->canInteract()) return;
    if (w->BulletsLeft < w->MaxBullets / 2 + 1 && w->BulletBoxCount >= 1) {
        tapKey(Key::R);
        reloadAt_ = frame_;
    }
}

RangePilot::Play::Step RangePilot::Play::doGoal(Goal& g) {
    switch (g.kind) {
    case GoalKind::Pick: {
        VESK_PickObject* p = g.object ? g.object->getComponent<VESK_PickObject>() : nullptr;
        return p ? pick(*p) : Step::Done;
    }
    case GoalKind::Obstacle: {
        if (!g.object) {
            float best = std::numeric_limits<float>::max();
            for (VESK_JumpObject* j : world_.findObjectsOfType<VESK_JumpObject>())
                if (g.name == kindName(j->JumpType)) {
                    const float d = flatDistance(j->object().transform().position(), position());
                    if (d < best) {
                        best = d;
                        g.object = &j->object();
                    }
                }
        }
        VESK_JumpObject* j = g.object ? g.object->getComponent<VESK_JumpObject>() : nullptr;
        return j ? passOver(*j) : Step::Failed;
    }
    case GoalKind::Push: {
        VESK_PushObject* p = g.object ? g.object->getComponent<VESK_PushObject>() : nullptr;
        return p ? push(*p) : Step::Failed;
    }
    case GoalKind::Cover: {
        Collider* c = g.object ? g.object->getComponent<Collider>() : nullptr;
        return c ? takeCover(*c) : Step::Failed;
    }
    }
    return Step::Failed;
}

RangePilot::Play::Step RangePilot::Play::approach(Vec3 spot, const std::string& what, int next,
                                                  bool allowRun) {
    const Step st = walkTo({spot.x, position().y, spot.z}, 0.3f, allowRun);
    if (st == Step::Failed) {
        say("could not reach " + what);
        return Step::Failed;
    }
    if (st == Step::Done) {
        phase_ = next;
        phaseSince_ = frame_;
    }
    return Step::Running;
}

RangePilot::Play::Step RangePilot::Play::upAgainst(const SceneObject& thing, float heading, float reach,
                                                   Key press, const std::string& failure) {
    PC* pc = soldier();
    turnCamera(heading, 10, false);
    RaycastHit hit;
    const bool close =
        physics::raycast(world_, {position() + Vec3{0, 0.5f, 0}, pc->transform().forward()}, &hit, reach) &&
        hit.collider && &hit.collider->object() == &thing;
    const float bodyError = std::abs(wrapDegrees(heading - headingOf(flat(pc->transform().forward()))));
    if (close && bodyError < 12) {
        stopWalking();
        if (pc->canInteract() && std::abs(pc->CurrentSpeed) < 0.2f) {
            tapKey(press);
            phase_ = 2;
            phaseSince_ = frame_;
        }
        return Step::Running;
    }
    key(Key::W, true);
    if (frame_ > phaseSince_ + 300) {
        stopWalking();
        say(failure);
        return Step::Failed;
    }
    return Step::Running;
}

// --- the course --------------------------------------------------------------------------------

RangePilot::Play::Step RangePilot::Play::pick(VESK_PickObject& p) {
    PC* pc = soldier();
    Vec3 spot = p.object().transform().position();
    for (Collider* c : p.object().getComponents<Collider>())
        if (c->isTrigger()) spot = c->bounds().center;
    spot.y = position().y;
    switch (phase_) {
    case 0: {
        const bool inReach = pc->CanPickup && pc->objectToPickup.get() == &p;
        const Step s = inReach ? Step::Done : walkTo(spot, 0.35f, true);
        if (s == Step::Failed) {
            say("could not reach " + p.object().name());
            return Step::Failed;
        }
        if (s == Step::Done) {
            stopWalking();
            phase_ = 1;
            phaseSince_ = frame_;
        }
        return Step::Running;
    }
    case 1:
        // Standing, with the object in reach: E.
        if (std::abs(pc->CurrentSpeed) > 0.5f && frame_ < phaseSince_ + 60) return Step::Running;
        // Triggers that overlap hand the soldier whichever was entered last: take that first.
        if (!(pc->CanPickup && pc->objectToPickup)) {
            if (frame_ > phaseSince_ + 90) {
                phase_ = 0;
                phaseSince_ = frame_;
                if (++tries_ > 3) {
                    say("could not take " + p.object().name());
                    return Step::Failed;
                }
            }
            return Step::Running;
        }
        if (!pc->canInteract()) return Step::Running;
        tapKey(Key::E);
        phase_ = 2;
        phaseSince_ = frame_;
        return Step::Running;
    default:
        // Taken when the reach passes its middle; then the next one in reach, if this was another.
        if (frame_ < phaseSince_ + 20 || pc->isPickingObject) return Step::Running;
        if (!p.object().activeInHierarchy()) return Step::Done;
        phase_ = 1;
        phaseSince_ = frame_;
        if (++tries_ > 8) return Step::Failed;
        return Step::Running;
    }
}

RangePilot::Play::Step RangePilot::Play::passOver(VESK_JumpObject& j) {
    PC* pc = soldier();
    Collider* body = j.object().getComponent<Collider>();
    if (!body) return Step::Failed;
    const Bounds b = body->bounds();
    // Face the obstacle across its thin side, from the side the soldier is on.
    const Face f = faceOf(b, position());
    switch (phase_) {
    case 0:
        return approach(b.center + f.normal * (f.half + 1.3f), j.object().name(), 1);
    case 1:
        return upAgainst(j.object(), f.heading, 0.8f, Key::E, "could not step over " + j.object().name());
    case 2:
        if (pc->isPassingOver) {
            phase_ = 3;
            phaseSince_ = frame_;
        } else if (frame_ > phaseSince_ + 30) {
            // Refused: closer and again.
            if (++tries_ > 3) {
                say("could not step over " + j.object().name());
                return Step::Failed;
            }
            phase_ = 1;
            phaseSince_ = frame_;
        }
        return Step::Running;
    default:
        if (pc->isPassingOver || pc->currentStateInfoTag(0) == PC::JumpHashTag || !pc->IsGrounded) {
            if (frame_ > phaseSince_ + 600) return Step::Failed;
            return Step::Running;
        }
        say("over " + j.object().name() + " (" + kindName(j.JumpType) + ")");
        return Step::Done;
    }
}

RangePilot::Play::Step RangePilot::Play::push(VESK_PushObject& p) {
    PC* pc = soldier();
    Collider* face = p.object().getComponent<Collider>();
    RigidBody* moving = p.ParentRigidbody.get();
    if (!face || !moving) return Step::Failed;
    const Bounds b = face->bounds();
    switch (phase_) {
    case 0: {
        // A side with room behind the crate, the soldier's own side first.
        const Vec3 rel = flat(position() - b.center);
        std::vector<Vec3> sides{{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
        std::stable_sort(sides.begin(), sides.end(),
                         [&](Vec3 a, Vec3 c) { return glm::dot(a, rel) > glm::dot(c, rel); });
        for (Vec3 side : sides) {
            const float half = std::abs(side.x) > 0 ? b.extents.x : b.extents.z;
            const Vec3 low = b.center + Vec3{0, 0.4f - b.extents.y, 0};
            const bool room =
                !physics::linecast(world_, low - side * (half + 0.1f), low - side * (half + 2.6f), nullptr,
                                   kDefaultQueryMask, QueryTriggers::Ignore);
            const bool standing =
                !physics::linecast(world_, low + side * (half + 0.1f), low + side * (half + 2.0f), nullptr,
                                   kDefaultQueryMask, QueryTriggers::Ignore);
            if (room && standing) {
                mark_ = side;
                phase_ = 1;
                phaseSince_ = frame_;
                return Step::Running;
            }
        }
        say("no room to push " + p.object().name());
        return Step::Failed;
    }
    case 1: {
        const float half = std::abs(mark_.x) > 0 ? b.extents.x : b.extents.z;
        return approach(b.center + mark_ * (half + 1.6f), p.object().name(), 2, false);
    }
    case 2:
        // Walk into it.
        pushing_ = true;
        turnCamera(headingOf(-mark_), 10, false);
        key(Key::W, true);
        if (pc->IsPushing) {
            markValue_ = 0;
            mark_ = moving->object().transform().position();
            phase_ = 3;
            phaseSince_ = frame_;
        } else if (frame_ > phaseSince_ + 300) {
            stopWalking();
            pushing_ = false;
            say("could not push " + p.object().name());
            return Step::Failed;
        }
        return Step::Running;
    default: {
        key(Key::W, true);
        look(0, 0);
        const float moved = flatDistance(moving->object().transform().position(), mark_);
        if (moved > 1.5f || frame_ > phaseSince_ + 200) {
            stopWalking();
            pushing_ = false;
            std::ostringstream s;
            s << "pushed " << moving->object().name() << " " << std::fixed << std::setprecision(1) << moved
              << " m";
            say(s.str());
            return Step::Done;
        }
        return Step::Running;
    }
    }
}

RangePilot::Play::Step RangePilot::Play::takeCover(Collider& wall) {
    PC* pc = soldier();
    const Bounds b = wall.bounds();
    const Face f = faceOf(b, position());
    switch (phase_) {
    case 0:
        return approach(b.center + f.normal * (f.half + 1.0f), wall.object().name(), 1);
    case 1:
        return upAgainst(wall.object(), f.heading, 0.45f, Key::X,
                         "could not take cover at " + wall.object().name());
    case 2:
        if (pc->IsInCover) {
            say(std::string("in cover behind ") + wall.object().name() +
                (pc->IsCrouched ? " (crouched)" : ""));
            phase_ = 3;
            phaseSince_ = frame_;
        } else if (frame_ > phaseSince_ + 30) {
            if (++tries_ > 3) {
                say("could not take cover at " + wall.object().name());
                return Step::Failed;
            }
            phase_ = 1;
            phaseSince_ = frame_;
        }
        return Step::Running;
    case 3:
        // Settle, then aim out over the wall (or round its edge) with the right button.
        if (frame_ < phaseSince_ + 40) return Step::Running;
        if (pc->IsCrouched || pc->reachCoverLimit || pc->IsAimedInCover) {
            mouse(1, true);
            if (pc->IsAimedInCover && frame_ > phaseSince_ + 90) {
                say("aimed out of cover");
                mouse(1, false);
                phase_ = 4;
                phaseSince_ = frame_;
            }
        } else if (frame_ > phaseSince_ + 120) {
            // A tall wall held in its middle: edge along it to the left until it ends.
            key(Key::A, true);
            if (frame_ > phaseSince_ + 400) {
                key(Key::A, false);
                phase_ = 4;
                phaseSince_ = frame_;
            }
        }
        return Step::Running;
    default:
        key(Key::A, false);
        if (frame_ == phaseSince_ + 30) tapKey(Key::S);
        if (frame_ < phaseSince_ + 80) return Step::Running;
        if (pc->IsCrouched && !pc->IsInCover && pc->canInteract()) tapKey(Key::C);
        return Step::Done;
    }
}

// A slide wants a full run, which builds up slowly: a clear straight stretch picked by looking
// round, run along with Shift, and Space once the run is at full pace.
RangePilot::Play::Step RangePilot::Play::slideRun() {
    PC* pc = soldier();
    switch (phase_) {
    case 0: {
        const float body = headingOf(flat(pc->transform().forward()));
        for (int i = 0; i < 8; ++i) {
            const float h = body + static_cast<float>(i % 2 ? -(i + 1) / 2 : i / 2) * 45;
            const Vec3 dir{std::sin(h / kDeg), 0, std::cos(h / kDeg)};
            if (!physics::raycast(world_, {position() + Vec3{0, 0.5f, 0}, dir}, nullptr, 16,
                                  kDefaultQueryMask, QueryTriggers::Ignore)) {
                slideHeading_ = h;
                phase_ = 1;
                phaseSince_ = frame_;
                return Step::Running;
            }
        }
        say("no room for a slide");
        return Step::Failed;
    }
    case 1: {
        turnCamera(slideHeading_, 10, false);
        const float bodyError =
            std::abs(wrapDegrees(slideHeading_ - headingOf(flat(pc->transform().forward()))));
        key(Key::W, true);
        key(Key::LeftShift, bodyError < 20 || keys_.contains(Key::LeftShift));
        if (pc->CurrentSpeed >= 1.3f && pc->CurrentHorizontalSpeed == 0 && pc->canInteract() &&
            clearAhead(4)) {
            tapKey(Key::Space);
            phase_ = 2;
            phaseSince_ = frame_;
        } else if (frame_ > phaseSince_ + 480 || (bodyError < 20 && !clearAhead(2))) {
            say("could not slide");
            return Step::Failed;
        }
        return Step::Running;
    }
    default:
        if (slid_ || frame_ > phaseSince_ + 60) return Step::Done;
        return Step::Running;
    }
}

// --- wounds ------------------------------------------------------------------------------------

// I opens the inventory; pointing at the bandages' slot brings the selection frame there, a click
// on it shows the options, a click on Use bandages the soldier and closes the inventory.
RangePilot::Play::Step RangePilot::Play::heal() {
    PC* pc = soldier();
    VESK_PlayerInventory* inv = pc->PInventory.get();
    VESK_InventoryItem* slot = bandages();
    auto giveUp = [&](const std::string& why) {
        say("could not heal: " + why);
        if (inv && inv->Visible) tapKey(Key::I);
        healAgainAt_ = frame_ + 600;
        if (++tries_ > 2) healFailed_ = true;
        return Step::Failed;
    };
    auto centre = [](SceneObject& o) -> std::optional<Vec2> {
        RectTransform* r = o.getComponent<RectTransform>();
        if (!r || !o.activeInHierarchy()) return std::nullopt;
        const Rect rect = r->screenRect();
        if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
        return Vec2{rect.x + rect.width / 2, rect.y + rect.height / 2};
    };
    if (!inv || !slot) return giveUp("no bandages");
    const std::uint64_t since = frame_ - phaseSince_;
    switch (phase_) {
    case 0:
        if (std::abs(pc->CurrentSpeed) > 0.05f && since < 60) return Step::Running;
        if (!inv->Visible) tapKey(Key::I);
        phase_ = 1;
        phaseSince_ = frame_;
        return Step::Running;
    case 1:
        if (!inv->Visible) return since > 20 ? giveUp("the inventory did not open") : Step::Running;
        if (since < 6) return Step::Running;
        if (auto at = slot->SlotItem ? centre(*slot->SlotItem) : std::nullopt) {
            pointAt(*at);
            phase_ = 2;
            phaseSince_ = frame_;
            return Step::Running;
        }
        return giveUp("the bandages' slot is not on screen");
    case 2:
        if (since == 4) mouse(0, true);
        if (since == 6) mouse(0, false);
        if (since > 10) {
            phase_ = 3;
            phaseSince_ = frame_;
        }
        return Step::Running;
    case 3: {
        SceneObject* use = nullptr;
        for (Button* b : world_.findObjectsOfType<Button>())
            if (b->interactable && b->object().activeInHierarchy() &&
                bindingCalls(b->onClick, "UseClicked", ""))
                use = &b->object();
        std::optional<Vec2> at = use ? centre(*use) : std::nullopt;
        if (!at) return since > 30 ? giveUp("no Use button came up") : Step::Running;
        pointAt(*at);
        later(2, [](VirtualInput& in) { in.feedPointerButton(0, true); });
        later(4, [](VirtualInput& in) { in.feedPointerButton(0, false); });
        markValue_ = pc->Health;
        phase_ = 4;
        phaseSince_ = frame_;
        return Step::Running;
    }
    default:
        if (pc->Health > markValue_) return Step::Done;
        if (since > 300) return giveUp("the bandage did not take");
        if (inv->Visible && since == 30) tapKey(Key::I);
        return Step::Running;
    }
}

// --- fighting ----------------------------------------------------------------------------------

int RangePilot::Play::bestGun() const {
    VESK_WeaponController* wc = weapons();
    if (!wc) return 0;
    int best = 0;
    float bestDamage = 0;
    for (const VESK_WeaponConfig& w : wc->Weapons) {
        // Only the weapon in hand mirrors its boxes; the others' are counted in the inventory.
        const VESK_InventoryItem* box = wc->BulletBoxFor(w.WeaponId);
        if (!w.HasWeapon || !w.canReload() || (w.BulletsLeft <= 0 && !(box && !box->Empty && box->Qtd > 0)))
            continue;
        // A wound makes a zombie immune, so the hardest single hit counts, not the pellets of a spread.
        const float damage = w.Damage;
        if (damage > bestDamage) {
            bestDamage = damage;
            best = w.WeaponId;
        }
    }
    return best;
}

int RangePilot::Play::grenadeId() const {
    VESK_WeaponController* wc = weapons();
    if (!wc) return 0;
    for (const VESK_WeaponConfig& w : wc->Weapons)
        if (w.HasWeapon && w.isGrenade() && w.BulletsLeft > 0) return w.WeaponId;
    return 0;
}

// Keys 1 and 2 step through the weapons in hand; true once `weaponId` is held.
bool RangePilot::Play::select(int weaponId) {
    PC* pc = soldier();
    if (pc->WeaponId == weaponId) {
        switches_ = 0;
        return true;
    }
    if (frame_ >= switchAt_ + 10 && switches_ < 12) {
        mouse(1, false);
        tapKey(Key::Alpha2);
        switchAt_ = frame_;
        ++switches_;
    }
    return false;
}

RangePilot::Play::Step RangePilot::Play::fight(VESK_AI_ZombieBehaviour& z) {
    PC* pc = soldier();
    const Vec3 at = aimPointOf(z);
    const float distance = flatDistance(z.object().transform().position(), position());
    if (z.wounded()) {
        // It takes nothing while it staggers: someone else first, or wait for it.
        if (VESK_AI_ZombieBehaviour* other = threat(); other && other != &z) {
            target_ = other;
            resetStep();
            return Step::Running;
        }
        mouse(0, false);
        return Step::Done;
    }
    // Out of sight and not after the soldier: back to what it was doing. One that is coming round
    // a corner is waited for, aimed toward where it is.
    if (!visible(z) && !z.chasing()) return Step::Done;

    // A grenade for a zombie that stands still far enough off (its blast reaches 5 units).
    if (!grenadeDone_ && grenadeId() && distance > 9 && distance < 17 && !z.chasing() && phase_ < 10) {
        stopWalking();
        phase_ = 10;
        phaseSince_ = frame_;
    }
    if (phase_ >= 10) {
        const Step s = throwGrenade(z);
        if (s == Step::Running) return s;
        grenadeDone_ = true;
        resetStep();
        return Step::Running;
    }

    const int gun = bestGun();
    // The starting kit is handed over before the first frame's behaviours run.
    if (!gun && frame_ < 30) return Step::Running;
    if (!gun) {
        say("nothing left to fire at " + z.object().name());
        return Step::Failed;
    }
    if (!select(gun)) return Step::Running;
    // Aim: the right button, the crosshair on the hips; too close, back away.
    mouse(1, true);
    key(Key::W, false);
    key(Key::LeftShift, false);
    key(Key::S, distance < kTooClose);
    Transform* cam = cameraTransform();
    if (!cam) return Step::Failed;
    const Vec3 to = at - cam->position();
    turnCamera(headingOf(flat(to)), pitchOf(glm::normalize(to)), pc->IsAimed, 0.45f);
    VESK_WeaponConfig* w = held();
    const bool on = crosshairOn(z);
    const bool ready = pc->IsAimed && w && (w->BulletsLeft > 0 || w->BulletBoxCount > 0) && on;
    mouse(0, ready);
    // Aimed but the crosshair meets something in between (the camera looks past the shoulder):
    // sidestep until the line is clear, one way and then the other.
    blocked_ = pc->IsAimed && !on ? blocked_ + 1 : 0;
    const bool side = (blocked_ / 150) % 2 == 0;
    key(Key::D, blocked_ > 30 && side);
    key(Key::A, blocked_ > 30 && !side);
    if (frame_ > phaseSince_ + 60 * 40) return Step::Failed;
    return Step::Running;
}

// Holding a grenade shows its flight line; the pilot lifts or lowers the view until the line ends
// at the zombie, then throws with the left button.
RangePilot::Play::Step RangePilot::Play::throwGrenade(VESK_AI_ZombieBehaviour& z) {
    PC* pc = soldier();
    const int id = grenadeId();
    const Vec3 target = z.object().transform().position();
    const std::uint64_t since = frame_ - phaseSince_;
    if (since > 600) {
        mouse(0, false);
        mouse(1, false);
        say("could not throw a grenade");
        return Step::Failed;
    }
    switch (phase_) {
    case 10:
        if (!id) return Step::Failed;
        if (!select(id)) return Step::Running;
        markValue_ = static_cast<float>(held()->BulletsLeft);
        phase_ = 11;
        return Step::Running;
    case 11: {
        mouse(1, true);
        LineRenderer* line = pc->PredictionLine.get();
        Transform* cam = cameraTransform();
        if (!pc->IsHoldingGrenade || !line || !cam || line->positions().size() < 2) return Step::Running;
        const Vec3 end = line->positions().back();
        const Vec3 here = position();
        // The line leaves from the soldier, the camera looks past its shoulder: steer the line's
        // end, not the view, onto the zombie.
        const float camHeading = headingOf(flat(cam->forward()));
        const float sideError = wrapDegrees(headingOf(flat(target - here)) - headingOf(flat(end - here)));
        const float short_ = flatDistance(here, target) - flatDistance(here, end);
        // Farther when the view goes up: about a degree a metre.
        const float pitch = pitchOf(cam->forward()) - std::clamp(short_ * 1.2f, -6.0f, 6.0f);
        turnCamera(camHeading + std::clamp(sideError, -6.0f, 6.0f), pitch, false, 0.4f);
        const float yawError = std::abs(sideError);
        if (z.chasing() || flatDistance(target, here) < 8) {
            // It is coming: no grenade at this range.
            mouse(1, false);
            return Step::Failed;
        }
        if (flatDistance(end, target) < 1.5f && flatDistance(end, here) > 8 && yawError < 3 &&
            pc->canInteract()) {
            look(0, 0);
            mouse(0, true);
            phase_ = 12;
        }
        return Step::Running;
    }
    default:
        look(0, 0);
        if (held() && held()->BulletsLeft < markValue_) {
            mouse(0, false);
            if (frame_ > phaseSince_ + 40) {
                mouse(1, false);
                say("threw a grenade at " + z.object().name());
                return Step::Done;
            }
        }
        return Step::Running;
    }
}

std::string RangePilot::Play::summary() const {
    std::ostringstream s;
    const char* word = outcome_ == Outcome::Won ? "won" : outcome_ == Outcome::Lost ? "lost" : "timeout";
    s << "pilot: outcome " << word << ", zombies " << downed_.size() << " of " << zombieCount_ << ", health "
      << std::max(0.0f, health_) << ", pick-ups " << picked_ << " of " << pickups_.size() << ", frames "
      << world_.time().frameCount() << ", " << std::fixed << std::setprecision(1)
      << world_.time().time() - startTime_ << " s";
    return s.str();
}

// --- the source --------------------------------------------------------------------------------

RangePilot::RangePilot(World& world, std::ostream& out) : RangePilot(world, out, Limits{}) {}

RangePilot::RangePilot(World& world, std::ostream& out, Limits limits)
    : play_(std::make_unique<Play>(world, out, limits)) {}

RangePilot::~RangePilot() = default;

bool RangePilot::plays(World& world) {
    return world.findObjectOfType<VESK_PlayerController>() != nullptr;
}

void RangePilot::poll(VirtualInput& input, std::uint64_t frame) {
    play_->poll(input, frame);
}

bool RangePilot::finished() const {
    return play_->finished();
}

RangePilot::Outcome RangePilot::outcome() const {
    return play_->outcome();
}

std::string RangePilot::summary() const {
    return play_->summary();
}

} // namespace ip::app
