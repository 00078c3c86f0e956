/*
 * Covers tracer detection and the beep hook. Detection is tried first on sample status texts,
 * which need no debugger, and then on the running test process itself.
 */
#include "os/beep.h"
#include "os/debugger.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct StatusCase {
    // Becomes the suffix of the generated test name, so it must be unique within the list and free
    // of spaces and punctuation.
    const char* name;
    const char* status;
    bool traced;
};

class TracerStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TracerStatusTest, ReadsTheTracerLine) {
    EXPECT_EQ(os::statusShowsTracer(GetParam().status), GetParam().traced);
}

INSTANTIATE_TEST_SUITE_P(
    Status, TracerStatusTest,
    ::testing::Values(StatusCase{"NoTracer", "Name:\ttarnhold\nTracerPid:\t0\nUid:\t1000\n", false},
                      StatusCase{"Traced", "Name:\ttarnhold\nTracerPid:\t4242\nUid:\t1000\n", true},
                      StatusCase{"NoLine", "Name:\ttarnhold\nUid:\t1000\n", false}, StatusCase{"EmptyText", "", false},
                      // A field whose name only starts the same is not the tracer.
                      StatusCase{"OtherField", "TracerPidX:\t12\n", false},
                      StatusCase{"GarbageValue", "TracerPid:\tnone\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DebuggerTest, ThisTestRunsUntracedUnlessADebuggerIsAttached) {
    // Under ctest nobody traces the test program.
    EXPECT_FALSE(os::isDebuggerAttached());
}

TEST(BeepTest, GoesThroughTheReplaceableSeam) {
    std::vector<std::pair<int, int>> beeps;
    os::BeepHandler previous = os::setBeepHandler([&](int hz, int ms) { beeps.emplace_back(hz, ms); });
    os::beep(523, 200);
    // The recording handler refers to the local vector, so the previous one goes back before that
    // vector dies, and before an ASSERT can leave the test early.
    os::setBeepHandler(previous);
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0], std::make_pair(523, 200));
}

} // namespace
