#pragma once

#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "engine/network/host_pinning.h"
#include "tests/support/http_test_server.h"
#include "tests/support/memory_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// A test against a fresh nginx: the asset host is pinned to 127.0.0.1 and the
// server's CA is trusted. Work done on other threads arrives through the
// scheduler, which the test pumps in frames of a fake 0.1 s.
class NetworkTest : public TempDirTest {
protected:
    static constexpr auto kWaitLimit = std::chrono::seconds(30);
    static constexpr float kFrameSeconds = 0.1f;
    // Real time between two pumped frames, so that the pump does not spin.
    static constexpr auto kFramePause = std::chrono::milliseconds(2);

    void SetUp() override {
        ASSERT_TRUE(server.start());
        settings.setString("Network:AssetsIP", "127.0.0.1");
        engine::network::setTrustedCaFileForTesting(server.caFile());
    }
    void TearDown() override { engine::network::setTrustedCaFileForTesting(""); }

    static void pumpFrame() { engine::Director::getInstance()->getScheduler()->update(kFrameSeconds); }

    // Pumps frames until done() holds; false when the limit passed first.
    static bool pumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit = kWaitLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pumpFrame();
            std::this_thread::sleep_for(kFramePause);
        }
        return true;
    }

    MemorySettings settings;
    HttpTestServer server;
};

} // namespace testing_support
