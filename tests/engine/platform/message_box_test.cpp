/*
 * Replaces the desktop side of engine::showMessageBox with a handler that records each request and
 * answers with the outcome the test has chosen, so that no real box opens.
 */
#include "engine/platform/message_box.h"

#include "os/message_box.h"

#include <gtest/gtest.h>

namespace {

class ShowMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler is global and captures this, so TearDown must replace it before the fixture
        // dies.
        os::setMessageBoxHandler([this](const os::MessageBoxRequest& request) {
            requests.push_back(request);
            return outcome;
        });
    }
    void TearDown() override { os::setMessageBoxHandler(nullptr); }

    std::vector<os::MessageBoxRequest> requests;
    os::MessageBoxOutcome outcome = os::MessageBoxOutcome::Shown;
};

TEST_F(ShowMessageBoxTest, HandsTheTextsToTheDesktopWithoutAnOwnerBeforeAnyView) {
    testing::internal::CaptureStderr();
    engine::showMessageBox("\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 100%", "Tarnhold");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message, "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 100%");
    EXPECT_EQ(requests[0].title, "Tarnhold");
    EXPECT_EQ(requests[0].ownerWindow, 0u);
}

TEST_F(ShowMessageBoxTest, BoxThatCannotBeShownGoesToTheLog) {
    outcome = os::MessageBoxOutcome::NotShown;
    testing::internal::CaptureStderr();
    engine::showMessageBox("Disk %s full", nullptr);
    // A null title is logged as empty quotes, and %s comes out as written because the message is
    // never used as a format.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Message box \"\": Disk %s full\n");
    EXPECT_EQ(requests.size(), 1u);
}

} // namespace
