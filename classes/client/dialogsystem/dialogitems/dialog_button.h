#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/common/sprite_shader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// A text with four state pictures (normal, active, checked, flash), a hot
// key, check-button and radio-group behaviour, a flashing mode and console
// commands: a click queues the command text of its state, which runs at the
// start of the next frame, and tells the parent ButtonClicked.
class DialogButton : public DialogText {
public:
    // The states a button is in and draws.
    static constexpr std::int32_t kStateNormal = 0;
    static constexpr std::int32_t kStateActive = 1;
    static constexpr std::int32_t kStateChecked = 2;
    // A left press shorter than this is a click, in seconds.
    static constexpr float kClickMaxSeconds = 0.35f;
    static constexpr std::int32_t kDefaultTimeToFlash = 5;
    static constexpr std::int32_t kDefaultCountFlash = 30;
    // The click's sound: the first of the dialog system's sound list.
    static constexpr std::int32_t kClickSound = 1;

    explicit DialogButton(DialogSystem* system = nullptr);
    ~DialogButton() override;

    void Draw() override;
    void UpdateGeometry() override;
    std::uint32_t GetType() const override { return DialogClass::Button; }
    void Load(const tinyxml2::XMLElement* element) override;
    void Save(tinyxml2::XMLElement* element) const override;
    DialogButton* AsButton() override { return this; }
    // The active colour while hovered or checked, when one was given.
    const TextColor* GetColor() const override;
    void StepFlash() override;

    // A click: the state change, the command, ButtonClicked to the parent
    // and the click hook. `keep` (a hot key) only ever checks.
    void Click(bool keep);
    void ToggleCheck(bool keep);
    // For check buttons only: set the state without a click.
    void SetChecked();
    void SetUnchecked();
    // Queues the command text of the current state.
    void RunCommand();
    // Index 0 clears the picture.
    void SetNormalShader(std::int32_t index);
    void SetActiveShader(std::int32_t index);
    // Also makes the button a check button.
    void SetCheckShader(std::int32_t index);
    void PlaceSprite(SpriteShader& sprite);
    // Starts the flash cycle from its beginning.
    void StartFlashing();
    void StopFlashing() {
        flashing_ = false;
        flashPhase_ = false;
    }

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
    // Registered as "ButtonDefaultShow".
    static std::int32_t DefaultShow(DialogItem* item);

    std::int32_t GetState() const { return state_; }
    void SetState(std::int32_t state) { state_ = state; }
    bool IsCheckButton() const { return checkButton_; }
    bool IsChecked() const { return checkButton_ && state_ == kStateChecked; }
    const std::string* GetCommand() const { return command_.get(); }
    const std::string* GetCommandUnPress() const { return commandUnPress_.get(); }
    // The colour of the text while hovered or checked; not given: none.
    void SetActiveColor(const TextColor& color, bool given = true) {
        ActiveColorARGB = color;
        activeColorGiven_ = given;
    }
    bool HasActiveColor() const { return activeColorGiven_; }
    void SetCommand(const char* text);
    void SetCommandUnPress(const char* text);
    // The button came from a server's layout: its commands go through the
    // console's server-text allow-list.
    void SetCommandsFromServer() { commandsFromServer_ = true; }
    bool CommandsFromServer() const { return commandsFromServer_; }
    // Queues a command of the button's as its origin allows.
    void QueueCommand(const std::string& text) const;
    bool IsFlashing() const { return flashing_; }
    bool IsFlashPhaseOn() const { return flashPhase_; }
    std::int32_t GetFlashCount() const { return flashCount_; }
    SpriteShader& GetStateSprite(std::int32_t index) { return sprites_[static_cast<std::size_t>(index)]; }

    std::int32_t TextureW = 0;
    std::int32_t TextureH = 0;
    // Rotation of the state pictures in degrees.
    float Angle = 0.0f;
    // Shader indices of the pictures; 0 none.
    std::int32_t Normal = 0;
    std::int32_t Active = 0;
    std::int32_t Check = 0;
    std::int32_t Flash = 0;
    TextColor ActiveColorARGB{0.0f, 0.0f, 0.0f, 0.0f};
    // Update steps (of 40 ms) per flash phase; below 1 counts as 1.
    std::int32_t TimeToFlash = kDefaultTimeToFlash;
    // Lit phases before the flashing stops.
    std::int32_t CountFlash = kDefaultCountFlash;
    // Non-zero: the flash picture stays on when the flashing stops.
    std::int32_t FlashEndStateOn = 0;

    // Indices of the four pictures.
    static constexpr std::size_t kNormalSprite = 0;
    static constexpr std::size_t kActiveSprite = 1;
    static constexpr std::size_t kCheckSprite = 2;
    static constexpr std::size_t kFlashSprite = 3;

private:
    void LoadPictures();
    void SetStateShader(std::size_t sprite, std::int32_t index);
    void OnHover(bool entered);
    bool IsClick(std::intptr_t recordParam) const;
    bool HotKeyMatches(std::intptr_t key) const;
    void ClickSteps(bool hotKey);
    void ReleaseRadioSiblings();
    bool CommandsSuppressedByEditor() const;
    SpriteShader* PictureOfState(std::int32_t state);
    void DrawTextureOutline() const;

    std::unique_ptr<std::string> command_;
    std::unique_ptr<std::string> commandUnPress_;
    bool commandsFromServer_ = false;
    bool activeColorGiven_ = false;
    std::int32_t state_ = kStateNormal;
    std::array<SpriteShader, 4> sprites_;
    bool flashPhase_ = false;
    std::int32_t flashTicks_ = 0;
    std::int32_t flashCount_ = 0;
    bool flashing_ = false;
    bool checkButton_ = false;
};
