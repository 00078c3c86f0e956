#pragma once

// The text item: one marked-up text (see text_markup.h), wrapped when it is
// appended, laid out into labels by its render cache. Sections: the
// measuring seam, the item, the free markup helpers.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/text_markup.h"
#include "classes/entities/description_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace engine {
class Label;
} // namespace engine

class DialogText;
class DialogTextRenderCache;
class SpriteShader;
struct DialogInputRecord;

// How wide a segment of ordinary text (no markup) is in a text's font and
// size, in interface units. The wrapping of appended text asks it; tests put
// a fixed-width one in place of the labels.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual float MeasureWidth(DialogText& text, std::string_view segment) = 0;
};

// The measurer of every text unless one is set: the text's shared measuring
// label of the dialog system's label cache; without a label the estimate
// below.
TextMeasurer& DefaultTextMeasurer();
// The width of a text without a label: Size × 0.3 per code point (none for
// invalid UTF-8), divided by the interface scale.
float EstimateTextWidth(std::int32_t size, std::string_view segment, float interfaceScale);

class DialogText : public DialogItem, public DescriptionText {
public:
    // Horizontal and vertical placement codes of "Align" and "VAlign".
    static constexpr std::int32_t kAlignLeft = 0;
    static constexpr std::int32_t kAlignRight = 1;
    static constexpr std::int32_t kAlignTop = 2;
    static constexpr std::int32_t kAlignBottom = 3;
    static constexpr std::int32_t kAlignCenter = 4;
    static constexpr std::int32_t kDefaultFont = 1;
    static constexpr std::int32_t kDefaultSize = 32;
    // The longest result of the printf-style setters, in bytes.
    static constexpr std::size_t kMaxFormattedChars = 2046;
    // A text this long or longer that begins with kLayoutTextPrefix is a
    // layout in text form, not a text to show.
    static constexpr std::size_t kMinLayoutTextChars = 47;
    static constexpr std::string_view kLayoutTextPrefix = "<?xml";

    explicit DialogText(DialogSystem* system = nullptr);
    ~DialogText() override;

    void UpdateGeometry() override;
    std::uint32_t GetType() const override { return DialogClass::Text; }
    void Load(const tinyxml2::XMLElement* element) override;
    void Move(std::int32_t dx, std::int32_t dy, bool moveViewport) override;
    // The editor highlight and the outlines of the labels.
    void Draw() override;
    DialogText* AsText() override { return this; }
    std::string GetEditorLabel() const override { return text_; }

    // The base colour; a button answers with its state's colour, and null
    // means white.
    virtual const TextColor* GetColor() const { return &color_; }
    virtual void ClearText();
    virtual void AppendColor(const TextColor& color);
    virtual void AppendColorEnd();
    virtual void AppendNewLine();
    // Removes the character at `index` and appends the rest again (so it is
    // wrapped anew); nothing when there is no such character.
    virtual void DeleteChar(std::int32_t index);
    // Removes the last min(count, length) characters and appends the rest
    // again; 0 re-wraps the whole text. A markup sequence counts as two.
    virtual void DeleteLastChars(std::int32_t count);

    // Replaces the text. A layout in text form builds its items instead; a
    // server's text builds them under the server's restrictions.
    void SetText(const char* text, std::size_t length = 0, DialogTextOrigin origin = DialogTextOrigin::Local);
    void SetTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends marked-up text, wrapped when WordWrap is set; length 0 means
    // up to the terminating zero.
    void AppendText(const char* text, std::size_t length = 0);
    void AppendTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Lays the text out again and places it; with checkChange nothing
    // happens while text, rectangle and colour are unchanged.
    void RebuildText(bool checkChange);
    // Sets the text again from its key (nothing without one) and lays it
    // out: at Create and when a variable the key refers to changes.
    void RefreshText();
    // Removes leading lines until the laid-out text fits the item.
    void DropLinesToFit();
    // 1..the shader list's count loads that record behind the text; any
    // other index removes the picture.
    void SetShader(std::int32_t index);

    // The text without its markup.
    static std::string StripMarkup(std::string_view text);
    // Appends the text's HTML form: one span per run of a colour, "<br/>"
    // after every line. A null base colour is white.
    static void GetTextAsHtml(std::string_view text, std::string& out, const TextColor* baseColor);

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
    static std::int32_t DefaultShow(DialogItem* item);

    // --- DescriptionText
    void AppendColor(float red, float green, float blue) override;
    void AppendSpanEnd() override { AppendColorEnd(); }
    void AppendLineBreak() override { AppendNewLine(); }
    void TrimLastChars(std::int32_t count) override { DeleteLastChars(count); }
    void AppendText(const std::string& text) override { AppendText(text.c_str(), text.size()); }

    const std::string& GetText() const { return text_; }
    const std::string* GetTextKey() const { return textKey_.get(); }
    const std::set<std::uint32_t>* GetVariableIds() const { return variableIds_.get(); }
    bool HasColor() const { return hasColor_; }
    void SetColor(const TextColor& color, bool given = true);
    std::int32_t GetLineWidth() const { return lineWidth_; }
    DialogTextRenderCache& GetRenderCache() { return *renderCache_; }
    const DialogTextRenderCache& GetRenderCache() const { return *renderCache_; }
    SpriteShader* GetBackground() const { return background_.get(); }
    // Null puts the default measurer back.
    void SetMeasurer(TextMeasurer* measurer) { measurer_ = measurer; }
    // The label the default measurer uses, taken from the label cache on
    // first use and kept; null without one.
    engine::Label* GetMeasuringLabel();
    float GetInterfaceScaleOfText() const;

    std::int32_t Font = kDefaultFont;
    std::int32_t Size = kDefaultSize;
    std::int32_t Align = kAlignCenter;
    std::int32_t VAlign = kAlignCenter;
    bool WordWrap = false;
    // Top-left corner of the laid-out block, interface units.
    float placedX = 0.0f;
    float placedY = 0.0f;

private:
    void appendWrapped(std::string_view input);
    void commitSegment(std::string_view segment, bool markup, std::string& out);
    void reappendFrom(const std::string& text);
    void loadFont(const tinyxml2::XMLElement& element);
    void loadAlignment(const tinyxml2::XMLElement& element);
    void loadTextKey(const tinyxml2::XMLElement& element);
    void loadColor(const tinyxml2::XMLElement& element);
    void placeBlock();
    void localize();
    void handleMessage(std::uint32_t message, std::intptr_t param1);
    void openChatOptions(const DialogInputRecord& record);
    void visitLabels();

    std::unique_ptr<std::string> textKey_;
    std::unique_ptr<DialogTextRenderCache> renderCache_;
    std::unique_ptr<std::set<std::uint32_t>> variableIds_;
    std::unique_ptr<SpriteShader> background_;
    std::string text_;
    bool hasColor_ = false;
    TextColor color_;
    // Width of the text after the last line break: the wrap state.
    std::int32_t lineWidth_ = 0;
    TextMeasurer* measurer_ = nullptr;
    engine::Label* measuringLabel_ = nullptr;
    bool measuringLabelTried_ = false;
};

// Appends the colour code of a colour (its alpha is not written).
void AppendColorMarkup(const TextColor& color, std::string& out);
