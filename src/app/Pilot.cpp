#include "app/Pilot.h"

#include "enemies/EyeBot.h"
#include "enemies/SentryGun.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiService.h"
#include "flow/Keys.h"
#include "flow/LevelCounter.h"
#include "flow/MainMenu.h"
#include "flow/TimeController.h"
#include "presentation/Menus.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace ip::app {

namespace {

constexpr int kRetries = 3;
// Frames between two presses on the interface: time for it to answer, and a person's pace.
constexpr std::uint64_t kTapGap = 40;
// A scene is looked at for this long before the first press.
constexpr std::uint64_t kFirstLook = 30;
constexpr float kPi = 3.14159265f;

float headingOf(Vec3 v) {
    return std::atan2(v.x, v.z) * 180.0f / kPi;
}

float wrapDegrees(float a) {
    while (a > 180)
        a -= 360;
    while (a < -180)
        a += 360;
    return a;
}

float flatDistance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

bool isNumber(const std::string& s) {
    return !s.empty() && s.size() < 6 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool bindingCalls(const OperationBinding& b, const std::string& operation, const std::string& type) {
    for (const OperationCall& c : b.calls)
        if (c.operation == operation && (type.empty() || c.type == type)) return true;
    return false;
}

bool bindingCallsPrefix(const OperationBinding& b, const std::string& prefix) {
    for (const OperationCall& c : b.calls)
        if (c.operation.rfind(prefix, 0) == 0) return true;
    return false;
}

template <class T> const T* liveOn(const SceneObject& o) {
    for (const T* c : o.getComponents<T>())
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

// The object that takes a press landing on `o`: the nearest one up the tree with a live control.
const SceneObject* controlFor(const SceneObject* o) {
    for (; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr)
        if (liveOn<Button>(*o) || liveOn<Toggle>(*o) || liveOn<PointerBindings>(*o) || liveOn<Menus>(*o))
            return o;
    return nullptr;
}

// A missile deals damage by the tag of what it strikes; the stand-alone turrets carry none of these.
bool missileKills(const SceneObject& enemy) {
    for (std::string_view t :
         {tags::eyeBot, tags::eyebotsingle, tags::eyebotwalk, tags::sentryGunMech, tags::sentryGun})
        if (enemy.tag() == t) return true;
    return false;
}

bool isActive(const Handle<SceneObject>& h) {
    SceneObject* o = h.get();
    return o && o->activeInHierarchy();
}

// What an enemy is up to; enemies that are dying or gone are not foes any more.
struct Foe {
    SceneObject* object = nullptr;
    float listRange = 0;
    bool alive = false;
};

Foe foeOf(SceneObject& o) {
    if (auto* s = o.getComponent<SentryGunBase>()) return {&o, s->model().listRange, s->state != "die"};
    if (auto* e = o.getComponent<EyeBotBase>()) return {&o, e->model().listRange, e->state != "die"};
    return {};
}

std::vector<Foe> foesIn(World& world) {
    std::vector<Foe> out;
    for (SentryGunBase* s : world.findObjectsOfType<SentryGunBase>())
        if (s->state != "die") out.push_back({&s->object(), s->model().listRange, true});
    for (EyeBotBase* e : world.findObjectsOfType<EyeBotBase>())
        if (e->state != "die") out.push_back({&e->object(), e->model().listRange, true});
    return out;
}

// The robot's stocks, wherever its model keeps them.
struct Stocks {
    int health, ammo, missiles, startHealth;
    bool h, b, m;
};

Stocks stocksOf(Robot& r) {
    if (dynamic_cast<J3*>(&r))
        return {J3::health, J3::ammo, J3::missleAmmo, J3::kModel.startHealth, J3::h, J3::b, J3::m};
    auto& v = static_cast<VariantRobot&>(r);
    return {v.health, v.ammo, v.missleAmmo, r.model().startHealth, v.h, v.b, v.m};
}

const char* outcomeWord(Pilot::Outcome o) {
    switch (o) {
    case Pilot::Outcome::Won:
        return "won";
    case Pilot::Outcome::Lost:
        return "lost";
    case Pilot::Outcome::Timeout:
    case Pilot::Outcome::None:
        break;
    }
    return "timeout";
}

} // namespace

Pilot::Pilot(World& world, std::ostream& out) : Pilot(world, out, Limits{}) {}

Pilot::Pilot(World& world, std::ostream& out, Limits limits) : world_(world), out_(out), limits_(limits) {}

std::string Pilot::summary() const {
    std::ostringstream s;
    const int level = levelNumber_ ? levelNumber_ : keys::currentLevelTolerant(world_.store());
    s << "pilot: outcome " << outcomeWord(outcome_) << ", level " << level << ", score "
      << world_.store().getInt(keys::Score) << ", frames " << world_.time().frameCount();
    return s.str();
}

void Pilot::poll(VirtualInput& input, std::uint64_t frame) {
    input_ = &input;
    frame_ = frame;
    // The feeds planned for this frame, in the order they were planned.
    std::vector<Pending> due;
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [&](const Pending& p) { return p.frame > frame_; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
    pending_.erase(split, pending_.end());
    for (Pending& p : due)
        p.feed(input);

    observe();
    trackKills();
    checkOutcome();
    ++sceneFrames_;

    const double stayed = world_.time().unscaledTime() - sceneSince_;
    if (!resultHandled_ && stayed > (levelSeen_ ? limits_.levelScene : limits_.menuScene)) {
        resultHandled_ = true;
        finish(Outcome::Timeout, "scene " + std::to_string(scene_) + " (" +
                                     world_.scenes().activeSceneName() + ") led nowhere in " +
                                     std::to_string(static_cast<int>(stayed)) + " s");
    }

    if (levelSeen_ || activeRobot())
        actLevel();
    else if (world_.findObjectOfType<UI_Manager>() || world_.findObjectOfType<HoldToStart>())
        actMenu();
    else if (world_.find(names::iconStart))
        actTitle();
    else
        actCutScene();
}

void Pilot::observe() {
    const int index = world_.scenes().activeSceneIndex();
    if (started_ && index == scene_ && (marker_.get() || !markerSet_)) return;
    started_ = true;
    scene_ = index;
    marker_ = Handle<SceneObject>();
    markerSet_ = false;
    for (SceneObject* root : world_.roots())
        if (!world_.keptAcrossLoads(*root)) {
            marker_ = root;
            markerSet_ = true;
            break;
        }
    out_ << "scene " << index << ": " << world_.scenes().activeSceneName() << std::endl;

    sceneSince_ = world_.time().unscaledTime();
    sceneFrames_ = 0;
    taps_.clear();
    if (holding_ || pointerHeld_) releasePointer();
    holding_ = false;
    for (auto& [name, value] : axes_)
        if (value != 0) input_->feedAxis(name, std::nullopt);
    axes_.clear();
    for (Key k : std::set<Key>(keysHeld_))
        setKey(k, false);
    safeSpot_.reset();
    levelSeen_ = robotSeen_ = resultHandled_ = false;
    robotGoneFrames_ = 0;
    failedPanel_ = Handle<SceneObject>();
    offerPanels_.clear();
    chosen_ = Handle<SceneObject>();
    alive_.clear();
    counted_ = level::enemycount;
    stuck_ = 0;
    unstickUntil_ = 0;
}

void Pilot::trackKills() {
    const float count = level::enemycount;
    if (count < counted_) counted_ = count; // a new level counter started from 0
    std::vector<std::pair<Handle<SceneObject>, std::string>> now;
    for (const Foe& f : foesIn(world_))
        now.emplace_back(f.object, f.object->name());
    if (count > counted_) {
        std::vector<std::string> gone;
        for (auto& entry : alive_) {
            // A named member, not a structured binding: clang 14 (the fuzz build) cannot capture those.
            bool still = std::any_of(now.begin(), now.end(), [&](auto& n) { return n.first == entry.first; });
            if (!still) gone.push_back(entry.second);
        }
        const int kills = static_cast<int>(count - counted_);
        for (int i = 0; i < kills; ++i)
            out_ << "destroyed "
                 << (i < static_cast<int>(gone.size()) ? gone[static_cast<std::size_t>(i)] : "an enemy")
                 << " (score " << world_.store().getInt(keys::Score) << ")" << std::endl;
        counted_ += static_cast<float>(kills);
    }
    alive_ = std::move(now);
}

void Pilot::checkOutcome() {
    level* counter = world_.findObjectOfType<level>();
    if (counter) {
        if (!levelSeen_) levelNumber_ = keys::currentLevelTolerant(world_.store());
        levelSeen_ = true;
    }
    Robot* robot = activeRobot();
    if (robot) {
        robotSeen_ = true;
        robotGoneFrames_ = 0;
        failedPanel_ = robot->failedpanel;
        offerPanels_ = {robot->adPannel, robot->ammoadpanel, robot->missileadpanel};
    }
    if (resultHandled_ || !levelSeen_) return;

    if (counter && (!counter->a || isActive(counter->successpanel))) {
        resultHandled_ = true;
        finish(Outcome::Won, "");
    } else if (TimeController::isTimeOver) {
        resultHandled_ = true;
        finish(Outcome::Timeout, "the level's time ran out");
    } else if (robotSeen_ && !robot && (isActive(failedPanel_) || ++robotGoneFrames_ > 30)) {
        resultHandled_ = true;
        finish(Outcome::Lost, "the robot was destroyed");
    }
}

void Pilot::finish(Outcome outcome, std::string reason) {
    outcome_ = outcome;
    reason_ = std::move(reason);
    if (!reason_.empty()) out_ << "pilot: " << reason_ << std::endl;
}

// --- the interface ---------------------------------------------------------------------------

bool Pilot::canTap() const {
    return sceneFrames_ >= kFirstLook && frame_ >= lastTap_ + kTapGap && frame_ >= pointerFreeAt_ &&
           !holding_;
}

// Pointer 0 feeds are queued in order: each one lands after the last one already planned.
void Pilot::pointerFeed(std::uint64_t at, std::function<void(VirtualInput&)> feed) {
    at = std::max(at, pointerFreeAt_);
    pointerFreeAt_ = at + 1;
    if (at == frame_)
        feed(*input_);
    else
        pending_.push_back({at, std::move(feed)});
}

void Pilot::tap(Vec2 at) {
    releasePointer();
    pointerFeed(frame_, [at](VirtualInput& in) { in.feedPointerPosition(at); });
    pointerFeed(frame_ + 1, [](VirtualInput& in) { in.feedPointerButton(0, true); });
    pointerFeed(frame_ + 3, [](VirtualInput& in) { in.feedPointerButton(0, false); });
    lastTap_ = frame_;
}

bool Pilot::tapObject(SceneObject& target, const std::string& label, int retries) {
    if (!canTap()) return true; // still busy with the last press; the target stays the plan
    int& count = taps_[label];
    if (count >= retries) return false;
    std::optional<Vec2> at = screenPointOf(target);
    if (!at) return false;
    ++count;
    tap(*at);
    return true;
}

void Pilot::holdPointer(Vec2 at) {
    if (pointerHeld_) {
        if (at != heldAt_) pointerFeed(frame_, [at](VirtualInput& in) { in.feedPointerPosition(at); });
        heldAt_ = at;
        return;
    }
    pointerFeed(frame_, [at](VirtualInput& in) { in.feedPointerPosition(at); });
    pointerFeed(frame_ + 1, [](VirtualInput& in) { in.feedPointerButton(0, true); });
    heldAt_ = at;
    pointerHeld_ = true;
}

void Pilot::releasePointer() {
    if (!pointerHeld_) return;
    pointerFeed(frame_, [](VirtualInput& in) { in.feedPointerButton(0, false); });
    pointerHeld_ = false;
}

void Pilot::tapKey(Key key) {
    input_->feedKey(key, true);
    pending_.push_back({frame_ + 2, [key](VirtualInput& in) { in.feedKey(key, false); }});
}

void Pilot::tapButton(int button) {
    input_->feedPointerButton(button, true);
    pending_.push_back({frame_ + 2, [button](VirtualInput& in) { in.feedPointerButton(button, false); }});
}

void Pilot::setAxis(const char* axis, float value) {
    float& was = axes_[axis];
    if (std::abs(was - value) < 1e-3f) return;
    was = value;
    input_->feedAxis(axis, value);
}

void Pilot::setKey(Key key, bool down) {
    if (down == keysHeld_.contains(key)) return;
    if (down)
        keysHeld_.insert(key);
    else
        keysHeld_.erase(key);
    input_->feedKey(key, down);
}

std::optional<Vec2> Pilot::screenPointOf(SceneObject& target) const {
    UiService* ui = world_.service<UiService>();
    auto lands = [&](Vec2 p) {
        if (!ui) return true;
        std::optional<PointerHit> hit = ui->events().raycast(p);
        if (!hit) return false;
        const SceneObject* control = controlFor(hit->object.get());
        return control == &target || (!control && hit->object.get() == &target);
    };
    std::vector<Vec2> tries;
    if (liveOn<RectTransform>(target) || target.getComponentInParent<Canvas>()) {
        Rect r;
        if (auto* rect = target.getComponent<RectTransform>())
            r = rect->screenRect();
        else
            r = uiRectOf(target);
        if (r.width <= 0 || r.height <= 0) return std::nullopt;
        // The middle first, then a grid across the element (a label or an icon may cover the middle).
        tries.push_back({r.x + r.width / 2, r.y + r.height / 2});
        for (float fy : {0.3f, 0.5f, 0.7f, 0.15f, 0.85f})
            for (float fx : {0.3f, 0.5f, 0.7f, 0.15f, 0.85f})
                tries.push_back({r.x + r.width * fx, r.y + r.height * fy});
    } else {
        Camera* cam = Camera::main(world_);
        if (!cam) return std::nullopt;
        std::vector<Vec3> points;
        for (Collider* c : target.getComponentsInChildren<Collider>())
            points.push_back(c->bounds().center);
        if (points.empty()) points.push_back(target.transform().position());
        for (Vec3 p : points) {
            Vec3 s = cam->worldToScreenPoint(p);
            if (s.z > 0) tries.push_back({s.x, s.y});
        }
    }
    const glm::ivec2 screen = world_.device().screenSize();
    for (Vec2 p : tries) {
        if (p.x < 0 || p.y < 0 || p.x >= static_cast<float>(screen.x) || p.y >= static_cast<float>(screen.y))
            continue;
        if (lands(p)) return p;
    }
    return std::nullopt;
}

bool Pilot::isHarmless(Vec2 at) const {
    UiService* ui = world_.service<UiService>();
    if (!ui) return true;
    std::optional<PointerHit> hit = ui->events().raycast(at);
    return !hit || !controlFor(hit->object.get());
}

Vec2 Pilot::harmlessSpot() {
    if (safeSpot_ && frame_ < safeSpotChecked_ + 30) return *safeSpot_;
    safeSpotChecked_ = frame_;
    const glm::ivec2 screen = world_.device().screenSize();
    const float w = static_cast<float>(screen.x), h = static_cast<float>(screen.y);
    if (safeSpot_ && isHarmless(*safeSpot_)) return *safeSpot_;
    for (float fy : {0.62f, 0.75f, 0.5f, 0.88f, 0.4f})
        for (float fx : {0.5f, 0.4f, 0.6f, 0.3f, 0.7f, 0.2f, 0.8f})
            if (Vec2 p{w * fx, h * fy}; isHarmless(p)) return *(safeSpot_ = p);
    return *(safeSpot_ = Vec2{w * 0.5f, h * 0.62f});
}

std::vector<SceneObject*> Pilot::controlsCalling(const std::string& operation,
                                                 const std::string& type) const {
    std::vector<SceneObject*> out;
    for (Button* b : world_.findObjectsOfType<Button>())
        if (b->enabled() && b->interactable && bindingCalls(b->onClick, operation, type))
            out.push_back(&b->object());
    for (PointerBindings* p : world_.findObjectsOfType<PointerBindings>())
        if (p->enabled() && (bindingCalls(p->down, operation, type) || bindingCalls(p->up, operation, type)))
            out.push_back(&p->object());
    for (Toggle* t : world_.findObjectsOfType<Toggle>())
        if (t->enabled() && bindingCalls(t->onValueChanged, operation, type)) out.push_back(&t->object());
    return out;
}

// --- the scenes --------------------------------------------------------------------------------

// The legacy title with its 3D icons: the start icon goes straight on.
void Pilot::actTitle() {
    if (SceneObject* icon = world_.find(names::iconStart)) tapObject(*icon, "iconStart", kRetries);
}

// Cut-scenes and loading screens carry on by themselves; a skip button is worth one press.
void Pilot::actCutScene() {
    if (!canTap()) return;
    for (SceneObject* skip : controlsCalling("skip"))
        if (tapObject(*skip, "skip " + skip->path(), 1)) return;
}

void Pilot::actMenu() {
    if (world_.findObjectOfType<HoldToStart>()) {
        // Press the hold area and keep holding until the title gives way.
        if (holding_) {
            if (frame_ > holdSince_ + 600) { // ten seconds without effect: let go and press again
                releasePointer();
                holding_ = false;
                lastTap_ = frame_;
            }
            return;
        }
        if (sceneFrames_ < kFirstLook || frame_ < lastTap_ + kTapGap) return;
        for (SceneObject* area : controlsCalling("Down", "HoldToStart"))
            if (std::optional<Vec2> at = screenPointOf(*area)) {
                holdPointer(*at);
                holding_ = true;
                holdSince_ = frame_;
                return;
            }
        return;
    }
    if (holding_) {
        releasePointer();
        holding_ = false;
        lastTap_ = frame_;
        return;
    }

    UI_Manager* menu = world_.findObjectOfType<UI_Manager>();
    if (!menu || !canTap()) return;
    if (isActive(menu->CarsSelection)) {
        // Robot 0 is the free one: page back to it, then confirm it.
        if (menu->CurrentActiveCarIndex > 0) {
            if (Transform* previous = menu->CarsSelection.get()->transform().find("Previous"))
                if (previous->object().activeInHierarchy() &&
                    tapObject(previous->object(), "Previous " + std::to_string(menu->CurrentActiveCarIndex),
                              kRetries))
                    return;
        }
        if (SceneObject* select = menu->SelectButton.get(); select && select->activeInHierarchy())
            tapObject(*select, "Select " + std::to_string(menu->CurrentActiveCarIndex), kRetries);
        return;
    }
    if (isActive(menu->LevelSelection)) {
        // The highest open level; when its button does not answer, the next one down.
        std::vector<std::pair<int, SceneObject*>> open;
        for (SceneObject* b : controlsCalling("SaveSelectedLevel"))
            if (isNumber(b->name())) {
                const int n = std::stoi(b->name());
                if (n == 1 || !world_.store().getString(keys::levelKey(n)).empty()) open.emplace_back(n, b);
            }
        std::sort(open.begin(), open.end(), [](auto& a, auto& b) { return a.first > b.first; });
        for (auto& [n, button] : open)
            if (tapObject(*button, "level " + std::to_string(n), kRetries)) return;
    }
}

Robot* Pilot::activeRobot() const {
    for (Robot* r : world_.findObjectsOfType<Robot>())
        if (r->isActiveAndEnabled()) return r;
    return nullptr;
}

// An offer waiting for an answer: the robot's panel is up over a stopped game and its offer is not
// armed again. The answer is the panel's button for that stock.
bool Pilot::acceptOffer() {
    Robot* robot = activeRobot();
    if (!robot || world_.time().timeScale() != 0) return offerUp_ = false;
    const Stocks s = stocksOf(*robot);
    const bool armed[] = {s.h, s.b, s.m};
    static const char* const accept[] = {"WatchAdforHealth", "WatchAdForBullets", "WatchAdForMissiles"};
    bool waiting = false;
    for (std::size_t i = 0; i < offerPanels_.size() && i < 3; ++i) {
        SceneObject* panel = offerPanels_[i].get();
        if (!panel || !panel->activeInHierarchy() || armed[i]) continue;
        if (!waiting && !offerUp_) ++offers_; // a new offer: its presses are counted afresh
        waiting = true;
        stopDriving();
        std::vector<SceneObject*> buttons;
        auto add = [&](auto pick) {
            for (Button* b : panel->getComponentsInChildren<Button>())
                if (b->enabled() && b->interactable && pick(b->onClick)) buttons.push_back(&b->object());
        };
        add([&](const OperationBinding& on) { return bindingCalls(on, accept[i], ""); });
        add([&](const OperationBinding& on) { return bindingCallsPrefix(on, "WatchAd"); });
        for (SceneObject* b : buttons)
            if (tapObject(*b, "offer " + std::to_string(offers_) + " " + b->path(), kRetries)) {
                offerUp_ = true;
                return true;
            }
    }
    offerUp_ = waiting;
    return waiting; // nothing to press yet: wait on the offer rather than fight under it
}

// After the result: on to the next level if its button is there, else the menu; after a loss, again.
bool Pilot::pressResultPanel() {
    std::vector<SceneObject*> panels;
    if (level* counter = world_.findObjectOfType<level>(); counter && outcome_ == Outcome::Won)
        if (SceneObject* p = counter->successpanel.get()) panels.push_back(p);
    if (outcome_ != Outcome::Won) {
        if (SceneObject* p = failedPanel_.get()) panels.push_back(p);
        if (SceneObject* ui = world_.findWithTag(tags::UI); ui && ui->transform().childCount() > 1)
            panels.push_back(&ui->transform().child(1)->object());
    }
    for (SceneObject* panel : panels) {
        if (!panel->activeInHierarchy()) continue;
        std::vector<SceneObject*> order;
        auto add = [&](auto pick) {
            for (Button* b : panel->getComponentsInChildren<Button>())
                if (b->enabled() && b->interactable && pick(*b)) order.push_back(&b->object());
        };
        const std::string next = std::to_string(levelNumber_ + 1);
        if (outcome_ == Outcome::Won)
            add([&](Button& b) {
                return b.object().name() == next && bindingCalls(b.onClick, "SaveSelectedLevel", "");
            });
        add([&](Button& b) {
            return bindingCalls(b.onClick, outcome_ == Outcome::Won ? "MainMenu" : "Restart", "");
        });
        add([&](Button& b) {
            return bindingCalls(b.onClick, outcome_ == Outcome::Won ? "Restart" : "MainMenu", "");
        });
        for (SceneObject* b : order)
            if (tapObject(*b, "result " + b->path(), kRetries)) return true;
    }
    return false;
}

void Pilot::stopDriving() {
    releasePointer();
    setAxis("Horizontal", 0);
    setAxis("Vertical", 0);
    setKey(Key::W, false);
    setKey(Key::S, false);
}

void Pilot::actLevel() {
    if (acceptOffer()) return;
    if (resultHandled_) {
        stopDriving();
        pressResultPanel();
        return;
    }
    Robot* robot = activeRobot();
    if (!robot) {
        releasePointer();
        return;
    }
    // Stopped with nothing on offer, or a pause panel still up after an offer: carry on.
    SceneObject* ui = world_.findWithTag(tags::UI);
    SceneObject* pausePanel =
        ui && ui->transform().childCount() > 3 ? &ui->transform().child(3)->object() : nullptr;
    if (world_.time().timeScale() == 0 || (pausePanel && pausePanel->activeInHierarchy())) {
        stopDriving();
        if (!stopped_) ++stops_; // a new stop: its presses are counted afresh
        stopped_ = true;
        for (const char* resume : {"Resume", "ok", "skippanel", "skippanel1", "skippanel2"})
            for (SceneObject* b : controlsCalling(resume))
                if (tapObject(*b, "resume " + std::to_string(stops_) + " " + b->path(), kRetries)) return;
        return;
    }
    stopped_ = false;
    steer(*robot);
}

// --- the fight -------------------------------------------------------------------------------

void Pilot::steer(Robot& robot) {
    const Vec3 pos = robot.transform().position();
    const float range = robot.model().range;
    auto& list = Robot::enemys;
    auto distTo = [&](SceneObject& o) { return math::distance(pos, o.transform().position()); };
    const Stocks stock = stocksOf(robot);
    std::erase_if(missiled_, [&](auto& m) { return !m.first.get() || m.second <= frame_; });
    auto missileWorthy = [&](SceneObject& e) {
        return stock.missiles >= 1 && missileKills(e) &&
               std::none_of(missiled_.begin(), missiled_.end(), [&](auto& m) { return m.first.get() == &e; });
    };

    SceneObject* current = Robot::isValidTarget(Robot::currentTarget)
                               ? list[static_cast<std::size_t>(Robot::currentTarget)].get()
                               : nullptr;
    const bool currentInRange = current && foeOf(*current).alive && distTo(*current) < range;

    // The selection (F) goes round to the listed enemy in range that is best to fight: the nearest,
    // and first of all one a missile pair can finish.
    if (frame_ >= nextKeyFrame_) {
        int best = -1;
        float bestCost = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            SceneObject* e = list[i].get();
            if (!e || !foeOf(*e).alive || !(distTo(*e) < range)) continue;
            const float cost = distTo(*e) - (missileWorthy(*e) ? 20.0f : 0.0f);
            if (best < 0 || cost < bestCost) {
                best = static_cast<int>(i);
                bestCost = cost;
            }
        }
        const float currentCost =
            currentInRange ? distTo(*current) - (missileWorthy(*current) ? 20.0f : 0.0f) : 1e9f;
        if (best >= 0 && best != Robot::currentTarget && bestCost < currentCost - 3) {
            tapKey(Key::F);
            nextKeyFrame_ = frame_ + 6;
        }
    }

    if (currentInRange && stock.ammo > 0)
        holdPointer(harmlessSpot());
    else
        releasePointer();
    if (currentInRange && missileWorthy(*current) && frame_ >= nextMissile_) {
        tapButton(1);
        nextMissile_ = frame_ + 20;
        missiled_.emplace_back(current, frame_ + 240); // time for the pair to land
    }

    // A power-up when a stock runs low.
    SceneObject* errand = nullptr;
    auto nearestTagged = [&](std::string_view tag) {
        SceneObject* best = nullptr;
        for (SceneObject* p : world_.findAllWithTag(tag))
            if (distTo(*p) < 70 && (!best || distTo(*p) < distTo(*best))) best = p;
        return best;
    };
    if (stock.health <= stock.startHealth / 2) errand = nearestTagged(tags::powerUpHealth);
    if (!errand && stock.ammo < 150) errand = nearestTagged(tags::powerUpAmmo);
    if (!errand && stock.missiles < 2 && !currentInRange) errand = nearestTagged(tags::powerUpMissle);

    // The enemy to go for: the selected one while it is in range, else the nearest one standing.
    Foe foe;
    if (currentInRange) {
        foe = foeOf(*current);
    } else {
        SceneObject* kept = chosen_.get();
        for (const Foe& f : foesIn(world_))
            if (!foe.object || distTo(*f.object) < distTo(*foe.object)) foe = f;
        // Keep going for the one chosen before unless another is much nearer.
        if (kept && foe.object && kept != foe.object) {
            Foe k = foeOf(*kept);
            if (k.alive && distTo(*kept) < distTo(*foe.object) * 1.5f) foe = k;
        }
    }
    chosen_ = foe.object ? Handle<SceneObject>(foe.object) : Handle<SceneObject>();

    if (frame_ < unstickUntil_) {
        setAxis("Horizontal", unstickTurn_);
        setAxis("Vertical", frame_ + 25 < unstickUntil_ ? -0.7f : 0.8f);
        setKey(Key::W, false);
        setKey(Key::S, true);
        return;
    }
    if (errand) {
        driveTowards(robot, errand->transform().position(), 0, Approach::Reach);
    } else if (foe.object) {
        const bool listed =
            std::any_of(list.begin(), list.end(), [&](auto& h) { return h.get() == foe.object; });
        const float standoff = 0.65f * (listed ? std::min(range, foe.listRange) : foe.listRange);
        driveTowards(robot, foe.object->transform().position(), standoff,
                     currentInRange ? Approach::Circle : Approach::Close);
    } else {
        setAxis("Horizontal", 0);
        setAxis("Vertical", 0);
        setKey(Key::W, false);
        setKey(Key::S, false);
    }
}

void Pilot::driveTowards(Robot& robot, Vec3 goal, float standoff, Approach approach) {
    const Vec3 pos = robot.transform().position();
    Vec3 to = goal - pos;
    to.y = 0;
    const float flat = flatDistance(goal, pos);
    const float full = math::distance(goal, pos);
    // Circling: the heading swings to either side of the target and the robot drives forward on one
    // swing and back on the other, which carries it sideways round the target, out of the line of
    // shots aimed where it stood; the target stays in view for the rifle.
    const bool swing = (frame_ / 80) % 2 == 0;
    const float offset = approach == Approach::Circle ? (swing ? 30.0f : -30.0f) : 0.0f;
    const float delta = wrapDegrees(headingOf(to) - headingOf(robot.transform().forward()));
    const float error = wrapDegrees(delta - offset);

    float turn = 0;
    if (flat > 0.8f && std::abs(error) > 2) turn = std::clamp(error / 35.0f, -1.0f, 1.0f);
    float drive = 0;
    const float above = std::atan2(goal.y - pos.y, std::max(flat, 0.01f)) * 180.0f / kPi;
    if (approach == Approach::Reach) {
        if (flat > 0.3f) drive = std::abs(delta) < 40 ? 1.0f : std::abs(delta) < 90 ? 0.3f : 0.0f;
    } else if (full > standoff + 0.5f) {
        drive = std::abs(error) < 45 ? 1.0f : std::abs(error) < 100 ? 0.25f : 0.0f;
    } else if (full < std::max(4.0f, standoff * 0.4f) || above > 40) {
        drive = -0.6f; // too close: the target slips out of the camera's view
    } else if (approach == Approach::Circle) {
        drive = swing ? 0.6f : -0.6f;
    }
    setAxis("Horizontal", turn);
    setAxis("Vertical", drive);
    setKey(Key::W, drive > 0.3f);
    setKey(Key::S, drive < -0.3f);

    // No progress for a second while driving: jump; still none: back off and turn away for a moment.
    if (std::abs(drive) > 0.5f) {
        if (frame_ >= progressFrame_ + 60) {
            if (flatDistance(pos, progressFrom_) < 0.6f) {
                ++stuck_;
                if (stuck_ <= 2) {
                    tapKey(Key::Space);
                } else {
                    unstickUntil_ = frame_ + 50;
                    unstickTurn_ = -unstickTurn_;
                    stuck_ = 0;
                }
            } else {
                stuck_ = 0;
            }
            progressFrom_ = pos;
            progressFrame_ = frame_;
        }
    } else {
        progressFrom_ = pos;
        progressFrame_ = frame_;
    }
    // A target up on high ground: jump toward it.
    if (goal.y - pos.y > 2.5f && flat < 12 && frame_ >= nextJump_) {
        tapKey(Key::Space);
        nextJump_ = frame_ + 90;
    }
}

} // namespace ip::app
