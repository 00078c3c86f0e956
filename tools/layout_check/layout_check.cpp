/*
 * Opens dialogs in a dialog system built anew for one screen, and reports texts that overflow,
 * overlap, lack a background or are covered by a second dialog. CheckLayouts loads the sprite
 * sheet, then runs one Checker per screen, which takes each dialog or pair through Open, a check
 * and Close. Collect turns the live items into boxes with a drawing order, and the checks compare
 * those boxes in interface units rather than rendered pixels. Faults pass through Add into one
 * report list shared by the screens, and the line made by Describe is also the key that drops
 * repeats.
 */
#include "tools/layout_check/layout_check.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"
#include "classes/client/dialogsystem/workfunctions/work_function_registry.h"
#include "classes/common/client_services.h"
#include "classes/common/sprite_shader.h"
#include "engine/core/autorelease_pool.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_frame_cache.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace layout_check {

namespace {

// Update steps run after a dialog opens, so that its slides reach their
// place (a slide takes well under a hundred steps).
constexpr int kSettleSteps = 150;
// A label's box spans the font's whole line height, more than the glyphs'
// ink: boxes that overlap or overflow by less than this (interface units)
// are taken to touch only.
constexpr float kSlack = 1.0f;
// A picture at least this opaque hides what is behind it.
constexpr std::uint8_t kOpaqueAlpha = 230;
// The spacing of the points of a text that must each lie on a background.
constexpr float kSampleStep = 2.0f;

// A rectangle by its edges, in interface units, y downwards.
struct Box {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    // A box without width or height counts as empty, and so does one whose edges have crossed.
    // Intersect and Shrink rely on this to signal that nothing is left.
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// Boxes that do not meet give crossed edges instead of a special value: 0 to 20 and 30 to 50 give
// left 30 and right 20. Callers have to ask Empty() before they use the result as an area.
Box Intersect(const Box& a, const Box& b) {
    return Box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

Box Shrink(const Box& box, float by) {
    return Box{box.left + by, box.top + by, box.right - by, box.bottom - by};
}

// Whether `inner` lies inside `outer` widened by `slack`.
bool Inside(const Box& outer, const Box& inner, float slack) {
    return inner.left >= outer.left - slack && inner.top >= outer.top - slack && inner.right <= outer.right + slack &&
           inner.bottom <= outer.bottom + slack;
}

// No parent position is added, so X and Y are taken as absolute interface units, the same space as
// the text and window boxes they are compared with.
Box ItemBox(const DialogItem& item) {
    return Box{static_cast<float>(item.X), static_cast<float>(item.Y), static_cast<float>(item.X + item.W),
               static_cast<float>(item.Y + item.H)};
}

// Looks at the item's own flags and not at its parents'. An item flagged Deleted counts as not
// shown even while its Visible flag is still set.
bool Shown(const DialogItem& item) {
    return item.HasFlag(DialogItemFlag::Visible) && !item.HasFlag(DialogItemFlag::Deleted);
}

// Rounds the position and the size, not the far edges: a box from 10.4 to 60.6 across and 5 to 25
// down becomes "10,5 50x20". As this text ends up in the key used by Add, boxes that differ by
// less than the rounding read as the same fault.
std::string BoxText(const Box& box) {
    const auto n = [](float value) { return std::to_string(static_cast<int>(std::lround(value))); };
    return n(box.left) + "," + n(box.top) + " " + n(box.right - box.left) + "x" + n(box.bottom - box.top);
}

// Joins the names from the item upwards and stops before the topmost parent, the dialog's root,
// because Describe and CheckPair put the dialog's name in front themselves. An item without a name
// appears as "#" and its id, as in "MainPanel::#57".
std::string PathOf(const DialogItem& item) {
    std::string path = item.HasName() ? item.GetName() : "#" + std::to_string(item.Id);
    for (const DialogItem* parent = item.GetParent(); parent != nullptr && parent->GetParent() != nullptr;
         parent = parent->GetParent()) {
        path = (parent->HasName() ? parent->GetName() : "#" + std::to_string(parent->Id)) + "::" + path;
    }
    return path;
}

// The opacity set on the first frame decides; the alpha of the texture's pixels is not read. A
// sprite without frames hides nothing.
bool OpaqueSprite(SpriteShader& sprite) {
    const std::vector<engine::Sprite*>& frames = sprite.GetFrames();
    return !frames.empty() && frames.front()->getOpacity() >= kOpaqueAlpha;
}

// What a dialog shows: its texts (with text fields) and its opaque pictures,
// each with its place in the drawing order.
struct DrawnText {
    const DialogItem* item = nullptr;
    // Index in the dialog system's item list: a larger one is drawn later, so on top. A text and a
    // picture that come from the same item share one value.
    std::size_t order = 0;
    Box box;
    // Clipped to a viewport: only the window bounds it.
    bool clipped = false;
    // The text without its markup, or a text field's placeholder key in square brackets.
    std::string text;

    std::string Where() const { return BoxText(box) + " in " + BoxText(ItemBox(*item)); }
};

struct DrawnPicture {
    const DialogItem* item = nullptr;
    std::size_t order = 0;
    Box box;
};

struct Shown_ {
    std::vector<DrawnText> texts;
    std::vector<DrawnPicture> pictures;
};

// Checks one screen. It keeps references to the options and the report list, so both must outlive
// it, and its private methods work only while Run has a dialog system in place.
class Checker {
public:
    Checker(const Options& options, const Screen& screen, std::vector<Report>& reports)
        : options_(options), screen_(screen), reports_(reports) {}

    void Run() {
        // The dialog system alone, with the game's work functions but no
        // client: every dialog opens as its layout and work functions make
        // it, without a world or a connection to close it again.
        DialogSystem system;
        // Set before the services are handed over, because their text lookups go through this
        // pointer. It borrows the local system and is reset to null before that system is
        // destroyed.
        system_ = &system;
        DialogClientServices services;
        services.getLanguageCode = [this] { return screen_.language; };
        services.isUiEditorMode = [] { return false; };
        services.isWinterSeason = [] { return false; };
        services.getText = [this](const std::string& key) { return system_->GetLocalizationTable().Find(key); };
        system.SetClientServices(services);
        SetClientTextServices([this](const char* key) { return system_->GetLocalizationTable().Find(key); }, {});
        system.SetWorkFunctionRegistrar(&RegisterWorkFunctions);
        system.SetWindowSize(static_cast<float>(screen_.width), static_cast<float>(screen_.height));
        if (system.LoadConfig(engine::FileUtils::getInstance()->fullPathForFilename(options_.configPath))) {
            // Computed once per screen, after the window size and the configuration are in place,
            // since it reads the system's scale and offsets. The checks that follow compare with
            // this box.
            window_ = WindowBox();
            CheckAll();
        } else {
            // A configuration that fails to load has to leave a report, because an empty list
            // reads as a passed check.
            Add(Report{Fault::NotOpened, screen_, "", options_.configPath, "", "the configuration cannot be read", ""});
        }
        // These services are set outside the checker and hold a lambda that captures it. Left in
        // place, they would point to a dead object once this screen is done.
        SetClientTextServices({}, {});
        system.CloseAllDialogs();
        system.RemoveDeletedItems();
        system_ = nullptr;
    }

private:
    // The same fault seen twice (a dialog checked once per alternate panel)
    // is reported once.
    void Add(Report report) {
        // The key is built before the report is moved away. It contains the screen, so a set per
        // Checker is enough to tell the repeats within one screen.
        if (seen_.insert(Describe(report)).second) {
            reports_.push_back(std::move(report));
        }
    }

    void CheckAll() {
        // Close runs even when Open fails, as a failed Open may leave dialogs open: the first of a
        // pair, or one that was still there when its partner closed itself. Without it they would
        // still be open during the next check.
        for (const std::string& name : DialogNames()) {
            if (Open({name})) {
                CheckDialog(name);
            }
            Close();
        }
        for (const DialogPair& pair : options_.pairs) {
            if (Open({pair.first, pair.second})) {
                CheckPair(pair);
            }
            Close();
        }
    }

    std::vector<std::string> DialogNames() const {
        // Dialogs named in the options replace the whole list of group 0; they are not added to
        // it. The pairs are checked in either case.
        if (!options_.dialogs.empty()) {
            return options_.dialogs;
        }
        std::vector<std::string> names;
        for (const DialogInfo* info : system_->GetDialogsOfGroup(0)) {
            names.push_back(info->name);
        }
        return names;
    }

    // Undoes the mapping pixel = unit * scale + offset for the window's corners. With a width of
    // 1280, a scale of 1.25 and an offset of 140, the window runs from -112 to 912 units across,
    // so a negative coordinate can still be on screen.
    Box WindowBox() const {
        const float scale = system_->GetInterfaceScale();
        const float offsetX = system_->GetInterfaceOffsetX();
        const float offsetY = system_->GetInterfaceOffsetY();
        return Box{-offsetX / scale, -offsetY / scale, (static_cast<float>(screen_.width) - offsetX) / scale,
                   (static_cast<float>(screen_.height) - offsetY) / scale};
    }

    bool Open(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (!system_->OpenDialog(name.c_str())) {
                Add(Report{Fault::NotOpened, screen_, name, "", "", "the dialog does not open", ""});
                return false;
            }
        }
        // The steps run after all the names are open, so that both dialogs of a pair settle
        // together. They also give a dialog time to close itself, which is why the open state is
        // asked again below.
        for (int step = 0; step < kSettleSteps; ++step) {
            system_->Update();
        }
        for (const std::string& name : names) {
            if (!system_->IsDialogOpen(name.c_str())) {
                Add(Report{Fault::NotOpened, screen_, name, "", "", "the dialog closed itself", ""});
                return false;
            }
        }
        return true;
    }

    void Close() {
        system_->CloseAllDialogs();
        system_->RemoveDeletedItems();
        // No main loop runs between two dialogs here, so the pool is emptied by hand. Otherwise
        // the autoreleased objects of all the dialogs would pile up until the end of the check.
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    // The dialog's shown texts and opaque pictures in drawing order.
    Shown_ Collect(const std::string& name) {
        Shown_ shown;
        const DialogInfo* info = system_->GetDialogInfo(name.c_str());
        // An unknown dialog or one without a root gives empty lists, which the checks take as
        // nothing to report.
        if (info == nullptr || info->rootItem == nullptr) {
            return shown;
        }
        const std::int32_t rootId = info->rootItem->Id;
        // The list holds the items of all open dialogs, so those of a pair's other dialog are
        // filtered out by root id. The order stays the index in the full list.
        const auto& items = system_->GetItems();
        for (std::size_t order = 0; order < items.size(); ++order) {
            DialogItem* item = items[order].get();
            if (!Shown(*item) || system_->GetRootId(item->Id) != rootId) {
                continue;
            }
            AddPicture(*item, order, shown.pictures);
            AddText(*item, order, shown.texts);
            // What lies wholly outside the window is not seen.
            if (!shown.texts.empty() && shown.texts.back().item == item &&
                Intersect(shown.texts.back().box, window_).Empty()) {
                // The item comparison above makes sure that the last entry was added for this
                // item. Without it, an item that has no text could drop the text of an earlier
                // one.
                shown.texts.pop_back();
            }
        }
        return shown;
    }

    static void AddPicture(DialogItem& item, std::size_t order, std::vector<DrawnPicture>& out) {
        bool opaque = false;
        if (DialogButton* button = item.AsButton()) {
            // A button is judged by its normal state alone, so a plate that appears only in
            // another state does not count as a background.
            opaque = OpaqueSprite(button->GetStateSprite(DialogButton::kNormalSprite));
        } else if (DialogText* text = item.AsText()) {
            opaque = text->GetBackground() != nullptr && OpaqueSprite(*text->GetBackground());
        } else if (DialogTextField* field = item.AsTextField()) {
            // The field's own box, named by its "Sprite".
            opaque = !field->Sprite.name.empty();
        } else if (DialogImage* image = item.AsImage(); image != nullptr && image->GetType() == DialogClass::Image) {
            opaque = OpaqueSprite(image->GetSprite());
        }
        if (!opaque) {
            return;
        }
        Box box = ItemBox(item);
        if (const ItemViewport* viewport = item.GetViewport()) {
            const DialogRectF& clip = viewport->logical;
            // The part of a picture that its viewport cuts off is not drawn, so it must not serve
            // as a background or as a cover.
            box = Intersect(box, Box{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h});
        }
        out.push_back(DrawnPicture{&item, order, box});
    }

    static void AddText(DialogItem& item, std::size_t order, std::vector<DrawnText>& out) {
        if (DialogTextField* field = item.AsTextField()) {
            // A field is represented by its whole item box, not by measured glyphs. Marking it as
            // clipped skips the comparison with its own item, and only the window bounds it.
            out.push_back(DrawnText{&item, order, ItemBox(item), true, "[" + field->PlaceHolderKey + "]"});
            return;
        }
        DialogText* text = item.AsText();
        if (text == nullptr || text->GetText().empty()) {
            return;
        }
        DialogTextRenderCache& cache = text->GetRenderCache();
        // The size is known only once the labels exist, so they are built here when the cache has
        // none. A text that still has no labels afterwards is left out.
        if (cache.labels.empty()) {
            text->RebuildText(false);
        }
        if (cache.labels.empty()) {
            return;
        }
        // The box comes from where the text was placed and how large it turned out, not from the
        // item's rectangle. The difference between the two is what the overflow check looks for.
        Box box{text->placedX, text->placedY, text->placedX + cache.width, text->placedY + cache.height};
        bool clipped = false;
        if (const ItemViewport* viewport = item.GetViewport()) {
            const DialogRectF& clip = viewport->logical;
            box = Intersect(box, Box{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h});
            clipped = true;
        }
        // A text scrolled wholly out of its viewport has nothing left to check.
        if (box.Empty()) {
            return;
        }
        out.push_back(DrawnText{&item, order, box, clipped, DialogText::StripMarkup(text->GetText())});
    }

    // A dialog with alternate panels is checked once for each of them, with
    // the others of its group hidden and only the first of every other group
    // shown.
    void CheckDialog(const std::string& name) {
        std::vector<std::vector<DialogItem*>> groups;
        for (const AlternatePanels& alternate : options_.alternates) {
            if (alternate.dialog != name) {
                continue;
            }
            std::vector<DialogItem*> panels;
            for (const std::string& path : alternate.panels) {
                if (DialogItem* panel = system_->FindItemByPath(name + "::" + path)) {
                    panels.push_back(panel);
                }
            }
            groups.push_back(panels);
        }
        if (groups.empty()) {
            CheckShown(name);
            return;
        }
        // Groups vary one at a time rather than in all combinations: groups of 8 and 2 panels take
        // 8 + 2 = 10 passes, not 16. The pass with the first panel of both groups comes up twice,
        // and Add drops its repeated faults.
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (DialogItem* shown : groups[g]) {
                std::vector<DialogItem*> hidden;
                for (std::size_t h = 0; h < groups.size(); ++h) {
                    for (std::size_t i = 0; i < groups[h].size(); ++i) {
                        // In the group under test the chosen panel stays; in the other groups the
                        // first one does.
                        const bool keep = h == g ? groups[h][i] == shown : i == 0;
                        if (!keep) {
                            hidden.push_back(groups[h][i]);
                        }
                    }
                }
                for (DialogItem* panel : hidden) {
                    panel->Suspend();
                }
                CheckShown(name);
                // Exactly the panels suspended above are restored, so that the next pass starts
                // from the dialog as it was opened.
                for (DialogItem* panel : hidden) {
                    panel->Restore();
                }
            }
        }
    }

    void CheckShown(const std::string& name) {
        // Collected anew in each pass, since suspending panels changes which items are shown.
        const Shown_ shown = Collect(name);
        for (const DrawnText& text : shown.texts) {
            // Two limits apply. The item's own box allows kSlack, so with a right edge at 200 a
            // text ending at 200.8 passes and one ending at 201.5 is reported; a clipped text
            // skips this test. The window's edge allows nothing.
            const bool outsideItem = !text.clipped && !Inside(ItemBox(*text.item), text.box, kSlack);
            if (outsideItem || !Inside(window_, text.box, 0.0f)) {
                Add(Report{Fault::Overflow, screen_, name, PathOf(*text.item), "", text.text, text.Where()});
            }
            if (!OnBackground(text, shown.pictures)) {
                Add(Report{Fault::NoBackground, screen_, name, PathOf(*text.item), "", text.text, text.Where()});
            }
        }
        for (std::size_t i = 0; i < shown.texts.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.texts.size(); ++j) {
                const DrawnText& a = shown.texts[i];
                const DrawnText& b = shown.texts[j];
                // Both boxes shrink, so two texts must overlap by more than twice kSlack to count.
                // If one ends at 100, a neighbour starting at 98.5 leaves 99 against 99.5 and
                // passes, while one starting at 97 leaves 99 against 98 and is an overlap.
                const Box common = Intersect(Shrink(a.box, kSlack), Shrink(b.box, kSlack));
                if (!common.Empty() && !Hidden(common, a, b, shown.pictures)) {
                    Add(Report{Fault::Overlap, screen_, name, PathOf(*a.item), PathOf(*b.item), a.text + " / " + b.text,
                               a.Where() + " / " + b.Where()});
                }
            }
        }
    }

