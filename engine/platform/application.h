#pragma once

#include "engine/platform/application_protocol.h"

#include <cstdint>
#include <string>

namespace engine {

class GLView;

// The run loop's time: a monotonic clock in nanoseconds and a wait until an
// absolute deadline on it. Tests drive the loop with a clock of their own.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual std::int64_t now() = 0;
    virtual void sleepUntil(std::int64_t deadline) = 0;
};

// The engine's application object: exactly one exists, built by the program's
// entry, and its run loop is the program's main loop from start to exit. The
// loop paces the frames to the director's animation interval and hands each
// due frame to the director; window events are polled inside the frame.
class Application : public ApplicationProtocol {
public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application, null when none exists.
    static Application* getInstance();

    // Runs the program: 1 when the launch hook refuses to start, else 0 once
    // the window has closed.
    int run();

    // Below 1/999 second the frames run back to back.
    void setAnimationInterval(float seconds) override;
    void setupGLContextAttributes() override {}
    LanguageType getCurrentLanguage() override;
    const char* getCurrentLanguageCode() override;
    Platform getTargetPlatform() override { return Platform::DESKTOP; }
    // The program's version, "major.minor.patch.tweak".
    std::string getVersion() override;
    // Only http:// and https:// addresses are handed to the desktop.
    bool openURL(const std::string& url) override;

    // The time per frame in clock ticks (nanoseconds); 0 runs back to back.
    std::int64_t getAnimationIntervalTicks() const { return animationInterval_; }

protected:
    explicit Application(FrameClock& clock);

private:
    // One pass of the loop: waits when the next frame is not due, else
    // advances the deadline and runs the frame (all frames, when unpaced).
    void runPass(GLView* view);

    FrameClock& clock_;
    std::int64_t animationInterval_ = 0;
    std::int64_t lastFrame_ = 0;
    char languageCode_[3] = {};
};

} // namespace engine
