// The shipped interfaces at the screen sizes players bring, from a small window to a large monitor
// and a phone held upright: every text shown must stay on the screen and clear of every other text.
// Texts are measured with the game's own font, as the window would draw them.
#include "support/ContentFixture.h"

#include "engine/core/SceneObject.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/UiService.h"
#include "engine/ui/gl/Font.h"
#include "presentation/Cam.h"
#include "presentation/Notice.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ip {
namespace {

const IVec2 kSizes[] = {{800, 600}, {1280, 720}, {2560, 1440}, {720, 1280}};

// Where a text's glyphs fall: its lines as the font wraps them in the element's rect, placed by the
// alignment (the same rule the font's layout follows).
struct InkBox {
    std::string path, text;
    Rect box;
};

Rect inkOf(Font& font, const UiDrawItem& item) {
    const float size = float(item.fontSize);
    const Rect& r = item.rect;
    std::vector<std::string> lines = font.wrap(item.text, size, r.width);
    float w = 0;
    for (const std::string& line : lines)
        w = std::max(w, font.lineWidth(line, size));
    const float h = float(lines.size()) * font.lineHeight(size);
    const int column = int(item.alignment) % 3, row = int(item.alignment) / 3;
    const float x = r.x + (column == 0 ? 0 : column == 1 ? (r.width - w) / 2 : r.width - w);
    const float top = r.y + r.height - (row == 0 ? 0 : row == 1 ? (r.height - h) / 2 : r.height - h);
    return {x, top - h, w, h};
}

// A world label has no font metrics on screen; its whole rect stands for it.
Rect screenBoxOf(const UiDrawItem& item) {
    Vec2 lo = (*item.screenCorners)[0], hi = lo;
    for (Vec2 c : *item.screenCorners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

class ScreenSizeTest : public test::ContentFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(font.ok()) << "the game's font is missing: " << font.file();
        ContentFixture::SetUp();
    }

    void open(int scene, IVec2 size) {
        world.device().setScreenSize(size);
        ContentFixture::open(scene);
        step();
    }
    // Shows a notice with the longer of its texts.
    void notice(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        Notice* n = o ? o->getComponent<Notice>() : nullptr;
        ASSERT_NE(n, nullptr) << path;
        if (n->notOpened.empty())
            n->Show();
        else
            n->ShowOpenResult(); // nothing was opened: the failure text
    }
    void show(const std::string& path, bool on = true) {
        SceneObject* o = world.objectAtPath(path);
        ASSERT_NE(o, nullptr) << path;
        o->setActive(on);
    }

    // The texts the player sees now: a text under a near-opaque screen panel drawn later is hidden
    // by it. World labels count where `worldLabels`; other world canvases (signs in the arena) are
    // scenery.
    std::vector<InkBox> shownTexts(bool worldLabels) {
        const std::vector<UiDrawItem> items = world.ensureService<UiService>().collect();
        auto hidden = [&](std::size_t i, const Rect& box) {
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const UiDrawItem& cover = items[j];
                if (cover.kind != UiDrawKind::Image || cover.mode != CanvasMode::Screen ||
                    cover.color.a < 0.9f)
                    continue;
                const Rect& c = cover.rect;
                if (c.x <= box.x && c.y <= box.y && c.x + c.width >= box.x + box.width &&
                    c.y + c.height >= box.y + box.height)
                    return true;
            }
            return false;
        };
        std::vector<InkBox> out;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const UiDrawItem& item = items[i];
            if (item.kind != UiDrawKind::Text || item.text.empty() || item.fontSize <= 0 || item.color.a <= 0)
                continue;
            if (item.mode == CanvasMode::World && (!worldLabels || !item.screenCorners)) continue;
            const Rect box = item.mode == CanvasMode::World ? screenBoxOf(item) : inkOf(font, item);
            if (hidden(i, box)) continue;
            SceneObject* o = item.object.get();
            out.push_back({o ? o->path() : "?", item.text, box});
        }
        return out;
    }

    // Every text inside the screen and clear of the others; `what` names the screen in failures.
    void expectTextsFit(const std::string& what, IVec2 size, bool worldLabels = false) {
        const std::vector<InkBox> texts = shownTexts(worldLabels);
        EXPECT_FALSE(texts.empty()) << what;
        const std::string at = what + " at " + std::to_string(size.x) + "x" + std::to_string(size.y);
        constexpr float slack = 0.5f; // a glyph's rounding
        auto describe = [](const InkBox& t) {
            std::ostringstream s;
            s << t.path << " \"" << t.text.substr(0, 30) << "\" [" << t.box.x << ", " << t.box.y << ", "
              << t.box.width << " x " << t.box.height << "]";
            return s.str();
        };
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Rect& a = texts[i].box;
            EXPECT_TRUE(a.x >= -slack && a.y >= -slack && a.x + a.width <= float(size.x) + slack &&
                        a.y + a.height <= float(size.y) + slack)
                << at << ": leaves the screen: " << describe(texts[i]);
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const Rect& b = texts[j].box;
                const float ox = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
                const float oy = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
                EXPECT_FALSE(ox > slack && oy > slack)
                    << at << ": " << describe(texts[i]) << " overlaps " << describe(texts[j]);
            }
        }
    }

    Font font;
};

