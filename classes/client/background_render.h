#pragma once

#include "classes/common/sprite_shader.h"

#include <map>
#include <memory>
#include <string>

// The loading screen: a background picture covering the window and an
// animated spinner, both from the sprite sheet "begin", drawn by the main
// scene while the game starts and while a world changes. While it is on the
// frame rate drops to 15 frames a second. Main thread only.
class BackgroundRender {
public:
    static constexpr const char* kSheetTexture = "textures/atlas/begin";
    static constexpr const char* kSheetPlist = "textures/atlas/begin.plist";
    static constexpr const char* kBackgroundFrame = "begin/background";
    static constexpr int kSpinnerFrameCount = 24;
    static constexpr std::int32_t kSpinnerPeriodMs = 100;
    static constexpr float kLoadingFps = 15.0f;
    // The layout's reference sizes: the spinner is placed on an 800 x 600
    // design, the picture drawn for 1920 x 1080.
    static constexpr float kDesignWidth = 800.0f;
    static constexpr float kDesignHeight = 600.0f;
    static constexpr float kPictureWidth = 1920.0f;
    static constexpr float kPictureHeight = 1080.0f;
    // The spinner: a square of 60 design units, 20 from the right and bottom.
    static constexpr float kSpinnerInset = 80.0f;
    static constexpr float kSpinnerSide = 60.0f;

    // Made, and started, on the first call.
    static BackgroundRender* getInstance();
    // Null when none has been made.
    static BackgroundRender* getInstanceIfExists();
    // Stops and deletes the background (the main scene's exit).
    static void destroyInstance();

    // Loads the sheet, places the picture and the spinner, switches on.
    void Start();
    // Drops the pictures, the spinner and the sheet; switches off.
    void Stop();
    // A background picture of a sheet frame at a top-left pixel rectangle.
    void AddSprite(const std::string& name, float x, float y, float width, float height);

    // On: unless on already, keeps the frame interval and sets 1/15 s.
    void SwitchOn();
    // Off: when on, puts the kept frame interval back.
    void SwitchOff();
    bool IsActive() const { return active_; }

    // The pictures, then the spinner while on.
    void Draw();

    const std::map<std::string, std::unique_ptr<SpriteShader>>& GetSprites() const { return sprites_; }
    SpriteShader& GetSpinner() { return spinner_; }

    BackgroundRender(const BackgroundRender&) = delete;
    BackgroundRender& operator=(const BackgroundRender&) = delete;

private:
    BackgroundRender();
    ~BackgroundRender();

    void LoadSheet();
    void UnloadSheet();

    float width_ = 0.0f;
    float height_ = 0.0f;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float scale_ = 1.0f;
    float savedInterval_ = 0.0f;
    bool active_ = false;
    bool sheetLoaded_ = false;
    std::map<std::string, std::unique_ptr<SpriteShader>> sprites_;
    SpriteShader spinner_;
};
