// Report and dump: what a run leaves behind for scripts and tests. The report is a short summary of
// the run; the dump lists every object with its world placement and every described field.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ip {
class World;
}

namespace ip::app {

nlohmann::json runReport(World& world);
nlohmann::json worldDump(World& world);

// Writes `doc` to `target` ("-" is standard output). False with `error` set when it cannot.
bool writeJson(const nlohmann::json& doc, const std::string& target, std::string& error);

} // namespace ip::app
