// Fuzz targets: each takes one input of outside data, runs it through a reader of the program, and
// aborts when a property every input must keep is broken (an exception that escapes, an error that is
// not one line, a number option that is not finite). The fuzz build runs them under libFuzzer; the
// unit tests replay the saved findings and seeds through the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ip::fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

int json(const std::uint8_t* data, std::size_t size);     // the level-data JSON reader
int scene(const std::uint8_t* data, std::size_t size);    // scene and template loading over real content
int settings(const std::uint8_t* data, std::size_t size); // settings.json
int timeline(const std::uint8_t* data, std::size_t size); // input timelines
int options(const std::uint8_t* data, std::size_t size);  // the command line, one argument a line

struct Named {
    const char* name;
    Target run;
};
inline constexpr Named kTargets[] = {
    {"json", json}, {"scene", scene}, {"settings", settings}, {"timeline", timeline}, {"options", options}};

// A scene input may carry one template after a line holding exactly this marker; the scene can then
// name it as "templates/fuzz".
inline constexpr std::string_view kTemplateMarker = "\n//--- templates/fuzz\n";

} // namespace ip::fuzz
