#include "classes/common/label_pool.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/common/dialog_services.h"
#include "engine/platform/system_font_locator.h"
#include "engine/text/label.h"
#include "tests/classes/frame_gl_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kIdleKey = 11 * 65536 + 1;
constexpr std::int32_t kBusyKey = 12 * 65536 + 1;

// The dialog system's own pool, trimmed by its update pass at a world time
// the test sets.
class LabelPoolGlTest : public frame_testing::FrameGlTest {
protected:
    void SetUp() override {
        FrameGlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        useView(64, 64);
        engine::SystemFontLocator locator;
        ASSERT_TRUE(locator.locate("DejaVu Sans", font)) << "fonts-dejavu-core is needed";
        DialogInputServices input;
        input.getWorldTimeMs = [this] { return worldTimeMs; };
        dialogs.SetInputServices(input);
    }

    void TearDown() override {
        dialogs.GetLabelPool()->Clear();
        FrameGlTest::TearDown();
    }

    // Labels handed to the pool at the current world time; each is also
    // retained by the test, so that a release by the pool shows in its
    // reference count.
    std::vector<engine::Label*> Pool(std::int32_t key, int count) {
        std::vector<engine::Label*> made;
        LabelPool& pool = *dialogs.GetLabelPool();
        pool.GetFreeList(key);
        for (int i = 0; i < count; ++i) {
            engine::Label* label = engine::Label::createWithTTF("x", font.path, 11.0f);
            label->retain(); // the pool's
            label->retain(); // the test's
            pool.Recycle(key, label);
            made.push_back(label);
        }
        return made;
    }

    static int Released(const std::vector<engine::Label*>& labels) {
        int released = 0;
        for (engine::Label* label : labels) {
            released += label->getReferenceCount() == 2 ? 0 : 1;
        }
        return released;
    }

    static void Drop(std::vector<engine::Label*>& labels) {
        for (engine::Label* label : labels) {
            label->release();
        }
        labels.clear();
    }

    engine::SystemFontLocator::FontFile font;
    DialogSystem dialogs;
    std::int64_t worldTimeMs = 1000;
};

TEST_F(LabelPoolGlTest, IdleListShrinksByTenPerUpdateAndGoesWhileAListInUseStays) {
    std::vector<engine::Label*> idle = Pool(kIdleKey, 25);
    std::vector<engine::Label*> busy = Pool(kBusyKey, 12);
    LabelPool& pool = *dialogs.GetLabelPool();
    ASSERT_EQ(pool.CountFree(kIdleKey), 25u);
    // The autoreleased references of the new labels go first.
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();

    // Exactly 10 s after the last use is not yet idle.
    worldTimeMs = 11000;
    dialogs.GetLabelPool()->GetFreeList(kBusyKey);
    ASSERT_TRUE(dialogs.Update());
    EXPECT_EQ(pool.CountFree(kIdleKey), 25u);

    struct Step {
        std::int64_t timeMs;
        std::size_t left;
        bool listed;
    };
    for (const Step& step : {Step{11001, 15, true}, Step{11041, 5, true}, Step{11081, 0, false}}) {
        worldTimeMs = step.timeMs;
        // The other list is asked for at every step, as a shown text does.
        pool.GetFreeList(kBusyKey);
        ASSERT_TRUE(dialogs.Update());
        EXPECT_EQ(pool.CountFree(kIdleKey), step.left) << step.timeMs;
        EXPECT_EQ(pool.HasList(kIdleKey), step.listed) << step.timeMs;
        EXPECT_EQ(Released(idle), static_cast<int>(25 - step.left)) << step.timeMs;
    }
    EXPECT_EQ(pool.CountFree(kBusyKey), 12u);
    EXPECT_EQ(Released(busy), 0);
    Drop(idle);
    Drop(busy);
}

TEST_F(LabelPoolGlTest, DestroyingTheDialogSystemReleasesEveryPooledLabel) {
    auto owner = std::make_unique<DialogSystem>();
    engine::Label* label = engine::Label::createWithTTF("x", font.path, 11.0f);
    label->retain();
    label->retain();
    owner->GetLabelPool()->Recycle(kIdleKey, label);
    engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(label->getReferenceCount(), 2);
    owner.reset();
    EXPECT_EQ(label->getReferenceCount(), 1);
    label->release();
    // The test's fixture system was replaced as the installed services.
    SetDialogServices(&dialogs);
}

} // namespace
