#pragma once

// The item and parameter windows drawn in a window: the inventory tests'
// client in a desktop view, without the game screen, with the sample
// interface's sprite sheets and the client's visible system.

#include "classes/common/sprite_sheet_manager.h"
#include "engine/platform/gl_view_impl.h"
#include "tests/classes/client/dialogsystem/workfunctions/game/window_picture.h"
#include "tests/classes/client/dialogsystem/workfunctions/inventory/inventory_fixture.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"

#include <gtest/gtest.h>

namespace inventory_testing {

class InventoryWindowGlTest : public InventoryTest {
public:
    explicit InventoryWindowGlTest(const char* viewTitle) : viewTitle_(viewTitle) {}

    // A test that goes on after this must check IsSkipped() as well as
    // HasFatalFailure(): without a display this skips.
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, viewTitle_));
        InventoryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The game screen's world view would paint over the windows.
        dialogs().CloseDialog("Game");
        dialogs().RemoveDeletedItems();
        ASSERT_TRUE(window_picture::LoadSpriteSheets());
        client->InitVisibleSystem();
    }
    void TearDown() override {
        InventoryTest::TearDown();
        SpriteSheetManager::destroyInstance();
        testing_support::CloseDesktopView(view);
    }

    engine::GLViewImpl* view = nullptr;

private:
    const char* viewTitle_;
};

} // namespace inventory_testing