    // Whether an opaque picture drawn between the two texts (a box opened
    // over a window, with its own texts) hides the first where the two
    // meet: then they do not mix. The second's own plate does not count: a
    // button laid over a caption still covers it.
    static bool Hidden(const Box& common, const DrawnText& a, const DrawnText& b,
                       const std::vector<DrawnPicture>& pictures) {
        const DrawnText& under = a.order < b.order ? a : b;
        const DrawnText& over = a.order < b.order ? b : a;
        return std::any_of(pictures.begin(), pictures.end(), [&](const DrawnPicture& picture) {
            // The strict comparisons leave out pictures that belong to either text's own item. One
            // picture has to contain the whole common area; two that cover it only together do not
            // count.
            return picture.order > under.order && picture.order < over.order && Inside(picture.box, common, 0.0f);
        });
    }

    // Every sample point of the text lies on an opaque picture of its
    // dialog drawn before it (a button's plate is drawn before its caption).
    static bool OnBackground(const DrawnText& text, const std::vector<DrawnPicture>& pictures) {
        const Box area = Shrink(text.box, kSlack);
        const auto covered = [&](float x, float y) {
            return std::any_of(pictures.begin(), pictures.end(), [&](const DrawnPicture& picture) {
                // Equal order is allowed because a button or a text with a background brings its
                // own plate. Unlike in Hidden, neighbouring points may lie on different pictures,
                // so a background can be made of several pieces.
                return picture.order <= text.order && picture.box.Contains(x, y);
            });
        };
        // The loops run one step past the end and clamp the point, so the far edges are sampled
        // too. An area from 0 to 5 is tested at 0, 2, 4 and 5.
        for (float y = area.top; y <= area.bottom + kSampleStep; y += kSampleStep) {
            for (float x = area.left; x <= area.right + kSampleStep; x += kSampleStep) {
                if (!covered(std::min(x, area.right), std::min(y, area.bottom))) {
                    return false;
                }
            }
        }
        return true;
    }

