// Sections: measuring, construction and geometry, loading, setting and
// appending (with the wrapping), editing, layout and placement, plain text
// and HTML, the work functions.
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"

#include "classes/client/dialogsystem/dialog_input_services.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/chat_option_menu.h"
#include "classes/common/client_services.h"
#include "classes/common/engine_helper.h"
#include "classes/common/sprite_shader.h"
#include "engine/core/log.h"
#include "engine/core/utf8_string.h"
#include "engine/frame/director.h"
#include "engine/renderer/renderer.h"
#include "engine/scene/drawing_primitives.h"
#include "engine/text/label.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kEstimateWidthPerSize = 0.3f;
// The background picture reaches this far left and right of the text.
constexpr float kBackgroundMarginPx = 4.0f;
// A "Text" attribute with this value counts as a missing one: loadTextKey stores no key, and
// RefreshText then leaves the text alone.
constexpr const char* kEmptyTextKey = "empty";
constexpr const char* kGameDialog = "Game";
constexpr const char* kChatOptionDialog = "ChatOption";
// Two characters, a backslash and the letter n, not a newline byte: the markup reader turns them
// into a NewLine token.
constexpr std::string_view kLineBreak = "\\n";
constexpr std::string_view kColorEnd = "\\b";
// The widest a single segment may count, in interface units: far beyond any
// screen, small enough that line widths cannot overflow.
constexpr float kMaxSegmentWidth = 1.0e6f;

struct AlignName {
    const char* name;
    std::int32_t value;
};
constexpr AlignName kAlignNames[] = {
    {"CENTER", DialogText::kAlignCenter}, {"LEFT", DialogText::kAlignLeft}, {"RIGHT", DialogText::kAlignRight}};
constexpr AlignName kVAlignNames[] = {
    {"CENTER", DialogText::kAlignCenter}, {"TOP", DialogText::kAlignTop}, {"BOTTOM", DialogText::kAlignBottom}};

// The name must match exactly, case included. A missing or unknown name leaves the field as it
// was, so the centred default survives a bad attribute.
template <std::size_t N>
void readAlign(const tinyxml2::XMLElement& element, const char* attribute, const AlignName (&names)[N],
               std::int32_t& field) {
    const char* value = element.Attribute(attribute);
    if (value == nullptr) {
        return;
    }
    for (const AlignName& entry : names) {
        if (std::strcmp(entry.name, value) == 0) {
            field = entry.value;
            return;
        }
    }
}

std::int32_t codePoints(std::string_view text) {
    engine::Utf8String chars(std::string{text});
    return chars.length();
}

// The text a segment shows for measuring: escapes without their backslash,
// "^" as it is.
std::string shownForMeasuring(std::string_view segment) {
    std::string shown;
    shown.reserve(segment.size());
    TextMarkup::Reader reader(segment, false);
    for (TextMarkup::Token token = reader.Next(); token.kind != TextMarkup::TokenKind::End; token = reader.Next()) {
        shown.append(token.content);
    }
    return shown;
}

// Measures with the text's shared label: only the label's size is worked
// out, no glyph quads.
class LabelMeasurer : public TextMeasurer {
public:
    // The label's content width is divided by the interface scale to get interface units: 60 at
    // scale 1.5 counts as 40. The label is shared and its string is overwritten here, so nothing
    // may rely on its content between two calls.
    float MeasureWidth(DialogText& text, std::string_view segment) override {
        const float scale = text.GetInterfaceScaleOfText();
        engine::Label* label = text.GetMeasuringLabel();
        if (label == nullptr) {
            return EstimateTextWidth(text.Size, segment, scale);
        }
        label->setString(std::string{segment});
        // The layout flag is global, so its former value is put back for the labels laid out after
        // this one.
        const bool wasFull = engine::s_labelFullLayout;
        engine::s_labelFullLayout = false;
        label->updateContent();
        engine::s_labelFullLayout = wasFull;
        return scale > 0.0f ? label->getContentSize().width / scale : 0.0f;
    }
};

