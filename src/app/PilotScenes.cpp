#include "app/PilotSupport.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

#include <optional>

namespace ip::app {

using namespace pilot;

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
    // The first robot found is nearly always the one; the list is gathered only when it is not.
    if (Robot* first = world_.findObjectOfType<Robot>(); !first || first->isActiveAndEnabled()) return first;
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

} // namespace ip::app
