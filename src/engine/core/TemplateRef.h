#pragma once

#include <string>

namespace ip {

// A reference to an object template file ("templates/enemy_bullet"); empty when left unset.
struct TemplateRef {
    std::string path;
    bool empty() const { return path.empty(); }
    friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};

} // namespace ip
