// Notice: a short message that shows for a few seconds and then puts itself away, so a press that
// can do nothing (a locked level, a store page the device cannot open) still answers the player.
// Buttons bind `Show`; a button whose operation hands an address to the device binds
// `ShowOpenResult` right after it, which says whether the address went anywhere. Counts real time,
// so a notice over a paused game runs out too.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <cstddef>
#include <string>

namespace ip {

class Text;

class Notice final : public Behaviour {
    IP_COMPONENT(Notice)
public:
    float seconds = 2.5f;
    Handle<Text> label;    // where the message goes; optional when the text is fixed in level data
    std::string message;   // `Show`; "" keeps the label's own text
    std::string opened;    // `ShowOpenResult` when the address was handed on
    std::string notOpened; // and when it was not (refused, failed, or no address was tried)

    // Shows the notice (again) for `seconds`.
    void Show();
    void ShowOpenResult();

    void onFrame() override;

protected:
    void onAttach() override;

private:
    void showText(const std::string& text);

    float left_ = 0;
    std::size_t opensSeen_ = 0; // the device's open attempts when last looked at
};

} // namespace ip
