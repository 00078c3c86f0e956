#pragma once

#include "classes/client/dialogsystem/dialog_system.h"
#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes the layout into `temp`'s "ui/" folder, makes `temp` the only
// search path, sizes the window `windowWidth` x 600 and opens the layout as
// dialog `name` with root id `id`.
inline void OpenLayoutDialog(DialogSystem& dialogs, const testing_support::TempDir& temp, const std::string& name,
                             std::int32_t id, const std::string& layout, float windowWidth = 800.0f) {
    temp.write("ui/" + name + ".xml", layout);
    engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/"});
    dialogs.SetDialogsRootDir("ui/");
    dialogs.SetWindowSize(windowWidth, 600.0f);
    const std::string table = "<DialogsInfo><" + name + " Id=\"" + std::to_string(id) + "\"><NameFileDialog Value=\"" +
                              name + ".xml\"/></" + name + "></DialogsInfo>";
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(table.c_str()), tinyxml2::XML_SUCCESS);
    dialogs.LoadDialogsInfo(document.RootElement(), 0);
    ASSERT_TRUE(dialogs.OpenDialog(name.c_str()));
}

// A dialog system whose window is `width` x 600 pixels, with one dialog
// opened from layout text kept in a temporary folder. Items whose worker is
// "Test_Parent" record the ChildNotify codes (param1, the reporter's id)
// and the hooks an item installs with RecordHook.
class LayoutDialogTest : public testing::Test {
protected:
    using Notice = std::pair<std::intptr_t, std::intptr_t>;

    void TearDown() override {
        dialogs.CloseAllDialogs();
        if (searchPathsSaved) {
            engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        }
        Notices().clear();
    }

    // Opens the layout as dialog `name` with root id `id`.
    void Open(const std::string& name, std::int32_t id, const std::string& layout, float windowWidth = 800.0f) {
        SaveSearchPaths();
        dialogs.AddWorkFunction("Test_Parent", &RecordingParent);
        OpenLayoutDialog(dialogs, temp, name, id, layout, windowWidth);
        Notices().clear();
    }

    // Reads an interface configuration whose one rectangle file holds the
    // given Rect elements. Before Open.
    void UseRectangles(const std::string& rects) {
        SaveSearchPaths();
        temp.write("ui/ui.xml",
                   R"(<Dialogs RootDir="ui/"/><RectangleFiles><Resource Name="rects.xml"/></RectangleFiles>)");
        temp.write("ui/rects.xml", "<Rectangles>" + rects + "</Rectangles>");
        engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/"});
        ASSERT_TRUE(dialogs.LoadConfig(temp.path() + "/ui/ui.xml"));
    }

    DialogItem& Item(const std::string& path) {
        DialogItem* item = dialogs.FindItemByPath(path);
        EXPECT_NE(item, nullptr) << path;
        static DialogItem missing;
        return item != nullptr ? *item : missing;
    }

    // The cursor in interface units (window pixels at scale 1).
    void MouseTo(std::int32_t x, std::int32_t y) { dialogs.OnMouseMove(x, y); }
    void LeftButton(bool pressed) { dialogs.OnMouseButton(0, pressed); }

    void SaveSearchPaths() {
        if (!searchPathsSaved) {
            savedSearchPaths = engine::FileUtils::getInstance()->getGivenSearchPaths();
            searchPathsSaved = true;
        }
    }

    static std::vector<Notice>& Notices() {
        static std::vector<Notice> notices;
        return notices;
    }

    static std::int32_t RecordingParent(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                        std::intptr_t param2) {
        if (message == DialogMessage::ChildNotify) {
            Notices().emplace_back(param1, param2);
            return kWorkHandled;
        }
        return DialogItem::DefaultWorker(item, message, param1, param2);
    }

    DialogSystem dialogs;
    testing_support::TempDir temp;
    std::vector<std::string> savedSearchPaths;
    bool searchPathsSaved = false;
};
