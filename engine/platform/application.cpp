#include "engine/platform/application.h"

#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "os/clock.h"
#include "os/locale.h"
#include "os/shell.h"
#include "os/sleep.h"

#include <cctype>
#include <cstring>

#ifndef TARNHOLD_FILE_VERSION
#define TARNHOLD_FILE_VERSION ""
#endif

namespace engine {

namespace {

Application* applicationInstance = nullptr;

// Below this interval (1/999 s) frames are not paced at all.
constexpr float kShortestPacedInterval = 0.001001001f;
// A frame later than this many intervals starts a new rhythm.
constexpr float kLateFrameIntervals = 1.5f;

class SystemFrameClock final : public FrameClock {
public:
    std::int64_t now() override { return os::performanceCounter(); }
    void sleepUntil(std::int64_t deadline) override { os::sleepUntil(deadline); }
};

FrameClock& systemFrameClock() {
    static SystemFrameClock clock;
    return clock;
}

struct LanguageEntry {
    const char* code;
    LanguageType language;
};

constexpr LanguageEntry kLanguages[] = {
    {"ar", LanguageType::ARABIC},     {"bg", LanguageType::BULGARIAN}, {"zh", LanguageType::CHINESE},
    {"de", LanguageType::GERMAN},     {"es", LanguageType::SPANISH},   {"fr", LanguageType::FRENCH},
    {"hu", LanguageType::HUNGARIAN},  {"it", LanguageType::ITALIAN},   {"ja", LanguageType::JAPANESE},
    {"ko", LanguageType::KOREAN},     {"nl", LanguageType::DUTCH},     {"no", LanguageType::NORWEGIAN},
    {"nb", LanguageType::NORWEGIAN},  {"nn", LanguageType::NORWEGIAN}, {"pl", LanguageType::POLISH},
    {"pt", LanguageType::PORTUGUESE}, {"ro", LanguageType::ROMANIAN},  {"ru", LanguageType::RUSSIAN},
    {"tr", LanguageType::TURKISH},    {"uk", LanguageType::UKRAINIAN}, {"be", LanguageType::BELARUSIAN},
};

bool startsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t length = std::strlen(prefix);
    if (text.size() < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Only web pages go to the desktop: a file, a program or another scheme
// would let whoever supplies the address choose what the desktop runs.
bool isWebAddress(const std::string& url) {
    std::size_t schemeLength = 0;
    if (startsWithNoCase(url, "http://")) {
        schemeLength = std::strlen("http://");
    } else if (startsWithNoCase(url, "https://")) {
        schemeLength = std::strlen("https://");
    } else {
        return false;
    }
    if (url.size() == schemeLength) {
        return false;
    }
    for (char c : url) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

} // namespace

Application::Application() : Application(systemFrameClock()) {}

Application::Application(FrameClock& clock) : clock_(clock) {
    applicationInstance = this;
}

Application::~Application() {
    if (applicationInstance == this) {
        applicationInstance = nullptr;
    }
}

Application* Application::getInstance() {
    return applicationInstance;
}

// The loop sleeps to absolute deadlines on the monotonic clock, which needs
// no timer resolution to be set up or given back.
int Application::run() {
    // The director is built here, on the main thread, before the launch hook
    // can start anything that logs or posts from another thread.
    Director::getInstance();
    lastFrame_ = clock_.now();
    setupGLContextAttributes();
    if (!onLaunchFinished()) {
        return 1;
    }
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view == nullptr) {
        log("Application: the launch gave the director no GL view");
        return 1;
    }
    view->retain();
    while (!view->windowShouldClose()) {
        runPass(view);
    }
    // The window was closed from outside the director: one last main loop
    // purges the director while GL is still there.
    if (view->isOpenGLReady()) {
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }
    view->release();
    return 0;
}

void Application::runPass(GLView* view) {
    std::int64_t now = clock_.now();
    std::int64_t elapsed = now - lastFrame_;
    std::int64_t interval = animationInterval_;
    if (elapsed < interval) {
        clock_.sleepUntil(lastFrame_ + interval);
        return;
    }
    if (static_cast<float>(elapsed) < kLateFrameIntervals * static_cast<float>(interval)) {
        lastFrame_ += interval;
    } else {
        lastFrame_ = now;
    }
    Director::getInstance()->mainLoop();
    while (animationInterval_ == 0 && !view->windowShouldClose()) {
        Director::getInstance()->mainLoop();
    }
}

void Application::setAnimationInterval(float seconds) {
    if (seconds < kShortestPacedInterval) {
        animationInterval_ = 0;
        return;
    }
    animationInterval_ = static_cast<std::int64_t>(static_cast<float>(os::kPerformanceFrequency) * seconds);
}

LanguageType Application::getCurrentLanguage() {
    std::string code = os::userLanguageCode();
    for (const LanguageEntry& entry : kLanguages) {
        if (code == entry.code) {
            return entry.language;
        }
    }
    return LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode() {
    std::string code = os::userLanguageCode();
    languageCode_[0] = code.size() > 0 ? code[0] : 'e';
    languageCode_[1] = code.size() > 1 ? code[1] : 'n';
    languageCode_[2] = '\0';
    return languageCode_;
}

std::string Application::getVersion() {
    return TARNHOLD_FILE_VERSION;
}

bool Application::openURL(const std::string& url) {
    if (!isWebAddress(url)) {
        log("Application: refused to open \"%s\": only http and https addresses are opened", url.c_str());
        return false;
    }
    return os::openWithDesktop(url);
}

} // namespace engine
