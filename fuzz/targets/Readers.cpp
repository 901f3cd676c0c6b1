// The readers of single texts: level-data JSON, input timelines and the command line.
#include "Check.h"
#include "FuzzTargets.h"

#include "app/Options.h"
#include "engine/core/Time.h"
#include "engine/input/Timeline.h"
#include "engine/scene/JsonDoc.h"

#include <cmath>
#include <string>
#include <vector>

namespace ip::fuzz {

namespace {
std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
} // namespace

int json(const std::uint8_t* data, std::size_t size) {
    return guarded([&] {
        std::string error;
        auto doc = parseJsonDoc(textOf(data, size), "fuzz.json", error);
        if (!doc) return checkError(error);
        // Every value the reader kept has a place in the file that a message can name.
        for (const auto& [pointer, pos] : doc->positions)
            if (pos.line < 1 || pos.column < 1) broken("a position before the start of the file", pointer);
    });
}

int timeline(const std::uint8_t* data, std::size_t size) {
    return guarded([&] {
        std::string error;
        auto parsed = TimelineSource::parse(textOf(data, size), "fuzz.jsonl", error);
        if (!parsed) return checkError(error);
        // A timeline written out reads back as the same events: recorded runs replay.
        const std::string written = parsed->text();
        auto again = TimelineSource::parse(written, "again.jsonl", error);
        if (!again) broken("a written timeline does not read back", error + "\n" + written);
        if (again->text() != written) broken("a timeline changes when read back", written);
    });
}

int options(const std::uint8_t* data, std::size_t size) {
    return guarded([&] {
        // One argument a line; the program name comes first, as on a real command line.
        std::vector<std::string> args{"ironpulse"};
        std::string current;
        for (char c : textOf(data, size)) {
            if (c == '\n') {
                args.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty()) args.push_back(current);
        if (args.size() > 64) return;
        std::vector<const char*> argv;
        for (const auto& a : args)
            argv.push_back(a.c_str());
        const app::CommandLine cl = app::parseCommandLine(static_cast<int>(argv.size()), argv.data());
        if (cl.outcome == app::CommandLine::Outcome::Error) return checkError(cl.message);
        if (cl.outcome != app::CommandLine::Outcome::Run) return;
        const app::RunOptions& r = cl.run;
        if (r.scene < 0) broken("a negative scene", std::to_string(r.scene));
        if (r.frames && *r.frames < 1) broken("a run of no frames", "");
        if (r.seconds && !(std::isfinite(*r.seconds) && *r.seconds >= 0))
            broken("--seconds that is not a finite time", std::to_string(*r.seconds));
        if (r.dt && !(std::isfinite(*r.dt) && *r.dt > 0 && *r.dt <= Time().maximumDeltaTime()))
            broken("--dt outside the engine's steps", std::to_string(*r.dt));
        if (r.frames && r.seconds) broken("both --frames and --seconds", "");
    });
}

} // namespace ip::fuzz
