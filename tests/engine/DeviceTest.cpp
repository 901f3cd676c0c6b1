/*
 * Checks which addresses Device accepts, how it reports the network and how it hands an address to
 * the system browser. The address tests go from the plain yes or no of addressAllowed to
 * openAddress, which logs and calls an opener if one is set, and on to launchBrowser, which starts
 * a child process. For that last step PATH is swapped so the child is a small script that records
 * its arguments. The log and the count of unreaped children are reached without a Device, so they
 * carry over between tests: the log is cleared first and the child is polled until it is gone.
 */
#include "engine/platform/Device.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ip {
namespace {

TEST(DeviceAddress, PolicyTable) {
    Device device;
    EXPECT_TRUE(device.allowStoreAddress("storeapp://details?id="));
    // An empty prefix would match every address, and the others have no scheme or a malformed one.
    // The refusals must leave the prefix accepted above in force, as the table below relies on it.
    for (const char* badPrefix : {"", "details?id=", "1store:", " storeapp:", "store app:"})
        EXPECT_FALSE(device.allowStoreAddress(badPrefix)) << '"' << badPrefix << '"';

    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://example.com", true},
        {"https://example.com/path?q=1#top", true},
        {"HTTPS://Example.com/", true},
        {"https://example.com:8080/x", true},
        {"http://[::1]:80/", true},
        {"https://ironpulse-game.example", true},
        {"storeapp://details?id=com.ironpulse", true},
        {"storeapp://other", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
        {"http://a b", false},
        {"", false},
        {"https://x\n", false},
        {"https://x/\tpath", false},
        {"storeapp://details?id=x\n", false},
        {"http://", false},
        {"https:///path", false},
        {"https://user@example.com", false},
        {"https://example.com:", false},
        {"https://example.com:80a", false},
        {"https://[zz]/", false},
        {"-https://example.com", false},
        {"mailto:someone@example.com", false},
        {std::string("https://x\0y", 11), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device.addressAllowed(c.url), c.allowed) << '"' << c.url << '"';
}

TEST(DeviceAddress, OpensOnlyAllowedAddressesAndReportsTheOpenersResult) {
    Device device;
    Log::clear();
    // With no opener set, an allowed address is logged and counts as opened.
    EXPECT_TRUE(device.openAddress("https://example.com/news"));
    EXPECT_TRUE(Log::contains("open address: https://example.com/news"));

    // Written out raw, the line break would let an address add a line of its own to the log.
    EXPECT_FALSE(device.openAddress("https://x\nforged log line"));
    EXPECT_TRUE(Log::contains("open address refused"));
    EXPECT_TRUE(Log::contains("\\x0aforged")) << "control characters are escaped in the log";

    std::vector<std::string> opened;
    bool openerResult = true;
    device.setOpener([&](const std::string& url) {
        opened.push_back(url);
        return openerResult;
    });
    EXPECT_TRUE(device.openAddress("http://example.com/a?b=1&c=2"));
    EXPECT_FALSE(device.openAddress("file:///etc/passwd"));
    // The opener captured this flag by reference, so its next call returns false.
    openerResult = false;
    EXPECT_FALSE(device.openAddress("https://example.com/down")) << "an opener failure is not a success";
    // The refused file address never reached the opener, while the one it failed on did.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/a?b=1&c=2", "https://example.com/down"}));
}

TEST(DeviceNetwork, OverrideWinsAndRealCheckIsSane) {
    Device device;
    device.setNetworkOverride(true);
    EXPECT_EQ(device.reachability(), Reachability::ViaLocalArea);
    device.setNetworkOverride(false);
    EXPECT_EQ(device.reachability(), Reachability::NotReachable);
    device.setNetworkOverride(std::nullopt);
    // The real answer depends on the machine running the test, so only the carrier result is ruled
    // out. The second round asks again after a first real check.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(device.reachability(), Reachability::ViaCarrier);
}

// Points PATH at a directory holding a stand-in xdg-open for the test's lifetime.
class FakeBrowser {
public:
    // Without install the directory stays empty, and as PATH names nothing else, xdg-open cannot
    // be found. The process id keeps test runs side by side out of each other's directory.
    explicit FakeBrowser(bool install) {
        dir_ =
            std::filesystem::path(::testing::TempDir()) / ("ironpulse-browser-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        if (install) {
            auto script = dir_ / "xdg-open";
            // Writes the number of arguments and then each one on its own line, so an address that
            // was split up would show in the count.
            std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << (dir_ / "args").string()
                                  << "'\n";
            // A file made by a stream is not executable, and the launch would fail without this.
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        // Copied before PATH is overwritten, since the pointer from getenv may not outlive the
        // change.
        if (const char* path = std::getenv("PATH")) oldPath_ = path;
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~FakeBrowser() {
        ::setenv("PATH", oldPath_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    std::string args() const {
        std::ifstream in(dir_ / "args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string oldPath_;
};

TEST(DeviceLaunch, PassesTheAddressAsOneArgumentAndReapsTheChild) {
    FakeBrowser browser(true);
    // Full of characters a shell would act on. If one ever parsed it, the touch would leave a file
    // named pwned behind.
    const std::string url = "https://example.com/a b;$(touch pwned)&c='x'|`id`";
    ASSERT_TRUE(Device::launchBrowser(url));
    ASSERT_EQ(Device::unreapedLaunches(), 1u);

    Device device;
    // Waits for the child to exit; bounded so a hung child fails instead of stalling the run.
    for (int i = 0; i < 1000 && Device::unreapedLaunches() > 0; ++i) {
        device.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Device::unreapedLaunches(), 0u);
    // Read after the child has exited, so the file is complete. The leading 1 says the whole
    // address arrived as a single argument.
    EXPECT_EQ(browser.args(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(browser.dir() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    EXPECT_FALSE(Device::launchBrowser("--help")) << "never handed over as an option";
}

TEST(DeviceLaunch, MissingBrowserFailsCleanly) {
    FakeBrowser browser(false);
    Log::clear();
    // The missing program must be noticed during the call itself, with no child left to reap.
    EXPECT_FALSE(Device::launchBrowser("https://example.com"));
    EXPECT_EQ(Device::unreapedLaunches(), 0u);
    EXPECT_TRUE(Log::contains("cannot start xdg-open"));
}

} // namespace
} // namespace ip
