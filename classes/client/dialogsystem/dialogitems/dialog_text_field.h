#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/dialog_services.h"
#include "classes/common/sprite_shader.h"
#include "engine/text/text_field.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The single-line text input: an engine text field node placed on the
// item's rectangle and drawn by the item (the node is in no scene). The item
// limits the length, turns Enter, Escape and Tab into notices for its
// parent, copies and pastes through the clipboard and can lock the US
// keyboard layout while it has the input.
class DialogTextField : public DialogItem, public engine::TextFieldDelegate {
public:
    // The text stays below this many code points.
    static constexpr std::int32_t kMaxLengthLimit = 2048;
    // SetTextFormat's buffer, in bytes with the terminating zero.
    static constexpr std::size_t kFormatBufferBytes = 2048;
    static constexpr std::int32_t kAlignLeft = 0;
    static constexpr std::int32_t kAlignCenter = 1;
    static constexpr std::int32_t kAlignRight = 2;
    static constexpr std::int32_t kVAlignTop = 0;
    static constexpr std::int32_t kVAlignCenter = 1;
    static constexpr std::int32_t kVAlignBottom = 2;
    // The background reaches this far beyond the item on the left and the
    // right, in pixels.
    static constexpr float kBackgroundMarginPx = 4.0f;

    explicit DialogTextField(DialogSystem* system = nullptr);
    ~DialogTextField() override;

    void UpdateGeometry() override;
    std::uint32_t GetType() const override { return DialogClass::TextField; }
    void Load(const tinyxml2::XMLElement* element) override;
    DialogTextField* AsTextField() override { return this; }
    std::string GetEditorLabel() const override { return PlaceHolderKey; }

    // --- engine::TextFieldDelegate
    bool onTextFieldAttach(engine::TextFieldTTF* sender) override;
    bool onTextFieldDetach(engine::TextFieldTTF* sender) override;
    bool onTextFieldInsertText(engine::TextFieldTTF* sender, const char* text, std::size_t length) override;

    // The node's text; empty without a node.
    std::string GetText() const;
    // Replaces the whole text (at most kFormatBufferBytes - 1 bytes); the
    // length limit does not apply. Nothing without a node.
    void SetTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Inserts at the cursor through the node, so the length limit applies.
    void InsertText(const std::string& text);

    // Makes the node anew (releasing the old one) from the current fields.
    void BuildNode();
    void ReleaseNode();
    engine::TextFieldTTF* GetNode() const { return node_; }
    SpriteShader& GetBackground() { return background_; }

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
    // Registered as "DialogTextFieldLoop" and "DialogTextFieldShow".
    static std::int32_t DefaultLoop(DialogItem* item);
    static std::int32_t DefaultShow(DialogItem* item);

    std::string FontSet;
    // The background picture's record (its names; no element).
    ShaderRecord Sprite;
    std::string PlaceHolderKey;
    // Set by a style; a colour of alpha 0 (none given) is drawn in the
    // engine field's own colour.
    ColorRGBA placeHolderColor{0, 0, 0, 0};
    ColorRGBA textColor{0, 0, 0, 0};
    bool Secure = false;
    bool EngLang = false;
    std::int32_t MaxLength = kMaxLengthLimit;
    std::int32_t Align = kAlignCenter;
    std::int32_t VAlign = kVAlignCenter;

private:
    std::int32_t OnKeyDown(std::int32_t key);
    void OnLeftDown(std::intptr_t recordParam);
    void LeaveWith(std::int32_t notice);
    void CopyToClipboard() const;
    void PasteFromClipboard();
    bool ControlHeld() const;
    std::string FontFileOf(std::int32_t fontIndex) const;
    void SetNodeAlignment();
    void DrawNode();

    engine::TextFieldTTF* node_ = nullptr;
    SpriteShader background_;
    // The keyboard layout was locked by this field and waits to be restored.
    bool layoutLocked_ = false;
    int previousGroup_ = -1;
};
