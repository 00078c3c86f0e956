#pragma once

// The options dialog on the sample layout with the real client in a window
// (the gamma and the vertical sync act on GL at once), its settings store
// in a temporary writable folder, on a primary screen of the test's size.
// Controls are clicked as the player would click them.

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/workfunctions/options/menu_options.h"
#include "classes/platforms/platform.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "engine/platform/user_default.h"
#include "tests/classes/client/client_conversation_support.h"
#include "tests/classes/client/sample_layout_client.h"
#include "tests/support/desktop_view.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace options_testing {

inline constexpr std::int32_t kScreenWidth = 1920;
inline constexpr std::int32_t kScreenHeight = 1200;

class OptionsMenuTest : public ::testing::Test {
public:
    void SetUp() override {
        TARNHOLD_REQUIRE_DISPLAY();
        ASSERT_TRUE(testing_support::OpenDesktopView(view, "options test"));
        engine::UserDefault::destroyInstance();
        engine::FileUtils::destroyInstance();
        files = engine::FileUtils::getInstance();
        files->setWritablePath(temp.path() + "/");
        files->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
        SetPrimaryScreenSizeSource([](std::int32_t& width, std::int32_t& height) {
            width = kScreenWidth;
            height = kScreenHeight;
            return true;
        });
        StartClient();
    }
    void TearDown() override {
        if (view == nullptr) {
            return; // skipped without a display
        }
        StopClient();
        SetPrimaryScreenSizeSource(nullptr);
        engine::UserDefault::destroyInstance();
        engine::FileUtils::destroyInstance();
        testing_support::CloseDesktopView(view);
    }

    // A client as the program makes it: its options read from the store.
    void StartClient() {
        ASSERT_NO_FATAL_FAILURE(client_testing::SampleLayoutClient::MakeClient(client));
        // The paths are set after the client is made, which resets them, and
        // not put back: the fixture made these file utilities afresh.
        engine::FileUtils::getInstance()->setSearchPaths({TARNHOLD_DATA_DIR "/game/"});
        ASSERT_TRUE(client_testing::LoadLayoutsOnWorker(*client));
    }
    void StopClient() {
        if (client != nullptr) {
            client->dialogSystem->CloseAllDialogs();
            client->dialogSystem->RemoveDeletedItems();
        }
        layout.Finish(client);
    }
    bool Open() { return client->dialogSystem->OpenDialog("Options"); }

    ClientOptions& options() { return client->GetOptions(); }
    DialogItem* Control(const std::string& name) {
        DialogItem* panel = client->dialogSystem->FindItemByPath("Options::Panel");
        return panel != nullptr ? panel->FindChild(name) : nullptr;
    }
    void Click(const std::string& name) {
        DialogItem* control = Control(name);
        ASSERT_NE(control, nullptr) << name;
        ASSERT_NE(control->AsButton(), nullptr) << name;
        control->AsButton()->Click(false);
    }
    void Slide(const std::string& name, float position) {
        auto* slider = dynamic_cast<DialogSlider*>(Control(name));
        ASSERT_NE(slider, nullptr) << name;
        slider->SetPosition(position);
    }
    std::string TextOf(const std::string& name) {
        DialogItem* control = Control(name);
        return control != nullptr && control->AsText() != nullptr ? control->AsText()->GetText() : "";
    }
    bool Checked(const std::string& name) {
        DialogItem* control = Control(name);
        return control != nullptr && control->AsButton() != nullptr && control->AsButton()->IsChecked();
    }
    bool Shown(const std::string& name) {
        DialogItem* control = Control(name);
        return control != nullptr && control->HasFlag(DialogItemFlag::Visible);
    }
    // Hides the restart notice again, so that the next step shows whether
    // it raises it.
    void HideNotice() { SetItemVisible(Control("NeedRestart"), false); }

    testing_support::TempDir temp;
    engine::FileUtils* files = nullptr;
    client_testing::SampleLayoutClient layout;
    Client* client = nullptr;
    engine::GLViewImpl* view = nullptr;
};

} // namespace options_testing
