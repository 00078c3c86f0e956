#pragma once

// The layout check: opens every dialog of an interface configuration with the
// real dialog system, its work functions and its fonts (but no client: no
// world, no connection), at a window size and in a language, lets its slides
// settle, and reports what a player could not read (texts wholly outside the
// window are not seen and not checked):
//   - Overflow: a text drawn beyond its item's rectangle (a text with a
//     viewport is clipped by design and only has to stay in the window), or
//     beyond the window;
//   - Overlap: two visible items of one dialog whose drawn texts overlap;
//   - NoBackground: a text, button caption or text field with no opaque
//     picture of its own dialog drawn under the whole of it;
//   - Covered: of two dialogs open side by side, a text of the first under a
//     text or an opaque picture of the second.
// It needs the director's GL view (labels are drawn with real fonts) and the
// file search paths pointed at the game folder.

#include <cstdint>
#include <string>
#include <vector>

namespace layout_check {

struct Screen {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string language;
};

enum class Fault { NotOpened, Overflow, Overlap, NoBackground, Covered };

struct Report {
    Fault fault = Fault::Overflow;
    Screen screen;
    std::string dialog;
    // The item's path below its dialog ("Panel::Title"), and the other
    // item's (with its dialog's name for Covered); empty when none.
    std::string item;
    std::string other;
    // The drawn text, for the reader of the report.
    std::string text;
    // Where it is drawn and its item's rectangle, in interface units, as
    // "x,y wxh in x,y wxh"; empty for a dialog that was not checked.
    std::string where;
};

// Two dialogs the game opens side by side; the second opens last.
struct DialogPair {
    std::string first;
    std::string second;
};

// Panels of one dialog that the game shows one at a time, by their paths
// below the dialog ("MainPanel::AuthPanel"): each is checked with the others
// hidden.
struct AlternatePanels {
    std::string dialog;
    std::vector<std::string> panels;
};

struct Options {
    // The interface configuration ("ui/ui.xml"), found through the search
    // paths.
    std::string configPath = "ui/ui.xml";
    // The sprite sheet the configuration's pictures name, without extension;
    // empty for none.
    std::string sheet = "textures/atlas/interface";
    std::vector<Screen> screens;
    std::vector<DialogPair> pairs;
    std::vector<AlternatePanels> alternates;
    // Only these dialogs; empty for every dialog of the first group.
    std::vector<std::string> dialogs;
};

// One line a report.
std::string Describe(const Report& report);

// Every report of every screen; a configuration that cannot be read is one
// NotOpened report with an empty dialog.
std::vector<Report> CheckLayouts(const Options& options);

} // namespace layout_check
