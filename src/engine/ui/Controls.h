// The interface's controls. They react to the pointer through the event system (EventSystem.h):
// a click (press and release on the same element) presses a Button or flips a Toggle. Bindings in
// level data call parameterless operations of behaviours (Binding.h); code may also listen directly.
#pragma once

#include "engine/ui/Binding.h"

#include <functional>
#include <vector>

namespace ip {

// A value between minValue and maxValue. The value is kept inside them, also when they move.
class Slider final : public Component {
    IP_COMPONENT(Slider)
public:
    float value() const { return value_; }
    void setValue(float v);
    float minValue() const { return min_; }
    void setMinValue(float v);
    float maxValue() const { return max_; }
    void setMaxValue(float v);
    // The value as a share of the range, 0..1 (0 when the range is empty).
    float normalizedValue() const;

private:
    float value_ = 0, min_ = 0, max_ = 1;
};

// On or off. Changing the value, by the pointer or from code, raises onValueChanged and the
// listeners with the new value; setting the value it already has raises nothing. Level data sets
// the starting value without raising anything.
class Toggle final : public Component {
    IP_COMPONENT(Toggle)
public:
    OperationBinding onValueChanged;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
    void addListener(std::function<void(bool)> listener) { listeners_.push_back(std::move(listener)); }
    // A click: flips the value.
    void toggle() { setIsOn(!isOn_); }

private:
    bool isOn_ = false;
    std::vector<std::function<void(bool)>> listeners_;
};

class Button final : public Component {
    IP_COMPONENT(Button)
public:
    bool interactable = true;
    OperationBinding onClick;

    void addListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    // What a click does: raises onClick and the listeners, unless the button is not interactable or
    // not active and enabled.
    void click();

private:
    std::vector<std::function<void()>> listeners_;
};

// Bindings for the pointer events of the element it sits on; `down` and `up` count presses of the
// primary button.
class PointerBindings final : public Component {
    IP_COMPONENT(PointerBindings)
public:
    OperationBinding enter, exit, down, up;
};

} // namespace ip
