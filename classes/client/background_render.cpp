/*
 * Keeps one lazily made loading screen behind a file-level pointer. The constructor measures the
 * view and derives the layout scales, then Start loads the sprite sheet, names the picture and
 * spinner frames from it and slows the frame rate. Stop undoes all of this. Draw paints the stored
 * pictures first and the spinner over them.
 */
#include "classes/client/background_render.h"

#include "classes/common/file_helper.h"
#include "classes/common/string_helper.h"
#include "engine/core/value.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/sprite_frame_cache.h"

#include <algorithm>

namespace {

BackgroundRender* backgroundInstance = nullptr;

void setFrameInterval(float seconds) {
    engine::Director* director = engine::Director::getInstance();
    director->setAnimationInterval(seconds);
    director->startAnimation();
}

} // namespace

BackgroundRender* BackgroundRender::getInstance() {
    if (backgroundInstance == nullptr) {
        backgroundInstance = new BackgroundRender();
        backgroundInstance->Start();
    }
    return backgroundInstance;
}

BackgroundRender* BackgroundRender::getInstanceIfExists() {
    return backgroundInstance;
}

void BackgroundRender::destroyInstance() {
    // The destructor does nothing of its own, so Stop has to run first: without it the lowered
    // frame rate and the sheet's frames would outlive the object.
    if (backgroundInstance != nullptr) {
        backgroundInstance->Stop();
    }
    delete backgroundInstance;
    backgroundInstance = nullptr;
}

BackgroundRender::BackgroundRender() {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    // Without a view the sizes stay 0, which makes the scales 0 too and leaves the picture and
    // spinner with empty rectangles.
    if (view != nullptr) {
        engine::Size visible = view->getVisibleSize();
        width_ = visible.width;
        height_ = visible.height;
    }
    scaleX_ = width_ / kDesignWidth;
    scaleY_ = height_ / kDesignHeight;
    scale_ = std::min(scaleX_, scaleY_);
}

BackgroundRender::~BackgroundRender() = default;

void BackgroundRender::Start() {
    LoadSheet();
    // The larger ratio makes the picture cover the window, and the overhang is split between left
    // and right. At 1024 x 768 the ratios are 0.533 and 0.711, so the picture is 1365 wide and
    // starts at x = -171.
    const float s = std::max(width_ / kPictureWidth, height_ / kPictureHeight);
    AddSprite(kBackgroundFrame, -(kPictureWidth * s - width_) / 2.0f, 0.0f, kPictureWidth * s, kPictureHeight * s);
    std::string names;
    for (int i = 0; i < kSpinnerFrameCount; ++i) {
        StringAppendFormat(names, "begin/progress_%d;", i);
    }
    spinner_.Load(names);
    const float f = scale_;
    // The smaller scale keeps the spinner square. At 1600 x 900 it is 1.5: the corner lies at
    // (1480, 780) and the side is 90, leaving 30 pixels to the right and below.
    spinner_.SetRect(width_ - kSpinnerInset * f, height_ - kSpinnerInset * f, kSpinnerSide * f, kSpinnerSide * f, true);
    spinner_.SetPeriod(kSpinnerPeriodMs);
    SwitchOn();
}

void BackgroundRender::Stop() {
    sprites_.clear();
    spinner_.Clear();
    UnloadSheet();
    SwitchOff();
}

void BackgroundRender::AddSprite(const std::string& name, float x, float y, float width, float height) {
    auto shader = std::make_unique<SpriteShader>();
    shader->Load(name);
    shader->SetRect(x, y, width, height, true);
    sprites_[name] = std::move(shader);
}

void BackgroundRender::SwitchOn() {
    // A second call would otherwise save the loading interval as the one to restore.
    if (active_) {
        return;
    }
    savedInterval_ = engine::Director::getInstance()->getAnimationInterval();
    setFrameInterval(1.0f / kLoadingFps);
    active_ = true;
}

void BackgroundRender::SwitchOff() {
    if (!active_) {
        return;
    }
    setFrameInterval(savedInterval_);
    active_ = false;
}

void BackgroundRender::Draw() {
    for (auto& entry : sprites_) {
        entry.second->Draw();
    }
    if (active_) {
        spinner_.Draw();
    }
}

void BackgroundRender::LoadSheet() {
    const std::string texturePath = FindTexturePath(kSheetTexture);
    if (texturePath.empty()) {
        return;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string plistPath = files->fullPathForFilename(kSheetPlist);
    engine::ValueMap sheet = files->getValueMapFromFile(plistPath);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texturePath, plistPath);
    // Set only after the frames were added, so UnloadSheet does not try to remove frames when the
    // texture was not found.
    sheetLoaded_ = true;
}

void BackgroundRender::UnloadSheet() {
    if (!sheetLoaded_) {
        return;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // The sheet's dictionary is not kept after loading, so it is read again to name the frames to
    // remove.
    engine::ValueMap sheet = files->getValueMapFromFile(files->fullPathForFilename(kSheetPlist));
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromDictionary(sheet);
    sheetLoaded_ = false;
}
