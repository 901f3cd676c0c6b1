/*
 * Turns the state of a run into JSON: runReport gives a short summary, worldDump the whole world,
 * and writeJson puts either one in a file or on standard output. Both builders read fields through
 * the type registry, so a registered type needs no code here to show up. References to objects are
 * written as paths by PathWriter. The world must still be populated when worldDump is called,
 * since it walks the live objects.
 */
#include "app/Report.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"

#include <fstream>
#include <iostream>

#include <unistd.h>

namespace ip::app {

namespace {

constexpr std::size_t kReportLogLines = 50;

class PathWriter : public FieldWriter {
public:
    // A null or destroyed object becomes JSON null, so a stale reference never has its path asked
    // for.
    Json objectPath(const SceneObject* object) const override {
        if (!object || object->isDestroyed()) return nullptr;
        return object->path();
    }
};

// The game camera keeps the game-state text as a class-wide field; before it exists there is none.
Json gameState(const FieldWriter& writer) {
    if (const TypeInfo* cam = Registry::instance().find("Cam"))
        for (const auto& f : cam->classFields)
            if (f.name == "gameState") return f.write(writer);
    return nullptr;
}

// Appends this object and then its descendants to one flat array, parents before children; the
// nesting can be rebuilt from the paths. Inactive objects are not filtered out, which is why both
// active flags are written.
void dumpObject(const SceneObject& o, const FieldWriter& writer, Json& out) {
    const Transform& t = o.transform();
    Json components = Json::array();
    for (const auto& c : o.components()) {
        if (c.get() == &t) continue; // placement is written on the object itself
        const TypeInfo& type = c->type();
        Json fields = Json::object();
        // The field list belongs to the component's own registered type, so each writer gets the
        // kind of component it was made for.
        for (const auto& f : type.fields)
            fields[f.name] = f.write(*c, writer);
        components.push_back({{"type", type.name}, {"enabled", c->enabled()}, {"fields", std::move(fields)}});
    }
    out.push_back({{"path", o.path()},
                   {"name", o.name()},
                   {"tag", o.tag()},
                   {"layer", o.layer()},
                   {"active", o.activeSelf()},
                   {"activeInHierarchy", o.activeInHierarchy()},
                   {"position", Codec<Vec3>::write(t.position(), writer)},
                   {"euler", Codec<Vec3>::write(t.eulerAngles(), writer)},
                   {"scale", Codec<Vec3>::write(t.localScale(), writer)},
                   {"components", std::move(components)}});
    for (const Transform* child : t.children())
        dumpObject(child->object(), writer, out);
}

// The process's resident memory now (0 where /proc cannot tell): the soak compares it across run lengths.
std::int64_t residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    // The second number in statm is resident pages. With 4096-byte pages each counts as 4 KB, so
    // 5000 pages give 20000.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

Json runReport(World& world) {
    PathWriter writer;
    const Time& time = world.time();
    return {{"frames", time.frameCount()},
            {"gameTime", time.time()},
            {"unscaledTime", time.unscaledTime()},
            {"scene", world.scenes().activeSceneIndex()},
            {"gameState", gameState(writer)},
            {"timeScale", floatJson(time.timeScale())},
            {"quitRequested", world.device().quitRequested()},
            {"residentKilobytes", residentKilobytes()},
            {"log", Log::lastTexts(kReportLogLines)}};
}

Json worldDump(World& world) {
    PathWriter writer;
    Json classState = Json::object();
    for (const TypeInfo* type : Registry::instance().types()) {
        // Class-wide fields have one value per type, not per object, so they are written once here
        // and types without any are left out.
        if (type->classFields.empty()) continue;
        Json fields = Json::object();
        for (const auto& f : type->classFields)
            fields[f.name] = f.write(writer);
        classState[type->name] = std::move(fields);
    }
    Json objects = Json::array();
    for (const SceneObject* root : world.roots())
        dumpObject(*root, writer, objects);
    return {{"scene", world.scenes().activeSceneIndex()},
            {"frame", world.time().frameCount()},
            {"classState", std::move(classState)},
            {"objects", std::move(objects)}};
}

bool writeJson(const Json& doc, const std::string& target, std::string& error) {
    // Text that is not valid UTF-8 gets replacement characters; the library's default would throw
    // and lose the whole document.
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (target == "-") {
        std::cout << text << std::flush;
        return true;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (out) out << text;
    // The flush brings out late errors such as a full disk while they can still be reported; the
    // stream's destructor would drop them silently.
    if (!out || !out.flush()) {
        error = "cannot write " + target;
        return false;
    }
    return true;
}

} // namespace ip::app
