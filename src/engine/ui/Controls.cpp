/*
 * Keeps the state of the controls and raises their events. Toggle and Button share one order: the
 * level data binding runs first, then, if the control still exists, the listeners added from code.
 */
#include "engine/ui/Controls.h"

#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <algorithm>

namespace ip {

namespace {
// An inverted range (min above max) pins the value to max instead of asking clamp for the impossible.
float keepInside(float v, float lo, float hi) {
    // The order matters for an inverted range: with lo 5 and hi 2, a value of 3 is raised to 5 and
    // then cut to 2.
    return std::min(std::max(v, lo), hi);
}
std::string where(const Component& c, const char* event) {
    return c.object().path() + ":" + c.typeName() + " " + event;
}
} // namespace

void Slider::setValue(float v) {
    // Clamps against the range of this moment and forgets the request: 5 set while the maximum is
    // 1 becomes 1, and raising the maximum later doesn't bring it back.
    value_ = keepInside(v, min_, max_);
}

void Slider::setMinValue(float v) {
    min_ = v;
    setValue(value_);
}

void Slider::setMaxValue(float v) {
    max_ = v;
    setValue(value_);
}

float Slider::normalizedValue() const {
    // Covers empty and inverted ranges, which would otherwise divide by zero or a negative number.
    if (!(max_ > min_)) return 0;
    return math::clamp01((value_ - min_) / (max_ - min_));
}

void Slider::describe(Fields<Slider>& f) {
    f.property<float>(
         "value", [](const Slider& s) { return s.value(); }, [](Slider& s, float v) { s.setValue(v); })
        .property<float>(
            "minValue", [](const Slider& s) { return s.minValue(); },
            [](Slider& s, float v) { s.setMinValue(v); })
        .property<float>(
            "maxValue", [](const Slider& s) { return s.maxValue(); },
            [](Slider& s, float v) { s.setMaxValue(v); });
}

void Toggle::setIsOn(bool on) {
    if (on == isOn_) return;
    // Stored before anything is raised, so handlers read the new value and setting it again from
    // one of them ends at the check above.
    isOn_ = on;
    Handle<Toggle> self(this);
    onValueChanged.invoke(where(*this, "onValueChanged"));
    // A bound operation may have destroyed us; the listeners then go with us.
    if (!self) return;
    // A copy, because a listener may add another or destroy this toggle; the loop touches only
    // locals.
    auto listeners = listeners_;
    for (auto& l : listeners)
        if (l) l(on);
}

void Toggle::describe(Fields<Toggle>& f) {
    f.property<bool>(
         "isOn", [](const Toggle& t) { return t.isOn(); },
         [](Toggle& t, bool on) { t.setIsOnWithoutNotify(on); })
        .field("onValueChanged", &Toggle::onValueChanged);
}

void Button::click() {
    // Checked here and not by the caller, so a click made from code obeys the same conditions.
    if (!interactable || !isActiveAndEnabled()) return;
    Handle<Button> self(this);
    onClick.invoke(where(*this, "onClick"));
    if (!self) return;
    auto listeners = listeners_;
    for (auto& l : listeners)
        if (l) l();
}

void Button::describe(Fields<Button>& f) {
    f.field("interactable", &Button::interactable).field("onClick", &Button::onClick);
}

void PointerBindings::describe(Fields<PointerBindings>& f) {
    f.field("enter", &PointerBindings::enter)
        .field("exit", &PointerBindings::exit)
        .field("down", &PointerBindings::down)
        .field("up", &PointerBindings::up);
}

} // namespace ip