// Drops the fraction (12.9 becomes 12) and caps the value before the cast, because converting a
// float outside the integer's range is undefined.
std::int32_t clampedWidth(float width) {
    if (!(width > 0.0f)) { // NaN too
        return 0;
    }
    return static_cast<std::int32_t>(std::min(width, kMaxSegmentWidth));
}

// Works byte by byte, which leaves UTF-8 intact: the bytes of a multi-byte character never equal
// one of these ASCII characters.
void escapeHtml(std::string_view run, std::string& out) {
    for (char c : run) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

// Closes the collected run as one span and empties it for the next. An empty run writes nothing,
// so two colour codes in a row leave no empty span behind.
void flushHtml(std::string& run, const TextColor& color, std::string& out) {
    if (run.empty()) {
        return;
    }
    char colour[8];
    std::snprintf(colour, sizeof colour, "%02x%02x%02x", TextMarkup::ColorByte(color.red),
                  TextMarkup::ColorByte(color.green), TextMarkup::ColorByte(color.blue));
    out += "<span style='color:";
    out += colour;
    out += "'>";
    escapeHtml(run, out);
    out += "</span>";
    run.clear();
}

std::string formatText(const char* format, va_list args) {
    char buffer[DialogText::kMaxFormattedChars + 1];
    // The return value is the length the whole result would have had, not what was stored. A
    // result of 3000 bytes is therefore cut to 2046 below instead of being read past the buffer.
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (written < 0) {
        return {};
    }
    return std::string(buffer,
                       std::min<std::size_t>(static_cast<std::size_t>(written), DialogText::kMaxFormattedChars));
}

// The item's own dialog system supplies scale and offsets; an item without a system uses the
// global services.
const DialogServices& geometryOf(const DialogText& text) {
    if (const DialogSystem* system = text.GetDialogSystem()) {
        return *system;
    }
    return GetDialogServices();
}

} // namespace

// --- measuring

TextMeasurer& DefaultTextMeasurer() {
    static LabelMeasurer measurer;
    return measurer;
}

float EstimateTextWidth(std::int32_t size, std::string_view segment, float interfaceScale) {
    // Written as a negation so that a NaN scale ends here as well as zero and negative ones.
    if (!(interfaceScale > 0.0f)) {
        return 0.0f;
    }
    // Size 32 with 10 code points at scale 2 gives 32 * 0.3 * 10 / 2 = 48 units.
    return static_cast<float>(size) * kEstimateWidthPerSize * static_cast<float>(codePoints(segment)) / interfaceScale;
}

engine::Label* DialogText::GetMeasuringLabel() {
    if (!measuringLabelTried_) {
        // One try: a font outside the list would be logged at every segment.
        measuringLabelTried_ = true;
        DialogSystem* system = GetDialogSystem();
        // Font and Size are read only at this first request. Set both before the first wrapped
        // append, since a later change does not fetch another label.
        measuringLabel_ = system != nullptr ? system->GetLabelCache().GetLabel(Font, Size) : nullptr;
        if (measuringLabel_ != nullptr) {
            // The text holds its own reference to the cached label; the destructor releases it.
            measuringLabel_->retain();
        }
    }
    return measuringLabel_;
}

float DialogText::GetInterfaceScaleOfText() const {
    return geometryOf(*this).GetInterfaceScale();
}

// --- construction and geometry

DialogText::DialogText(DialogSystem* system)
    : DialogItem(system), renderCache_(std::make_unique<DialogTextRenderCache>(*this)) {
    // Message handling and drawing are attached as function pointers. Both are static functions
    // that find their way back to the object through AsText.
    Worker = &DialogText::DefaultWorker;
    WorkerShow = &DialogText::DefaultShow;
}

DialogText::~DialogText() {
    if (background_) {
        background_->Clear();
    }
    background_.reset();
    // The cache was constructed with a reference to this text. Left to the implicit order it would
    // outlive text_, which is declared after it and so destroyed first; resetting it here avoids
    // that.
    renderCache_.reset();
    if (measuringLabel_ != nullptr) {
        measuringLabel_->release();
    }
}