TEST_F(ScreenSizeTest, TheLevelHudAndItsPanelsFitEveryScreen) {
    world.store().setString("Level", "1");
    for (IVec2 size : kSizes) {
        open(kLevelScene, size);
        expectTextsFit("the level HUD", size);
        // Each panel over the HUD as the game shows it: the pause panel hides the controls hints.
        show("/UI/Controls", false);
        for (const char* panel :
             {"/UI/PausePanel", "/UI/SuccessPanel", "/UI/FailedPanel", "/UI/TimeOverPanel"}) {
            show(panel);
            step();
            expectTextsFit(panel, size);
            show(panel, false);
        }
        show("/UI/Controls");
        // Each mission's help, over the HUD as the help button shows it.
        for (int n = 1; n <= 5; ++n) {
            const std::string mission = "/Missions/Mission" + std::to_string(n);
            show(mission);
            show(mission + "/Help");
            step();
            expectTextsFit(mission + "/Help", size);
            show(mission + "/Help", false);
            show(mission, n == 1);
        }
        for (const char* notice : {"/UI/NoInternetNotice", "/UI/RewardGrantedNotice"}) {
            show(notice);
            step();
            expectTextsFit(notice, size);
            show(notice, false);
        }
    }
}

TEST_F(ScreenSizeTest, TheMenuTitleShowroomAndLevelSelectionFitEveryScreen) {
    for (IVec2 size : kSizes) {
        open(kMenuScene, size);
        expectTextsFit("the menu's title", size);
        show("/UI/Title", false);
        show("/UI/MainMenu");
        step();
        expectTextsFit("the showroom", size);
        show("/UI/MainMenu/CarsSelection/LockIcon");
        show("/UI/MainMenu/CarsSelection/WatchAdPanel");
        show("/UI/MainMenu/CarsSelection/Previous");
        notice("/UI/MainMenu/LinkNotice");
        step();
        expectTextsFit("the showroom with a locked robot and the offer", size);
        show("/UI/MainMenu/CarsSelection", false);
        show("/UI/MainMenu/LevelSelection");
        notice("/UI/MainMenu/LevelSelection/LockedNotice");
        step();
        EXPECT_TRUE(world.objectAtPath("/UI/MainMenu/LevelSelection/Easy/Selected")->activeInHierarchy());
        expectTextsFit("the level selection with the chosen difficulty and a notice", size);
        show("/UI/MainMenu", false);
        show("/UI/LoadingScreen");
        step();
        expectTextsFit("the loading screen", size);
    }
}

TEST_F(ScreenSizeTest, TheTitleAndItsControlsHelpFitEveryScreen) {
    for (IVec2 size : kSizes) {
        open(kTitleScene, size);
        expectTextsFit("the title", size, true);
        Cam::gameState = "controls";
        step();
        expectTextsFit("the controls help", size, true);
        Cam::gameState = "mainMenu";
        show("/LoadingPanel");
        step();
        expectTextsFit("the title's loading strip", size, true);
    }
}

} // namespace
} // namespace ip
