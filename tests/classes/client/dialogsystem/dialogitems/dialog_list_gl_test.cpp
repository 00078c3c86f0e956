/*
 * Builds a small dialog by hand, a root, a list and one prototype button with a real font, and
 * lets the list measure the texts it is given. The height AddElement returns is compared with that
 * of a label laid out separately from the same font file and size, so the test needs a working GL
 * frame and the font.
 */
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "engine/text/label.h"
#include "tests/classes/client/dialogsystem/dialogitems/dialog_items_gl_support.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using dialog_items_gl_testing::kTextSize;
using dialog_items_gl_testing::kViewSide;

constexpr std::int32_t kInnerBorderH = 6;

// A list of 200 x 100 whose prototype row is DejaVu Sans at size 20 with
// an inner border of 6, on an interface at scale 1.
class DialogListGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before GL or fonts are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(kViewSide, kViewSide);
        dialogs = std::make_unique<FontDialogs>();
        ASSERT_TRUE(dialogs->UseDejaVuSans()) << "fonts-dejavu-core is needed";
        dialogs->SetWindowSize(800.0f, 600.0f);
        auto* root = new DialogItem(dialogs.get());
        root->Id = 1000;
        root->Flags |= DialogItemFlag::HasChildren;
        dialogs->RegisterItem(root, 0, 0, false);
        list = new DialogList(dialogs.get());
        list->Id = 1001;
        list->ParentId = root->Id;
        list->W = 200;
        list->H = 100;
        list->Flags |= DialogItemFlag::HasChildren;
        dialogs->RegisterItem(list, 0, 0, false);
        auto* prototype = new DialogButton(dialogs.get());
        prototype->Id = 1002;
        prototype->ParentId = list->Id;
        prototype->SetName("Prototype");
        prototype->W = 200;
        prototype->Font = 0;
        prototype->Size = kTextSize;
        prototype->InnerBorderH = kInnerBorderH;
        dialogs->RegisterItem(prototype, 0, 0, true);
        // Create goes out last, when the prototype is already registered as the list's child.
        dialogs->CallWorker(list->Id, DialogMessage::Create, 0, 0);
    }

    void TearDown() override {
        // The items go before the frame they were built on; list must not be used after this.
        dialogs.reset();
        FrameGlTest::TearDown();
    }

    std::unique_ptr<FontDialogs> dialogs;
    DialogList* list = nullptr;
};

TEST_F(DialogListGlTest, RowsAreAsTallAsTheirTextMeasuredByThePrototypeAndTheFullLayoutStaysOn) {
    engine::Label* reference =
        engine::Label::createWithTTF("Pilot's hangar", dialogs->fonts.front().fontFile, static_cast<float>(kTextSize));
    ASSERT_NE(reference, nullptr);
    // The label's height is cut to whole units before the border is added once: 24.7 would give 24
    // + 6 = 30.
    const auto expected = static_cast<std::int32_t>(reference->getContentSize().height) + kInnerBorderH;
    ASSERT_GT(expected, kInnerBorderH);

    EXPECT_EQ(list->AddElement("Pilot's hangar", 1, true), expected);
    // The text holds a backslash and an n, not a newline character; the list itself has to turn
    // the pair into a line break.
    EXPECT_GT(list->AddElement("two\\nlines", 2, true), expected) << "a second line adds its height";
    EXPECT_EQ(list->GetRows()[0].button->H, expected);
    EXPECT_TRUE(engine::s_labelFullLayout);
}

} // namespace