void DialogText::UpdateGeometry() {
    // The screen rectangle has to be current before the picture's rectangle is derived from it.
    UpdateScreenRect();
    if (background_ && background_->GetFrameCount() > 0) {
        const DialogRectF& r = GetScreenRect();
        // The width grows by both margins, so the picture stays centred on the text: x 100 and
        // width 50 become x 96 and width 58.
        background_->SetRect(r.x - kBackgroundMarginPx, r.y, r.w + 2.0f * kBackgroundMarginPx, r.h, true);
    }
}

void DialogText::Move(std::int32_t dx, std::int32_t dy, bool moveViewport) {
    // The base class moves the rectangle first, because the layout that follows places the block
    // from X and Y.
    DialogItem::Move(dx, dy, moveViewport);
    RebuildText(true);
}

// --- loading

void DialogText::Load(const tinyxml2::XMLElement* element) {
    DialogItem::Load(element);
    if (element == nullptr) {
        return;
    }
    loadFont(*element);
    std::int32_t wrap = 1;
    // Wrapping is on unless the attribute is a readable 0. A loaded text without the attribute
    // therefore wraps, while one that was never loaded keeps the field's default of false.
    WordWrap = element->QueryIntAttribute("WordWrap", &wrap) != tinyxml2::XML_SUCCESS || wrap != 0;
    readAlign(*element, "Align", kAlignNames, Align);
    readAlign(*element, "VAlign", kVAlignNames, VAlign);
    // Only the key is stored here. The text itself is set at Create, when font, size and WordWrap
    // are already known to the wrapping.
    loadTextKey(*element);
    loadColor(*element);
}

void DialogText::loadFont(const tinyxml2::XMLElement& element) {
    const char* fontSet = element.Attribute("FontSet");
    // A non-empty font set wins outright: the "Font" and "Size" attributes are then not read at
    // all.
    if (fontSet != nullptr && *fontSet != '\0') {
        FontSet found;
        if (const DialogSystem* system = GetDialogSystem()) {
            found = system->FindFontSet(fontSet);
        } else if (!GetDialogServices().FindFontSet(fontSet, found)) {
            // A failed lookup falls back to the defaults of FontSet, not to kDefaultFont and
            // kDefaultSize.
            found = FontSet{};
        }
        Font = found.fontIndex;
        Size = found.size;
        return;
    }
    // tinyxml2 leaves the variable untouched when the attribute is missing or not a number, so the
    // present font and size remain.
    element.QueryIntAttribute("Font", &Font);
    element.QueryIntAttribute("Size", &Size);
}

void DialogText::loadTextKey(const tinyxml2::XMLElement& element) {
    const char* key = element.Attribute("Text");
    if (key == nullptr || std::strcmp(key, kEmptyTextKey) == 0) {
        return;
    }
    textKey_ = std::make_unique<std::string>(key);
    const DialogSystem* system = GetDialogSystem();
    if (system == nullptr || !system->GetClientServices().collectTextKeys) {
        return;
    }
    auto ids = std::make_unique<std::set<std::uint32_t>>();
    system->GetClientServices().collectTextKeys(*textKey_, *ids);
    // The set is kept only when it holds something, so readers of GetVariableIds have to expect
    // null for a key without variables.
    if (!ids->empty()) {
        variableIds_ = std::move(ids);
    }
}

void DialogText::loadColor(const tinyxml2::XMLElement& element) {
    hasColor_ = false;
    const char* value = element.Attribute("ColorARGB");
    if (value == nullptr || *value == '\0') {
        return;
    }
    // The order is alpha, red, green, blue. Scanning stops at the first part that is no number,
    // and the remaining channels keep their former values: "1 0.5" sets alpha and red only.
    std::sscanf(value, "%f %f %f %f", &color_.alpha, &color_.red, &color_.green, &color_.blue);
    hasColor_ = true;
}

void DialogText::SetColor(const TextColor& color, bool given) {
    color_ = color;
    hasColor_ = given;
}

// --- setting and appending

