#pragma once

#include "engine/scene/scene.h"

#include <cstdint>

namespace engine {
class EventKeyboard;
class EventListenerKeyboard;
class EventListenerMouse;
class EventMouse;
class Label;
class Sprite;
} // namespace engine

// The game's scene: checks that the game data is there, makes the client
// and starts it on a worker, shows the loading background until the game
// screen opens, drives the client every frame, shows its frame-rate overlay
// in the top left corner and forwards mouse and keyboard input to its dialog
// system. Leaving the screen tears the game's singletons down. Main thread
// only (but the client's start task).
class MainScreen : public engine::Scene {
public:
    // The client's configuration: the game data is missing without it.
    static constexpr const char* kClientConfigFile = "ClientConfig.xml";
    static constexpr const char* kDarkTexture = "textures/dark";
    static constexpr const char* kDebugFont = "fonts/verdana.ttf";
    // The debug text's size on an 800 x 600 design.
    static constexpr float kDebugFontSize = 7.0f;
    static constexpr float kDesignWidth = 800.0f;
    static constexpr float kDesignHeight = 600.0f;
    // The debug label's distance from the top left corner, in pixels.
    static constexpr float kDebugTextInset = 2.0f;

    MainScreen() = default;

    bool init() override;
    void update(float deltaSeconds) override;
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override;
    void onExit() override;

    // Input, forwarded to the client's dialog system.
    void OnMouseDown(engine::EventMouse* event);
    void OnMouseUp(engine::EventMouse* event);
    void OnMouseMove(engine::EventMouse* event);
    void OnMouseScroll(engine::EventMouse* event);
    void OnKeyPressed(std::int32_t keyCode);
    void OnKeyReleased(std::int32_t keyCode);

    engine::Label* GetDebugLabel() const { return debugLabel_; }
    engine::Sprite* GetDarkBackdrop() const { return darkBackdrop_; }

private:
    void StartClient();
    void ShowDebugText();

    engine::EventListenerMouse* mouseListener_ = nullptr;
    engine::EventListenerKeyboard* keyboardListener_ = nullptr;
    engine::Label* debugLabel_ = nullptr;
    engine::Sprite* darkBackdrop_ = nullptr;
};