    void CheckPair(const DialogPair& pair) {
        // The second dialog is taken to lie over the first without comparing their orders, and
        // only the first one's texts are checked. Any contact with the shrunk text is enough, even
        // if part of it stays readable.
        const Shown_ under = Collect(pair.first);
        const Shown_ over = Collect(pair.second);
        for (const DrawnText& text : under.texts) {
            const Box area = Shrink(text.box, kSlack);
            const DialogItem* cover = nullptr;
            for (const DrawnPicture& picture : over.pictures) {
                if (!Intersect(area, picture.box).Empty()) {
                    cover = picture.item;
                    break;
                }
            }
            for (const DrawnText& other : over.texts) {
                // Texts of the upper dialog matter only when no picture was found, for example a
                // caption without a plate. One cover per text is reported, and pictures take
                // precedence.
                if (cover == nullptr && !Intersect(area, Shrink(other.box, kSlack)).Empty()) {
                    cover = other.item;
                }
            }
            if (cover != nullptr) {
                // PathOf leaves out the root, so the second dialog's name is added here to show
                // which dialog the covering item belongs to.
                Add(Report{Fault::Covered, screen_, pair.first, PathOf(*text.item), pair.second + "::" + PathOf(*cover),
                           text.text, text.Where()});
            }
        }
    }