void DialogText::SetText(const char* text, std::size_t length, DialogTextOrigin origin) {
    // The old text goes before the new one is read, so the argument must not point into this
    // item's own text.
    ClearText();
    if (text == nullptr) {
        return;
    }
    // Length 0 means "measure it", so even an empty argument has to point at a terminating zero.
    const std::string_view view(text, length != 0 ? length : std::strlen(text));
    // Both conditions must hold: a text of 46 bytes that starts with the prefix is still shown as
    // ordinary text.
    if (view.size() >= kMinLayoutTextChars && view.starts_with(kLayoutTextPrefix)) {
        // A layout in text form: its element's "Text" becomes the text.
        if (DialogSystem* system = GetDialogSystem()) {
            // The view need not end in a terminating zero, so the copy supplies one.
            system->OpenDialogFromText(this, std::string{view}.c_str(), true, origin);
        }
        // Without a dialog system the item stays empty; the layout source is not shown as text.
        return;
    }
    AppendText(view.data(), view.size());
}

void DialogText::SetTextFormat(const char* format, ...) {
    if (format == nullptr) {
        ClearText();
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    SetText(text.c_str(), text.size());
}

void DialogText::AppendTextFormat(const char* format, ...) {
    if (format == nullptr || *format == '\0') {
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string text = formatText(format, args);
    va_end(args);
    AppendText(text.c_str(), text.size());
}

void DialogText::AppendText(const char* text, std::size_t length) {
    if (text == nullptr) {
        return;
    }
    const std::string_view input(text, length != 0 ? length : std::strlen(text));
    if (input.empty()) {
        return;
    }
    if (!WordWrap) {
        // This path does not touch lineWidth_, which therefore counts wrapped appends only.
        text_.append(input);
        return;
    }
    appendWrapped(input);
}

// Cuts the input into segments, each ending after a word-break character,
// at markup or around a link, and lets commitSegment break the line before
// a segment that would not fit.
void DialogText::appendWrapped(std::string_view input) {
    std::string out;
    // In the worst case each input byte is a segment of its own with a two-byte line break before
    // it, which makes three bytes out of one.
    out.reserve(3 * input.size() + 3);
    std::size_t pending = 0;
    // Commits the input from pending up to end as one segment. An end that is not beyond pending
    // changes nothing, so callers may name the same position twice.
    const auto commitUpTo = [&](std::size_t end) {
        if (end > pending) {
            commitSegment(input.substr(pending, end - pending), false, out);
        }
        pending = std::max(pending, end);
    };
    TextMarkup::Reader reader(input, true);
    for (TextMarkup::Token token = reader.Next(); token.kind != TextMarkup::TokenKind::End; token = reader.Next()) {
        switch (token.kind) {
        case TextMarkup::TokenKind::NewLine:
        case TextMarkup::TokenKind::PushColor:
        case TextMarkup::TokenKind::PopColor:
            // The text in front of the markup goes out first to keep the order. Markup thereby
            // ends a segment even inside a word, so a line may be broken between "ab" and "cd"
            // when a colour code stands between them.
            commitUpTo(token.begin);
            commitSegment(input.substr(token.begin, token.end - token.begin), true, out);
            pending = token.end;
            if (token.kind == TextMarkup::TokenKind::NewLine) {
                // Only a line break starts a new line; colour codes take no width and leave the
                // count alone.
                lineWidth_ = 0;
            }
            break;
        case TextMarkup::TokenKind::Link:
            // The text before the link is one segment and the whole link the next, so the wrapping
            // puts no break inside a link, even at a space.
            commitUpTo(token.begin);
            commitUpTo(token.end);
            break;
        case TextMarkup::TokenKind::Text:
            // The break character stays with the word before it: "one two " gives "one " and "two
            // ". Text after the last break character stays pending and joins whatever follows.
            for (std::size_t i = token.begin; i < token.end; ++i) {
                if (TextMarkup::IsWordBreak(static_cast<unsigned char>(input[i]))) {
                    commitUpTo(i + 1);
                }
            }
            break;
        case TextMarkup::TokenKind::End:
            break;
        }
    }
    // The rest is committed although no break character ended it. A word appended in two calls is
    // thus two segments, and a line break can fall between its halves.
    commitUpTo(input.size());
    text_ += out;
}

void DialogText::commitSegment(std::string_view segment, bool markup, std::string& out) {
    if (!markup) {
        const bool hasEscape = segment.find(TextMarkup::kEscape) != std::string_view::npos;
        TextMeasurer& measurer = measurer_ != nullptr ? *measurer_ : DefaultTextMeasurer();
        // Escapes are measured as they are shown, without the backslash; segments without one skip
        // the extra copy.
        const float width = hasEscape ? measurer.MeasureWidth(*this, shownForMeasuring(segment))
                                      : measurer.MeasureWidth(*this, segment);
        const std::int32_t n = clampedWidth(width);
        // Computed in 64 bits so that doubling the border and subtracting it cannot overflow.
        const std::int64_t innerWidth = static_cast<std::int64_t>(W) - 2 * static_cast<std::int64_t>(InnerBorderW);
        // With W 200 and a border of 10, 180 units are usable: after 150, a segment of 30 still
        // fits and one of 31 moves to the next line. At the start of a line no break is added,
        // since an oversized segment would only leave an empty line above it.
        if (lineWidth_ != 0 && static_cast<std::int64_t>(lineWidth_) + n > innerWidth) {
            out += kLineBreak;
            lineWidth_ = 0;
        }
        lineWidth_ = static_cast<std::int32_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(lineWidth_) + n, static_cast<std::int64_t>(INT32_MAX)));
    }
    out += segment;
}

