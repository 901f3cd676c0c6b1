#include "app/Prefs.h"

#include "engine/store/KeyValueStore.h"

#include <ostream>

namespace ip::app {

int runPrefs(const PrefsCommand& command, std::ostream& out, std::ostream& err) {
    const std::string path = command.prefs.value_or(KeyValueStore::defaultPath());
    auto store = KeyValueStore::open(path);
    using A = PrefsCommand::Action;
    // Changes that could not be kept on disk are failures, not silent successes.
    if (store->inMemory() && command.action != A::List && command.action != A::Get) {
        err << "ironpulse: cannot keep a store at " << path << "\n";
        return 1;
    }
    switch (command.action) {
    case A::List:
        for (const auto& e : store->entries()) {
            if (e.type == KeyValueStore::ValueType::Int)
                out << e.key << "\tint\t" << e.number << "\n";
            else
                out << e.key << "\ttext\t" << e.text << "\n";
        }
        return 0;
    case A::Get: {
        auto type = store->typeOf(command.key);
        if (type == KeyValueStore::ValueType::Int)
            out << store->getInt(command.key) << "\n";
        else
            out << store->getString(command.key) << "\n";
        return 0;
    }
    case A::Set:
        return store->setString(command.key, command.text) ? 0 : 1;
    case A::SetInt:
        return store->setInt(command.key, command.number) ? 0 : 1;
    case A::Reset:
        return store->deleteAll() ? 0 : 1;
    }
    return 1;
}

} // namespace ip::app
