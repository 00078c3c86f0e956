/*
 * Checks how the list of sprite sheets is read and how the start of the game waits for their
 * textures. LoadList keeps the entries whose texture exists, LoadAsync begins the loading, and
 * afterAsyncLoad takes the end of one load; the last of these calls the handler. The handler has
 * to be set before LoadAsync, which calls it at once when there is nothing to load. The manager is
 * one shared instance, so each test destroys it and restores the search paths.
 */
#include "classes/common/sprite_sheet_manager.h"

#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A game folder with three sheet textures; the list file is each case's.
class SheetListTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        for (const char* texture : {"atlas/ui.png", "atlas/icons.dds", "atlas/fx.png"}) {
            // Only the presence of these files counts here, so any content will do.
            temp.write(texture, "not decoded here");
        }
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({temp.path() + "/"});
        manager = SpriteSheetManager::getInstance();
    }

    void TearDown() override {
        SpriteSheetManager::destroyInstance();
        files->setSearchPaths(savedPaths);
    }

    bool load(const std::string& listText) {
        temp.write("list.xml", listText);
        return manager->LoadList("list.xml");
    }

    std::vector<std::string> plists() const {
        std::vector<std::string> names;
        for (const SpriteSheetManager::Sheet& sheet : manager->GetSheets()) {
            names.push_back(sheet.plist);
        }
        return names;
    }

    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
    SpriteSheetManager* manager = nullptr;
};

TEST_F(SheetListTest, ListsSheetsWithATextureInDocumentOrder) {
    // The texture may be a .dds, as for "icons", or a .png, as for "ui". An entry without a
    // texture file or without a File attribute is left out.
    ASSERT_TRUE(load(R"(<SpriteSheets enable="1" Root="atlas/">
        <Sheet File="icons"/>
        <Other File="missing"/>
        <Sheet/>
        <Sheet File="ui"/>
    </SpriteSheets>)"));
    EXPECT_TRUE(manager->IsEnabled());
    // The name is Root, File and ".plist" joined. No such file exists in the folder, so listing a
    // sheet does not depend on its plist.
    EXPECT_EQ(plists(), (std::vector<std::string>{"atlas/icons.plist", "atlas/ui.plist"}));
    const SpriteSheetManager::Sheet& first = manager->GetSheets().front();
    EXPECT_EQ(first.texturePath, temp.file("atlas/icons.dds"));
    EXPECT_FALSE(first.loaded);
}

struct ListCase {
    const char* name;
    const char* text; // null: no list file at all
    bool loads;
    bool enabled;
    std::size_t sheets;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one from the fixture.
class SheetListCaseTest : public SheetListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SheetListCaseTest, ReadsTheSwitchAndTheSheets) {
    const ListCase& c = GetParam();
    const bool loaded = c.text != nullptr ? load(c.text) : manager->LoadList("absent.xml");
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(manager->IsEnabled(), c.enabled);
    EXPECT_EQ(manager->GetSheets().size(), c.sheets);
}

// A list that cannot be read leaves the manager enabled but without sheets. In a list that is
// read, a switch that is absent, 0 or not a number disables it, and the sheets are then not listed
// even though "ui" has a texture. Another number such as 2 enables it.
INSTANTIATE_TEST_SUITE_P(
    Lists, SheetListCaseTest,
    ::testing::Values(
        ListCase{"NoFile", nullptr, false, true, 0},
        ListCase{"Malformed", "<SpriteSheets enable=\"1\"><Sheet File=\"ui\"", false, true, 0},
        ListCase{"OtherRoot", "<Sheets enable=\"1\"/>", false, true, 0},
        ListCase{"Disabled", "<SpriteSheets enable=\"0\" Root=\"atlas/\"><S File=\"ui\"/></SpriteSheets>", true, false,
                 0},
        ListCase{"NoSwitch", "<SpriteSheets Root=\"atlas/\"><S File=\"ui\"/></SpriteSheets>", true, false, 0},
        ListCase{"SwitchNotANumber", "<SpriteSheets enable=\"yes\" Root=\"atlas/\"><S File=\"ui\"/></SpriteSheets>",
                 true, false, 0},
        ListCase{"EmptyName", "<SpriteSheets enable=\"1\"><S File=\"\"/></SpriteSheets>", true, true, 0},
        ListCase{"NoRootPrefix", "<SpriteSheets enable=\"2\"><S File=\"atlas/fx\"/></SpriteSheets>", true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SheetListTest, WithNothingToWaitForTheStartContinuesAtOnce) {
    int continued = 0;
    manager->SetAllLoadedHandler([&] { ++continued; });
    ASSERT_TRUE(load("<SpriteSheets enable=\"0\"/>"));
    manager->LoadAsync();
    // The count is checked right after the call, so the handler must have run inside LoadAsync.
    EXPECT_EQ(continued, 1);

    // The second case is an enabled list whose only entry has no texture. It needs a new manager,
    // and with it the handler has to be set again.
    SpriteSheetManager::destroyInstance();
    manager = SpriteSheetManager::getInstance();
    manager->SetAllLoadedHandler([&] { ++continued; });
    ASSERT_TRUE(load("<SpriteSheets enable=\"1\"><S File=\"nothing\"/></SpriteSheets>"));
    manager->LoadAsync();
    EXPECT_EQ(continued, 2);
}

TEST_F(SheetListTest, TheLastOfTwoCompletionsContinuesWhicheverComesFirst) {
    int continued = 0;
    manager->SetAllLoadedHandler([&] { ++continued; });
    ASSERT_TRUE(load("<SpriteSheets enable=\"1\" Root=\"atlas/\"><S File=\"ui\"/><S File=\"fx\"/></SpriteSheets>"));
    // The completions are fed in by hand, without LoadAsync, so the test decides their order. They
    // identify a sheet by its address, which stays valid because a std::list does not move its
    // elements.
    std::list<SpriteSheetManager::Sheet>& sheets = manager->GetSheets();
    // The sheet at the end of the list finishes first. The handler must wait for the other one, so
    // it depends on what is still loading and not on the position in the list.
    manager->afterAsyncLoad(&sheets.back(), true);
    EXPECT_EQ(continued, 0);
    manager->afterAsyncLoad(&sheets.front(), true);
    EXPECT_EQ(continued, 1);
}

} // namespace