void AppendColorMarkup(const TextColor& color, std::string& out) {
    char code[96];
    // Each channel is scaled by kColorByteMax and rounded to a whole number. The doubled backslash
    // is C++ escaping; the text receives a single one.
    std::snprintf(code, sizeof code, "\\c<%.0f %.0f %.0f>", color.red * TextMarkup::kColorByteMax,
                  color.green * TextMarkup::kColorByteMax, color.blue * TextMarkup::kColorByteMax);
    out += code;
}

void DialogText::AppendColor(const TextColor& color) {
    std::string code;
    AppendColorMarkup(color, code);
    // Taking the normal append path lets the wrapping recognise the code as markup, which adds no
    // width.
    AppendText(code.c_str(), code.size());
}

void DialogText::AppendColor(float red, float green, float blue) {
    AppendColor(TextColor{1.0f, red, green, blue});
}

void DialogText::AppendColorEnd() {
    AppendText(kColorEnd.data(), kColorEnd.size());
}

void DialogText::AppendNewLine() {
    AppendText(kLineBreak.data(), kLineBreak.size());
}

// --- editing

void DialogText::ClearText() {
    // The labels of the last layout stay in the render cache until the next build; visitLabels
    // draws none of them while the text is empty.
    text_.clear();
    // A leftover width would make the wrapping put a break before the first segment of the new
    // text.
    lineWidth_ = 0;
}

// The argument must be a separate string, not text_, which is emptied first. Breaks that earlier
// wrapping inserted are part of the text by now and are appended again like any other break.
void DialogText::reappendFrom(const std::string& text) {
    ClearText();
    AppendText(text.c_str(), text.size());
}

void DialogText::DeleteChar(std::int32_t index) {
    engine::Utf8String chars(text_);
    // The index counts the characters of the stored text, markup included. Invalid UTF-8 has
    // length 0 here, so it ends in this return too.
    if (index < 0 || index >= chars.length()) {
        return;
    }
    chars.deleteChar(index);
    reappendFrom(chars.toString(chars.length()));
}

void DialogText::DeleteLastChars(std::int32_t count) {
    engine::Utf8String chars(text_);
    if (chars.length() == 0 && !text_.empty()) {
        // Not valid UTF-8: there are no characters to count, and rebuilding
        // from none would lose the whole text.
        return;
    }
    // A count beyond the length removes everything, and a negative one acts like 0.
    const std::int32_t removed = std::clamp(count, 0, chars.length());
    reappendFrom(chars.toString(chars.length() - removed));
}

// --- layout and placement