    const Options& options_;
    Screen screen_;
    // Owned by CheckLayouts and shared by the checkers of all screens, so reports are appended and
    // the earlier ones stay.
    std::vector<Report>& reports_;
    DialogSystem* system_ = nullptr;
    std::set<std::string> seen_;
    Box window_;
};

const char* FaultName(Fault fault) {
    // There is no default case, so that compilers can warn when a new Fault has no name here. The
    // return after the switch serves values outside the enumeration.
    switch (fault) {
    case Fault::NotOpened:
        return "not checked";
    case Fault::Overflow:
        return "overflow";
    case Fault::Overlap:
        return "overlap";
    case Fault::NoBackground:
        return "no background";
    case Fault::Covered:
        return "covered";
    }
    return "?";
}

// Takes the sheet's path without its extension and needs both the .plist and the .png. If either
// is not found it returns without a report. The frames go into the shared cache, so one call
// serves all the screens.
void LoadSheet(const std::string& sheet) {
    if (sheet.empty()) {
        return;
    }
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string plist = files->fullPathForFilename(sheet + ".plist");
    const std::string texture = files->fullPathForFilename(sheet + ".png");
    if (plist.empty() || texture.empty()) {
        return;
    }
    engine::ValueMap dictionary = files->getValueMapFromFile(plist);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(dictionary, texture, plist);
}

} // namespace

// Empty parts are left out, giving for example: 1280x720 en overflow: Login::Title "Sign in" at
// 10,5 50x20 in 10,5 40x20. Add compares these lines, so a new Report field that tells two faults
// apart must show up here, or the second fault is dropped.
std::string Describe(const Report& report) {
    std::string line = std::to_string(report.screen.width) + "x" + std::to_string(report.screen.height) + " " +
                       report.screen.language + " " + FaultName(report.fault) + ": " + report.dialog;
    if (!report.item.empty()) {
        line += "::" + report.item;
    }
    if (!report.other.empty()) {
        line += (report.fault == Fault::Covered ? " under " : " and ") + report.other;
    }
    if (!report.text.empty()) {
        line += " \"" + report.text + "\"";
    }
    if (!report.where.empty()) {
        line += " at " + report.where;
    }
    return line;
}

// The caller sets the file search paths and the GL view beforehand. Reports come in the order of
// the screens, and within a screen the single dialogs come before the pairs.
std::vector<Report> CheckLayouts(const Options& options) {
    LoadSheet(options.sheet);
    std::vector<Report> reports;
    for (const Screen& screen : options.screens) {
        Checker(options, screen, reports).Run();
    }
    return reports;
}

} // namespace layout_check
