// The layout check on its own small interface (tests/fixtures/layout_check):
// one dialog per fault with the fault planted in it, and a clean one. The
// pictures come from the generated sample sheet, so the sample data folder
// is searched after the fixture's.

#include "tools/layout_check/layout_check.h"

#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using layout_check::Fault;

// Runs the checker in a real desktop view, with the search paths pointed at the fixture folder and
// then the sample data. SetUp keeps the former paths and TearDown puts them back, since FileUtils
// is shared by the whole process. Check uses two screens, so a fault that shows on both gives two
// reports, which is where the expected counts come from.
class LayoutCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "layout check test"));
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({TARNHOLD_FIXTURES_DIR "/layout_check/", TARNHOLD_DATA_DIR "/game/"});
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early. files is set only after the view has
        // opened, so null means that no paths were saved and there are none to restore.
        if (files != nullptr) {
            files->setSearchPaths(savedPaths);
        }
        if (view != nullptr) {
            testing_support::CloseDesktopView(view);
        }
    }

    // The two screens differ in both size and language, so a single call covers a short and a tall
    // layout and two sets of texts.
    static std::vector<layout_check::Report> Check(const std::vector<std::string>& dialogs,
                                                   const std::vector<layout_check::DialogPair>& pairs = {}) {
        layout_check::Options options;
        options.screens = {{1280, 720, "en"}, {1920, 1080, "ru"}};
        options.dialogs = dialogs;
        options.pairs = pairs;
        return layout_check::CheckLayouts(options);
    }

    // Text for failure messages, one line a report, so that an unexpected report can be read from
    // the test's output.
    static std::string Listed(const std::vector<layout_check::Report>& reports) {
        std::string text;
        for (const layout_check::Report& report : reports) {
            text += layout_check::Describe(report) + "\n";
        }
        return text;
    }

    engine::GLViewImpl* view = nullptr;
    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
};

TEST_F(LayoutCheckTest, ACleanPanelHasNoReportInEitherLanguageOrSize) {
    const std::vector<layout_check::Report> reports = Check({"Clean"});
    EXPECT_TRUE(reports.empty()) << Listed(reports);
}

// Each planted fault is reported once per screen, naming its items, and
// nothing else is reported.
TEST_F(LayoutCheckTest, EachPlantedFaultIsReportedWithItsItems) {
    struct Planted {
        const char* dialog;
        Fault fault;
        std::vector<std::pair<std::string, std::string>> items; // item, other
    };
    const Planted cases[] = {
        {"Overlap", Fault::Overlap, {{"Title", "Ok"}}},
        {"Overflow", Fault::Overflow, {{"Narrow", ""}}},
        {"Bare", Fault::NoBackground, {{"Caption", ""}, {"Field", ""}}},
    };
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.dialog);
        const std::vector<layout_check::Report> reports = Check({planted.dialog});
        ASSERT_EQ(reports.size(), 2 * planted.items.size()) << Listed(reports);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            // Reports come screen by screen, with the items in the same order each time. For Bare,
            // the four reports run Caption, Field, Caption, Field, and the remainder by 2 picks
            // the item.
            const auto& [item, other] = planted.items[i % planted.items.size()];
            EXPECT_EQ(reports[i].fault, planted.fault) << Listed(reports);
            EXPECT_EQ(reports[i].dialog, planted.dialog);
            EXPECT_EQ(reports[i].item, item) << Listed(reports);
            EXPECT_EQ(reports[i].other, other) << Listed(reports);
        }
    }
}

// The same two dialogs are checked first by themselves, which shows that neither has a fault of
// its own; the reports of the second call therefore come from the pair. The covering item is named
// with its dialog in front.
TEST_F(LayoutCheckTest, AWindowOpenedBesideAnotherMustNotCoverItsCaptions) {
    const std::vector<layout_check::Report> alone = Check({"Left", "Right"});
    EXPECT_TRUE(alone.empty()) << Listed(alone);

    const std::vector<layout_check::Report> reports = Check({"Left"}, {{"Left", "Right"}});
    ASSERT_EQ(reports.size(), 2u) << Listed(reports);
    for (const layout_check::Report& report : reports) {
        EXPECT_EQ(report.fault, Fault::Covered);
        EXPECT_EQ(report.dialog, "Left");
        EXPECT_EQ(report.item, "Caption");
        EXPECT_EQ(report.other, "Right::Back");
    }
}

// A dialog that cannot be opened still gives one report per screen, so a misspelt name cannot pass
// as a clean result.
TEST_F(LayoutCheckTest, AnUnknownDialogIsReportedAsNotChecked) {
    const std::vector<layout_check::Report> reports = Check({"Missing"});
    ASSERT_EQ(reports.size(), 2u) << Listed(reports);
    EXPECT_EQ(reports[0].fault, Fault::NotOpened);
    EXPECT_EQ(reports[0].dialog, "Missing");
}

} // namespace