void DialogText::RebuildText(bool checkChange) {
    DialogTextRenderCache& cache = *renderCache_;
    // A stored checksum of 0 means that none has been taken yet, so the layout is done regardless.
    if (checkChange && cache.storedCrc != 0 && cache.ComputeCrc() == cache.storedCrc) {
        return;
    }
    // The block's width and height come from this build, and placeBlock needs them.
    cache.Build(false);
    placeBlock();
    const DialogServices& services = geometryOf(*this);
    const float scale = services.GetInterfaceScale();
    // The corner is cut to whole interface units before scaling: 10.7 at scale 1.5 gives 15, not
    // 16.05.
    float sx = static_cast<float>(static_cast<std::int32_t>(placedX)) * scale;
    float sy = static_cast<float>(static_cast<std::int32_t>(placedY)) * scale;
    if (scale < services.GetOffsetThresholdX()) {
        sx += services.GetInterfaceOffsetX();
    }
    if (scale < services.GetOffsetThresholdY()) {
        sy += services.GetInterfaceOffsetY();
    }
    const float top = cache.labels.empty() ? 0.0f : FlipY(sy);
    for (engine::Label* label : cache.labels) {
        const engine::Vec2& run = label->getPosition();
        // After a build, a label's position is relative to the block, with y counted downwards.
        // Adding the corner makes it a screen position, so this loop may run only once per build;
        // a second pass would add the corner again.
        const engine::Vec2 placed(std::round(sx + run.x), std::round(top - run.y));
        if (placed.x != run.x || placed.y != run.y) {
            label->setPosition(placed);
        }
    }
    if (checkChange) {
        // A forced rebuild leaves the stored checksum alone, so the next checked call still
        // compares with the last checked build.
        cache.storedCrc = cache.ComputeCrc();
    }
}

void DialogText::placeBlock() {
    const DialogTextRenderCache& cache = *renderCache_;
    const auto innerWidth = static_cast<float>(W - 2 * InnerBorderW);
    const auto blockWidth = static_cast<float>(static_cast<std::int32_t>(cache.width));
    // With X 100, W 200, a border of 10 and a block of 50 this is 180 - 50 + 110 = 240, so the
    // block ends at 290, the inner right edge.
    const float rightX = innerWidth - blockWidth + static_cast<float>(X + InnerBorderW);
    if (Align == kAlignLeft) {
        placedX = static_cast<float>(X + InnerBorderW);
    } else if (Align == kAlignRight || (Align == kAlignCenter && GetViewport() != nullptr && blockWidth > innerWidth)) {
        // Centred text in a viewport that is too wide also lands here: its end stays at the inner
        // edge and the excess sticks out on the left.
        placedX = rightX;
    } else if (Align == kAlignCenter) {
        // The border is equal on both sides and cancels out. For the same example the result is
        // 100 + 100 - 25 = 175.
        placedX = static_cast<float>(W) * 0.5f + static_cast<float>(X) - blockWidth * 0.5f;
    }
    const auto innerHeight = static_cast<float>(H - 2 * InnerBorderH);
    const auto blockHeight = static_cast<float>(static_cast<std::int32_t>(cache.height));
    if (VAlign == kAlignTop) {
        placedY = static_cast<float>(Y + InnerBorderH);
    } else if (VAlign == kAlignBottom) {
        placedY = innerHeight - blockHeight + static_cast<float>(Y + InnerBorderH);
    } else if (VAlign == kAlignCenter) {
        // A block that is too high sticks out equally at both ends: H 40 and a block of 60 at Y 0
        // give -10.
        placedY = static_cast<float>(H) * 0.5f + static_cast<float>(Y) - blockHeight * 0.5f;
    }
}

