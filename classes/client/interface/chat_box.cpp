/*
 * Keeps two bounded queues, shown messages and sent lines, and turns the first into the text of a
 * dialog item. FillText picks from the newest end of what AddLine stored and lays the picks out
 * again with one line fewer until they fit. AddSentLine and the two step methods share the cursor:
 * recording puts it past the newest line and stepping moves it. The step methods return pointers
 * into the queue, so a later AddSentLine can leave them dangling.
 */
#include "classes/client/interface/chat_box.h"

#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The markup's line break: a backslash and the letter n.
constexpr const char* kMarkupLineBreak = "\\n";

void AppendLines(DialogText& text, const std::vector<const ChatBoxLine*>& shown) {
    text.ClearText();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i != 0) {
            text.AppendText(kMarkupLineBreak);
        }
        text.AppendText(shown[i]->text.c_str(), shown[i]->text.size());
    }
    text.RebuildText(true);
}

// The border counts at top and bottom: H 100 with a border of 4 leaves 92 for the text.
bool Fits(const DialogText& text) {
    return text.GetRenderCache().height <= static_cast<float>(text.H - 2 * text.InnerBorderH);
}

} // namespace

void ChatBox::AddLine(std::int32_t channelBits, const std::string& text) {
    // The list settles at 999 lines: with 998 this branch appends, with 999 the sum reaches 1000
    // and the buffer is reused below.
    if (lines.empty() || lines.size() + 1 < kMaxLines) {
        lines.push_back({channelBits, text});
        if (lines.size() >= kMaxLines) {
            lines.pop_front();
        }
        return;
    }
    // A full box drops its oldest line for the new one: the new text goes
    // into the dropped line's buffer, which spares a busy chat an allocation
    // and a free per line.
    std::string reused = std::move(lines.front().text);
    lines.pop_front();
    reused.assign(text);
    lines.push_back({channelBits, std::move(reused)});
}

void ChatBox::FillText(DialogText* text) const {
    if (text == nullptr) {
        return;
    }
    std::vector<const ChatBoxLine*> shown;
    // Lines the mask hides do not count towards the twelve.
    for (auto line = lines.rbegin(); line != lines.rend() && shown.size() < kMaxShownLines; ++line) {
        if ((line->channelBits & channelMask) != 0) {
            shown.push_back(&*line);
        }
    }
    std::reverse(shown.begin(), shown.end());
    text->ClearText();
    while (!shown.empty()) {
        AppendLines(*text, shown);
        if (Fits(*text) || shown.size() == 1) {
            return;
        }
        shown.erase(shown.begin());
    }
}

void ChatBox::AddSentLine(const char* line) {
    if (line != nullptr && *line != '\0') {
        // Copied before the erase, since the argument may point into a stored sent line.
        const std::string sent(line);
        const auto equal = std::find_if(sentLines.begin(), sentLines.end(),
                                        [&sent](const ChatBoxLine& old) { return old.text == sent; });
        if (equal != sentLines.end()) {
            sentLines.erase(equal);
        }
        sentLines.push_back({kSentLineBits, sent});
        if (sentLines.size() > kMaxSentLines) {
            sentLines.pop_front();
        }
    }
    cursor = sentLines.size();
}

const std::string* ChatBox::PreviousSentLine() {
    if (cursor == 0 || sentLines.empty()) {
        return nullptr;
    }
    cursor = std::min(cursor, sentLines.size()) - 1;
    return &sentLines[cursor].text;
}

const std::string* ChatBox::NextSentLine() {
    // Stepping past the newest line parks the cursor behind it, so PreviousSentLine then returns
    // that newest line again.
    if (cursor + 1 >= sentLines.size()) {
        cursor = sentLines.size();
        return nullptr;
    }
    ++cursor;
    return &sentLines[cursor].text;
}
