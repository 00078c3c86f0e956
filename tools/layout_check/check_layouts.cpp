// The layout check over a game folder's interface: every dialog at 1280 x 720
// and 1920 x 1080, in Russian and English, and the dialogs the game opens
// side by side. Prints one line per report and exits 1 when there is any;
// 77 (a skip for ctest) without an X display.
//
//     check_layouts <game folder> [dialog...]

#include "tools/layout_check/layout_check.h"

#include "engine/core/autorelease_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSkipped = 77;

void CloseView(engine::GLViewImpl* view) {
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->end();
        director->mainLoop();
    }
    view->release();
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: check_layouts <game folder> [dialog...]\n");
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::printf("no X display: the layout check needs one (run it under xvfb-run)\n");
        return kSkipped;
    }
    engine::GLViewImpl::glContextAttrs = engine::GLContextAttrs{8, 8, 8, 8, 24, 8, 0};
    auto* view = new engine::GLViewImpl();
    if (!view->initWithRect("layout check", engine::Rect(0, 0, 800, 600), 1.0f)) {
        std::fprintf(stderr, "no window for the labels\n");
        view->release();
        return 2;
    }
    engine::Director::getInstance()->setGLView(view);
    engine::FileUtils::getInstance()->setSearchPaths({std::string(argv[1]) + "/"});

    layout_check::Options options;
    for (const char* language : {"ru", "en"}) {
        options.screens.push_back(layout_check::Screen{1280, 720, language});
        options.screens.push_back(layout_check::Screen{1920, 1080, language});
    }
    // The HUD opens these side by side.
    options.pairs = {{"ParamsRobot", "Repair"}, {"InvCargo", "InvInst"}};
    // The login shows its account, new hero and hero list panels in turn.
    // The painting window shows the help of one colour slot at a time, and
    // one of its two helps.
    options.alternates = {{"Login", {"MainPanel::AuthPanel", "MainPanel::RegPanel", "MainPanel::HeroesPanel"}},
                          {"PaintingRobot",
                           {"Menu::Info::Main", "Menu::Info::Metal", "Menu::Info::Pbr", "Menu::Info::Emission",
                            "Menu::Info::Deco1", "Menu::Info::Deco2", "Menu::Info::Name1", "Menu::Info::Name2"}},
                          {"PaintingRobot", {"Menu::AllColor::HelpRGB", "Menu::AllColor::HelpPbr"}},
                          // The hero window's rename boxes open one at a time over it.
                          {"ParamsHero", {"MainPanel::ChangeName", "MainPanel::ChangeAlias"}},
                          // A clan's leader dissolves it, a member leaves it.
                          {"ClanMain", {"MainPanel::LeaveClan", "MainPanel::DestroyClan"}}};
    for (int i = 2; i < argc; ++i) {
        options.dialogs.emplace_back(argv[i]);
    }
    const std::vector<layout_check::Report> reports = layout_check::CheckLayouts(options);
    for (const layout_check::Report& report : reports) {
        std::printf("%s\n", layout_check::Describe(report).c_str());
    }
    std::printf("%zu report(s)\n", reports.size());
    CloseView(view);
    return reports.empty() ? 0 : 1;
}