void DialogText::DropLinesToFit() {
    const DialogTextRenderCache& cache = *renderCache_;
    // The height is that of the last build, so the text has to be laid out before this call. Five
    // lines of 20 in an inner height of 70 lose two: 100, 80, 60.
    while (cache.height > static_cast<float>(H - 2 * InnerBorderH) && !text_.empty()) {
        // The first line break as the markup reads it: an escaped backslash
        // before an "n" is no break.
        TextMarkup::Reader reader(text_, false);
        TextMarkup::Token token = reader.Next();
        while (token.kind != TextMarkup::TokenKind::End && token.kind != TextMarkup::TokenKind::NewLine) {
            token = reader.Next();
        }
        if (token.kind != TextMarkup::TokenKind::NewLine) {
            // No break is left, so the last line stays even when it alone is too high.
            return;
        }
        text_.erase(0, token.end);
        // The next test needs the new height; with the old one the loop would go on removing lines
        // that fit.
        RebuildText(true);
    }
}

void DialogText::SetShader(std::int32_t index) {
    DialogSystem* system = GetDialogSystem();
    // Indices count from 1, so 0 takes the picture away.
    const ShaderRecord* record = system != nullptr && index >= 1 && index <= system->GetShaderList().Count()
                                     ? system->GetShaderRecord(index)
                                     : nullptr;
    if (record == nullptr) {
        if (background_) {
            background_->Clear();
        }
        background_.reset();
        return;
    }
    if (!background_) {
        background_ = std::make_unique<SpriteShader>();
    }
    background_->LoadRecord(record);
    // The picture gets its rectangle only once it has frames, hence after the record is loaded.
    UpdateGeometry();
}

void DialogText::Draw() {
    DialogItem::Draw();
    const DialogTextRenderCache& cache = *renderCache_;
    if (cache.labels.empty()) {
        return;
    }
    engine::Director::getInstance()->getRenderer()->flush();
    engine::DrawPrimitives::setDrawColor4F(1.0f, 1.0f, 1.0f, 1.0f);
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    bool first = true;
    for (const engine::Label* label : cache.labels) {
        const engine::Rect box = label->getBoundingBox();
        const engine::Vec2 far(box.origin.x + box.size.width, box.origin.y + box.size.height);
        engine::DrawPrimitives::drawRect(box.origin, far);
        // The common box starts from the first label; starting from the zeros above would stretch
        // it to the screen's origin.
        left = first ? box.origin.x : std::min(left, box.origin.x);
        bottom = first ? box.origin.y : std::min(bottom, box.origin.y);
        right = first ? far.x : std::max(right, far.x);
        top = first ? far.y : std::max(top, far.y);
        first = false;
    }
    if (cache.labels.size() >= 2) {
        engine::DrawPrimitives::drawRect(engine::Vec2(left, bottom), engine::Vec2(right, top));
    }
}

// --- plain text and HTML

std::string DialogText::StripMarkup(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    TextMarkup::Reader reader(text, false);
    for (TextMarkup::Token token = reader.Next(); token.kind != TextMarkup::TokenKind::End; token = reader.Next()) {
        // Line breaks are dropped too, with nothing in their place, so words on two lines can end
        // up joined.
        if (token.kind == TextMarkup::TokenKind::Text) {
            plain.append(token.content);
        }
    }
    return plain;
}

void DialogText::GetTextAsHtml(std::string_view text, std::string& out, const TextColor* baseColor) {
    if (text.empty()) {
        return;
    }
    constexpr std::string_view kHtmlBreak = "<br/>";
    TextMarkup::ColorStack stack(baseColor != nullptr ? *baseColor : TextColor{});
    std::string run;
    TextMarkup::Reader reader(text, false);
    for (TextMarkup::Token token = reader.Next(); token.kind != TextMarkup::TokenKind::End; token = reader.Next()) {
        switch (token.kind) {
        case TextMarkup::TokenKind::Text:
            for (char c : token.content) {
                run += c == TextMarkup::kCaret ? TextMarkup::kCaretShown : c;
            }
            break;
        case TextMarkup::TokenKind::PushColor:
            // The collected run still belongs to the old colour, so it is written before the stack
            // changes. "a", a red code, "b", a colour end and "c" give three spans: base, red,
            // base.
            flushHtml(run, stack.Top(), out);
            stack.Push(token.color.ToColor());
            break;
        case TextMarkup::TokenKind::PopColor:
            flushHtml(run, stack.Top(), out);
            stack.Pop();
            break;
        case TextMarkup::TokenKind::NewLine:
            flushHtml(run, stack.Top(), out);
            out += kHtmlBreak;
            break;
        case TextMarkup::TokenKind::Link:
        case TextMarkup::TokenKind::End:
            break;
        }
    }
    flushHtml(run, stack.Top(), out);
    // The closing break is added even when the text already ends in one, so such a text ends in
    // two. An empty text returned earlier and gets none.
    out += kHtmlBreak;
}

