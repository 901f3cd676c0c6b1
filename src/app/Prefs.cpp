/*
 * Runs one store command from the shell and turns the result into an exit status. runPrefs settles
 * the path, opens the store for reading or for writing to suit the action, and passes it to run,
 * which does the work and prints values to `out`. Complaints go to `err`, so the printed values
 * stay clean for a pipe. Status 2 means the path is a folder; 1 means the store could not be read,
 * kept or changed, or was found damaged.
 */
#include "app/Prefs.h"

#include "engine/core/TextFile.h"
#include "engine/store/KeyValueStore.h"

#include <filesystem>

#include <memory>
#include <ostream>

namespace ip::app {

namespace {

int run(const PrefsCommand& command, KeyValueStore& store, std::ostream& out) {
    using A = PrefsCommand::Action;
    switch (command.action) {
    case A::List:
        for (const auto& e : store.entries()) {
            if (e.type == KeyValueStore::ValueType::Int)
                out << e.key << "\tint\t" << e.number << "\n";
            else
                out << e.key << "\ttext\t" << e.text << "\n";
        }
        return 0;
    case A::Get: {
        // Only an Int entry is read as a number; any other answer, a missing key included, goes
        // through getString.
        auto type = store.typeOf(command.key);
        if (type == KeyValueStore::ValueType::Int)
            out << store.getInt(command.key) << "\n";
        else
            out << store.getString(command.key) << "\n";
        return 0;
    }
    case A::Set:
        return store.setString(command.key, command.text) ? 0 : 1;
    case A::SetInt:
        return store.setInt(command.key, command.number) ? 0 : 1;
    case A::Reset:
        return store.deleteAll() ? 0 : 1;
    }
    return 1;
}

} // namespace

int runPrefs(const PrefsCommand& command, std::ostream& out, std::ostream& err) {
    const std::string path = command.prefs.value_or(KeyValueStore::defaultPath());
    using A = PrefsCommand::Action;
    std::error_code ec;
    // With `ec` passed, a path that does not exist gives false rather than an exception, so a
    // store not made yet gets past this check.
    if (std::filesystem::is_directory(path, ec)) {
        err << "ironpulse: --prefs " << printable(path) << " is a folder; name a store file\n";
        return 2;
    }
    const bool looking = command.action == A::List || command.action == A::Get;
    std::unique_ptr<KeyValueStore> store;
    if (looking) {
        // Looking changes nothing: no file is made, and a damaged one stays where it is for the game to
        // deal with.
        std::string why;
        store = KeyValueStore::openForReading(path, why);
        if (!store) {
            err << "ironpulse: cannot read the store at " << printable(path) << ": " << why << "\n";
            return 1;
        }
    } else {
        store = KeyValueStore::open(path);
        if (store->condition().readOnly) {
            err << "ironpulse: the store at " << printable(path)
                << " cannot be written; nothing was changed\n";
            return 1;
        }
        // Changes that could not be kept on disk are failures, not silent successes.
        if (store->inMemory()) {
            err << "ironpulse: cannot keep a store at " << printable(path) << "\n";
            return 1;
        }
    }
    const int status = run(command, *store, out);
    // Checked after run, so whatever could be read has already been printed; the status still
    // becomes 1 to tell a script that the list may be incomplete.
    if (const auto& c = store->condition(); looking && !c.damage.empty()) {
        err << "ironpulse: the store at " << printable(path) << " is damaged (" << c.damage << "); "
            << c.salvageText() << "; the file was left as it is\n";
        return 1;
    }
    return status;
}

} // namespace ip::app
