/*
 * Vets addresses before they leave the game, starts the browser, and judges from the interface
 * list whether there is a network. openAddress counts the attempt, asks addressAllowed, then calls
 * the installed opener or, without one, logs the address. launchBrowser is static and records
 * child pids in one process-wide list, which poll() drains, so polling one Device also reaps
 * launches made elsewhere.
 */
#include "engine/platform/Device.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ip {

namespace {

// Browsers started by launchBrowser and not yet reaped; process-wide because launches are.
std::vector<pid_t>& launched() {
    // Built on first use, so static initialisation order does not matter. Nothing locks the list:
    // launching, counting and polling belong on one thread.
    static std::vector<pid_t> pids;
    return pids;
}

bool isSpaceOrControl(char c) {
    auto u = static_cast<unsigned char>(c);
    // Without the unsigned conversion, bytes from 0x80 up could be negative and count as control
    // characters; as it is, UTF-8 text passes.
    return u <= 0x20 || u == 0x7f;
}

bool hasSpaceOrControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), isSpaceOrControl);
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool allOf(std::string_view s, bool (*ok)(char)) {
    return std::all_of(s.begin(), s.end(), ok);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// host or host:port, with host a name or a bracketed IPv6 literal. No user part: "a.com@b.org" is refused.
bool saneAuthority(std::string_view authority) {
    std::string_view host = authority;
    std::string_view rest;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        // A close at index 1 means "[]", an empty literal.
        if (close == std::string_view::npos || close == 1) return false;
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
        if (!allOf(host, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            return false;
    } else {
        auto colon = authority.find(':');
        host = authority.substr(0, colon);
        // "a.com:80" splits into "a.com" and ":80". An '@' fails either in the host alphabet or
        // among the port digits.
        rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
        if (host.empty() || !allOf(host, [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
            }))
            return false;
    }
    if (rest.empty()) return true;
    auto port = rest.substr(1);
    // What follows the host must be a colon and one to five digits, so "[::1]x" and "a.com:" both
    // fail.
    return rest.front() == ':' && !port.empty() && port.size() <= 5 && allOf(port, isDigit);
}

bool saneWebAddress(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!startsWithNoCase(url, scheme)) continue;
        auto rest = url.substr(scheme.size());
        return saneAuthority(rest.substr(0, rest.find_first_of("/?#")));
    }
    return false;
}

// Keeps a refused address from breaking the log line it is quoted in.
std::string printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            // Four characters such as \x0a, plus the terminator.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

bool interfaceReachable() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        Log::debug(std::string("network: cannot list interfaces: ") + std::strerror(errno));
        return false;
    }
    bool found = false;
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr) continue;
        const unsigned flags = i->ifa_flags;
        const int family = i->ifa_addr->sa_family;
        // One matching address is enough. This shows a link that is up, not that a remote host
        // answers.
        found = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) &&
                (family == AF_INET || family == AF_INET6);
    }
    freeifaddrs(list);
    return found;
}

} // namespace

Reachability Device::reachability() const {
    bool on = networkOverride_ ? *networkOverride_ : interfaceReachable();
    return on ? Reachability::ViaLocalArea : Reachability::NotReachable;
}

bool Device::addressAllowed(std::string_view url) const {
    // Comes before both ways of being allowed, so a store prefix cannot admit an address with
    // spaces or line breaks.
    if (url.empty() || hasSpaceOrControl(url)) return false;
    if (saneWebAddress(url)) return true;
    return std::any_of(storePrefixes_.begin(), storePrefixes_.end(),
                       [url](const std::string& prefix) { return url.starts_with(prefix); });
}

bool Device::allowStoreAddress(std::string_view prefix) {
    auto colon = prefix.find(':');
    bool scheme = colon != std::string_view::npos && colon > 0 &&
                  std::isalpha(static_cast<unsigned char>(prefix.front())) &&
                  allOf(prefix.substr(0, colon), [](char c) {
                      return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                  });
    if (!scheme || hasSpaceOrControl(prefix)) {
        Log::warning("store address prefix refused (it must start with a scheme): " + printable(prefix));
        return false;
    }
    storePrefixes_.emplace_back(prefix);
    return true;
}

bool Device::openAddress(std::string_view url) {
    // Refused and failed attempts count too. Clearing the flag first leaves it false on every path
    // that does not hand the address on.
    ++openAttempts_;
    lastOpenHandedOn_ = false;
    if (!addressAllowed(url)) {
        Log::warning("open address refused: \"" + printable(url) + "\"");
        return false;
    }
    std::string address(url);
    if (!opener_) {
        Log::info("open address: " + address);
        return lastOpenHandedOn_ = true;
    }
    if (opener_(address)) return lastOpenHandedOn_ = true;
    Log::warning("open address failed: " + address);
    return false;
}

bool Device::launchBrowser(const std::string& url) {
    // A leading dash would be read as an option by xdg-open.
    if (url.empty() || url.front() == '-') {
        Log::warning("open address: refusing to pass \"" + printable(url) + "\" to xdg-open");
        return false;
    }
    // argv needs writable, null-terminated strings, hence the local copies. No shell parses the
    // url, so characters like '&' stay literal.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The error comes back as the return value, so strerror gets rc rather than errno.
    if (int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
        Log::warning(std::string("open address: cannot start xdg-open: ") + std::strerror(rc));
        return false;
    }
    // An exited child stays a zombie until waited for, so its pid is kept for poll().
    launched().push_back(pid);
    return true;
}

std::size_t Device::unreapedLaunches() {
    return launched().size();
}

void Device::poll() {
    // WNOHANG keeps the frame from blocking: waitpid gives 0 for a child still running, which
    // stays listed for the next call.
    std::erase_if(launched(), [](pid_t pid) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        // -1 other than EINTR means the child is gone or not ours; nothing left to reap.
        return done == pid || (done == -1 && errno != EINTR);
    });
}

} // namespace ip
