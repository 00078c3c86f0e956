/*
 * Draws a Yes/No dialog with plain Xlib and Xft and turns keys, clicks and the closing of the
 * window into an answer. ask() runs open, layOut, create and answer in that order: measuring needs
 * the font, the window needs the measured size, and painting waits for an Expose event. The steps
 * share the connection, font, lines and sizes as members, and release() frees what was reached.
 * questionWindowButtons gives the button places for both painting and hit tests, so the two agree
 * as long as both pass the same size.
 */
#include "os/question_window.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

namespace os {

namespace {

constexpr const char* kFontPattern = "sans-11";
constexpr std::int32_t kMargin = 20;
constexpr std::int32_t kMinWidth = 320;
constexpr std::int32_t kMaxTextWidth = 560;
constexpr std::int32_t kButtonWidth = 90;
constexpr std::int32_t kButtonHeight = 30;
constexpr std::int32_t kButtonGap = 20;
constexpr const char* kYesLabel = "Yes";
constexpr const char* kNoLabel = "No";

// The window's X resources, released together.
class QuestionWindow {
public:
    // Keeps a reference, not a copy: the request must outlive this object, as it does in
    // askInQuestionWindow.
    explicit QuestionWindow(const MessageBoxRequest& request) : request_(request) {}
    ~QuestionWindow() { release(); }
    QuestionWindow(const QuestionWindow&) = delete;
    QuestionWindow& operator=(const QuestionWindow&) = delete;

    QuestionAnswer ask() {
        if (!open()) {
            return QuestionAnswer::Unavailable;
        }
        layOut();
        create();
        return answer();
    }

private:
    // May fail with the display already open; the destructor then closes it.
    bool open() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            return false;
        }
        screen_ = DefaultScreen(display_);
        font_ = XftFontOpenName(display_, screen_, kFontPattern);
        return font_ != nullptr;
    }

    std::int32_t textWidth(const std::string& text) const {
        XGlyphInfo extents{};
        XftTextExtentsUtf8(display_, font_, reinterpret_cast<const FcChar8*>(text.data()),
                           static_cast<int>(text.size()), &extents);
        // The advance, not the width of the ink, so blanks at the end of a line count too.
        return extents.xOff;
    }

    // The text's lines, long ones broken between words.
    void layOut() {
        std::string paragraph;
        // The added line break makes the loop hand over the last paragraph as well.
        const std::string text = request_.message + "\n";
        for (char c : text) {
            if (c != '\n') {
                paragraph += c;
                continue;
            }
            wrap(paragraph);
            paragraph.clear();
        }
        // Starts from the two buttons and their gap, 90 + 20 + 90 = 200, so that they fit under a
        // short text. With both margins that is 240, which kMinWidth raises to 320.
        std::int32_t widest = 2 * kButtonWidth + kButtonGap;
        for (const std::string& line : lines_) {
            widest = std::max(widest, textWidth(line));
        }
        width_ = std::max(kMinWidth, widest + 2 * kMargin);
        lineHeight_ = font_->ascent + font_->descent;
        // Margin, text, margin, buttons, margin: two lines of 18 pixels give 20 + 36 + 20 + 30 +
        // 20 = 126.
        height_ = kMargin + static_cast<std::int32_t>(lines_.size()) * lineHeight_ + kMargin + kButtonHeight + kMargin;
    }

