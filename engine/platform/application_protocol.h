#pragma once

#include <string>

namespace engine {

// The engine's language numbers.
enum class LanguageType : int {
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
    TURKISH = 15,
    UKRAINIAN = 16,
    ROMANIAN = 17,
    BULGARIAN = 18,
    BELARUSIAN = 19,
};

// The platform number the application reports; the desktop build is 0.
enum class Platform : int {
    DESKTOP = 0,
};

// What the engine asks of the program's application object. The game's
// application derives from engine::Application, which implements the
// platform questions and the run loop; the game supplies the launch,
// background and foreground hooks.
class ApplicationProtocol {
public:
    // Dismantles the autorelease-pool stack: the application outlives every
    // engine object, so this is the end of the program's pools.
    virtual ~ApplicationProtocol();

    // Creates the GL view and hands it to the director unless it has one,
    // builds the first scene and starts it; false when the program cannot start.
    virtual bool onLaunchFinished() = 0;
    // The window was minimised or lost focus; the game pauses its sound.
    virtual void onEnterBackground() = 0;
    // The window came back; the game resumes its sound.
    virtual void onEnterForeground() = 0;
    // Time per frame; the director calls it whenever its interval changes.
    virtual void setAnimationInterval(float seconds) = 0;
    // Runs first, before anything touches GL: sets the window's GL context
    // attributes and may start process-wide services.
    virtual void setupGLContextAttributes() = 0;
    virtual LanguageType getCurrentLanguage() = 0;
    // The two-letter code, valid until the next call.
    virtual const char* getCurrentLanguageCode() = 0;
    virtual Platform getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openURL(const std::string& url) = 0;
};

} // namespace engine
