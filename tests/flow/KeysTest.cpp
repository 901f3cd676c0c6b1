// The saved keys: numbered keys and the two ways "Level" is read.
#include "flow/Keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace ip;

TEST(KeysTest, NumberedKeysAndLevelParsing) {
    EXPECT_EQ(keys::levelKey(4), "Level4");
    EXPECT_EQ(keys::vehicleKey(2), "Vehicle2");
    struct Case {
        const char* text;
        // nullopt marks text that is not wholly a number. The tolerant reading turns the same text
        // into 0, so its callers cannot tell bad text from a plain 0.
        std::optional<int> strict;
        int tolerant;
    };
    // "3a" is not cut down to 3 and the space in " 3" is not skipped, yet "-2" passes both ways,
    // so a negative level can reach callers.
    const Case cases[] = {{"3", 3, 3},
                          {"12", 12, 12},
                          {"", std::nullopt, 0},
                          {"x", std::nullopt, 0},
                          {"3a", std::nullopt, 0},
                          {" 3", std::nullopt, 0},
                          {"-2", -2, -2}};
    for (const Case& c : cases) {
        EXPECT_EQ(keys::parseLevelStrict(c.text), c.strict) << '"' << c.text << '"';
        EXPECT_EQ(keys::parseLevelTolerant(c.text), c.tolerant) << '"' << c.text << '"';
    }
}

} // namespace