// --- the work functions

void DialogText::localize() {
    const DialogSystem* system = GetDialogSystem();
    const auto& getText = system != nullptr ? system->GetClientServices().getText : nullptr;
    // Needs a key; RefreshText checks for one before calling. ClientGetText answers when the
    // system or its getText function is missing.
    const std::string text = getText ? getText(*textKey_) : ClientGetText(textKey_->c_str());
    SetText(text.c_str(), text.size());
}

void DialogText::RefreshText() {
    if (textKey_) {
        localize();
        RebuildText(true);
    }
}

std::int32_t DialogText::DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                       std::intptr_t param2) {
    DialogText* text = item->AsText();
    if (text != nullptr) {
        text->handleMessage(message, param1);
    }
    // The base worker receives the message as well, handled or not, and its result is the one
    // returned.
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void DialogText::handleMessage(std::uint32_t message, std::intptr_t param1) {
    if (message == DialogMessage::Create) {
        RefreshText();
    } else if (message == DialogMessage::Destroy) {
        if (background_) {
            background_->Clear();
        }
    } else if (message == DialogMessage::LeftHold && DialogClass::IsTextFamily(GetType()) && param1 != 0) {
        // For this message param1 carries the address of an input record. GetType is virtual, so a
        // derived item outside the text family opens no options.
        openChatOptions(*reinterpret_cast<const DialogInputRecord*>(param1));
    }
}

void DialogText::openChatOptions(const DialogInputRecord& record) {
    std::string runText;
    const std::int32_t run = renderCache_->HitTest(record, runText);
    DialogSystem* system = GetDialogSystem();
    // A negative run means that the cursor hit no part of the text.
    if (run < 0 || system == nullptr || !system->IsDialogOpen(kGameDialog)) {
        return;
    }
    // The dialog must be open before the menu is filled. If filling fails for this run it is
    // closed again, so no unfilled menu stays on screen.
    if (system->OpenDialog(kChatOptionDialog, 0, 0) && !OpenChatOptionMenu(this, run)) {
        system->CloseDialog(kChatOptionDialog);
    }
}

std::int32_t DialogText::DefaultShow(DialogItem* item) {
    DialogText* text = item->AsText();
    if (text == nullptr) {
        return 1;
    }
    const ItemViewport* viewport = item->GetViewport();
    const DialogRectF clip = viewport != nullptr ? viewport->pixels : DialogRectF{};
    // The clip lasts until the function returns and so covers the picture, the labels and the
    // outline.
    ScissorClip scope(clip.x, clip.y, clip.w, clip.h);
    // Drawn before the labels so that it lies behind them.
    if (text->background_ && text->background_->GetFrameCount() > 0) {
        text->background_->Draw();
    }
    text->visitLabels();
    const DialogSystem* system = item->GetDialogSystem();
    if (system != nullptr && system->GetClientServices().isDebugEnabled &&
        system->GetClientServices().isDebugEnabled()) {
        item->DrawOutline();
    }
    return 1;
}

void DialogText::visitLabels() {
    if (text_.empty()) {
        return;
    }
    DialogTextRenderCache& cache = *renderCache_;
    // A text that was set but not laid out yet has no labels, so they are built at the first draw.
    if (cache.labels.empty()) {
        cache.Build(false);
    }
    engine::Director* director = engine::Director::getInstance();
    for (engine::Label* label : cache.labels) {
        label->visit(director->getRenderer(), director->getMatrix(engine::Director::MatrixStackType::MODELVIEW),
                     engine::Node::FLAGS_TRANSFORM_DIRTY);
    }
}