    // Fills lines word by word up to kMaxTextWidth. An empty paragraph still adds one empty line,
    // which keeps the blank lines of the message. Two blanks in a row yield an empty word, so
    // spacing inside a line survives; blanks at the start of a paragraph are dropped, because an
    // empty line takes the next word without a blank.
    void wrap(const std::string& paragraph) {
        std::string line;
        std::size_t at = 0;
        while (at <= paragraph.size()) {
            std::size_t blank = paragraph.find(' ', at);
            std::string word = paragraph.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
            std::string longer = line.empty() ? word : line + " " + word;
            // A line's first word is taken however long it is: a single word wider than the limit
            // is not split and widens the window instead.
            if (!line.empty() && textWidth(longer) > kMaxTextWidth) {
                lines_.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            if (blank == std::string::npos) {
                break;
            }
            at = blank + 1;
        }
        lines_.push_back(line);
    }

    void create() {
        const Window root = RootWindow(display_, screen_);
        window_ =
            XCreateSimpleWindow(display_, root, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 1,
                                BlackPixel(display_, screen_), WhitePixel(display_, screen_));
        Xutf8SetWMProperties(display_, window_, request_.title.c_str(), request_.title.c_str(), nullptr, 0, nullptr,
                             nullptr, nullptr);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(request_.title.data()),
                        static_cast<int>(request_.title.size()));
        Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        // Format 32 means an array of C long to Xlib, even where long has 64 bits. Atom has that
        // size, so its address can be passed directly.
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
        if (request_.ownerWindow != 0) {
            XSetTransientForHint(display_, window_, static_cast<Window>(request_.ownerWindow));
        }
        // A fixed size: the layout is made for it.
        XSizeHints* size = XAllocSizeHints();
        size->flags = PMinSize | PMaxSize;
        size->min_width = size->max_width = width_;
        size->min_height = size->max_height = height_;
        XSetWMNormalHints(display_, window_, size);
        XFree(size);
        // Asks the window manager to send a message when the user closes the window. Without it
        // the manager may cut the X connection, and no answer could be returned.
        deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &deleteWindow_, 1);
        // Selected before mapping, so that the first Expose, which triggers the painting, is not
        // missed.
        XSelectInput(display_, window_, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask);
        Visual* visual = DefaultVisual(display_, screen_);
        Colormap colormap = DefaultColormap(display_, screen_);
        draw_ = XftDrawCreate(display_, window_, visual, colormap);
        // The result is kept because paint() draws nothing without the colour and release() may
        // free it only if it was allocated.
        colorReady_ = XftColorAllocName(display_, visual, colormap, "black", &color_) != 0;
        XMapRaised(display_, window_);
        XFlush(display_);
    }

    void drawText(const std::string& text, std::int32_t x, std::int32_t baseline) {
        XftDrawStringUtf8(draw_, &color_, font_, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                          static_cast<int>(text.size()));
    }

    void paint() {
        if (draw_ == nullptr || !colorReady_) {
            return;
        }
        // Xft blends smoothed text into what is there, so painting again without clearing would
        // make the letters heavier.
        XClearWindow(display_, window_);
        std::int32_t baseline = kMargin + font_->ascent;
        for (const std::string& line : lines_) {
            drawText(line, kMargin, baseline);
            baseline += lineHeight_;
        }
        const GC gc = DefaultGC(display_, screen_);
        const char* labels[] = {kYesLabel, kNoLabel};
        const auto buttons = questionWindowButtons(width_, height_);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const QuestionWindowButton& button = buttons[i];
            XDrawRectangle(display_, window_, gc, button.x, button.y, static_cast<unsigned>(button.width),
                           static_cast<unsigned>(button.height));
            const std::string label = labels[i];
            // Centres the label. With ascent 14 and descent 4 in a button 30 high, the baseline
            // lies (30 + 14 - 4) / 2 = 20 below its top, which leaves 6 pixels above and below the
            // text.
            drawText(label, button.x + (button.width - textWidth(label)) / 2,
                     button.y + (button.height + font_->ascent - font_->descent) / 2);
        }
        XFlush(display_);
    }

    static bool inside(const QuestionWindowButton& button, int x, int y) {
        return x >= button.x && x < button.x + button.width && y >= button.y && y < button.y + button.height;
    }

    // Waits for the player's answer.
    QuestionAnswer answer() {
        for (;;) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
            case Expose:
                // count tells how many Expose events still follow. paint() redraws the whole
                // window, so once after the last is enough.
                if (event.xexpose.count == 0) {
                    paint();
                }
                break;
            case KeyPress: {
                // Index 0 is the key without Shift, so "Y" and "y" both arrive as XK_y.
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                if (key == XK_y || key == XK_Return || key == XK_KP_Enter) {
                    return QuestionAnswer::Yes;
                }
                if (key == XK_n || key == XK_Escape) {
                    return QuestionAnswer::No;
                }
                break;
            }
            case ButtonRelease: {
                const auto buttons = questionWindowButtons(width_, height_);
                if (event.xbutton.button == Button1 && inside(buttons[0], event.xbutton.x, event.xbutton.y)) {
                    return QuestionAnswer::Yes;
                }
                if (event.xbutton.button == Button1 && inside(buttons[1], event.xbutton.x, event.xbutton.y)) {
                    return QuestionAnswer::No;
                }
                break;
            }
            case ClientMessage:
                if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_) {
                    return QuestionAnswer::No;
                }
                break;
            default:
                break;
            }
        }
    }

    // The connection goes last, because the other calls need it. The members are not reset, so
    // this may run only once, from the destructor.
    void release() {
        if (display_ == nullptr) {
            return;
        }
        if (colorReady_) {
            XftColorFree(display_, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_), &color_);
        }
        if (draw_ != nullptr) {
            XftDrawDestroy(draw_);
        }
        if (font_ != nullptr) {
            XftFontClose(display_, font_);
        }
        if (window_ != 0) {
            XDestroyWindow(display_, window_);
        }
        XCloseDisplay(display_);
    }

    const MessageBoxRequest& request_;
    Display* display_ = nullptr;
    int screen_ = 0;
    XftFont* font_ = nullptr;
    XftDraw* draw_ = nullptr;
    XftColor color_{};
    bool colorReady_ = false;
    Window window_ = 0;
    Atom deleteWindow_ = 0;
    std::vector<std::string> lines_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t lineHeight_ = 0;
};

} // namespace

// Centres both buttons as a group above the lower margin. For 320 by 126, y is 126 - 20 - 30 = 76,
// Yes starts at (320 - 180 - 20) / 2 = 60 and No at 60 + 90 + 20 = 170.
std::array<QuestionWindowButton, 2> questionWindowButtons(std::int32_t width, std::int32_t height) {
    const std::int32_t y = height - kMargin - kButtonHeight;
    const std::int32_t left = (width - 2 * kButtonWidth - kButtonGap) / 2;
    return {QuestionWindowButton{left, y, kButtonWidth, kButtonHeight},
            QuestionWindowButton{left + kButtonWidth + kButtonGap, y, kButtonWidth, kButtonHeight}};
}

QuestionAnswer askInQuestionWindow(const MessageBoxRequest& request) {
    QuestionWindow window(request);
    return window.ask();
}

} // namespace os
