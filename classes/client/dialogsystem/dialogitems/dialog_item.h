#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

class DialogSystem;
class DialogServices;
struct NamedRect;
class DialogItem;
class DialogImage;
class DialogText;
class DialogButton;
class DialogTextField;
class DialogToolTips;

// The three functions that drive an item. A work function answers 1 when it
// handled the message and -1 when not (2 on Update stops the update pass).
// Params are pointer-sized: mouse messages and requests carry records.
using WorkFunction = std::int32_t (*)(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
// The tick and the drawing function; their results are not used.
using WorkLoopFunction = std::int32_t (*)(DialogItem* item);
using WorkShowFunction = std::int32_t (*)(DialogItem* item);
// A hook installed on an item, called with the item and a small value.
using DialogHookFunction = void (*)(DialogItem* item, std::int32_t value);
using DialogHookFunctor = std::function<void(DialogItem* item, std::int32_t value)>;

// A rectangle of floats (x, y, w, h).
struct DialogRectF {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

// The clip rectangle of an item's drawing: in interface units and in
// pixels. It is in screen interface coordinates, not relative to the item.
struct ItemViewport {
    DialogRectF logical;
    DialogRectF pixels;
};

// What only some items need, made on first use and freed with the item.
struct DialogItemExData {
    // Focus owner before TakeFocus; 0 none.
    std::int32_t previousFocusId = 0;
    // 1-based shader index of the cursor picture over the item; 0 none.
    std::int16_t MouseShader = 0;
    std::unique_ptr<std::string> Name;
    std::unique_ptr<std::string> GlobalName;
    std::unique_ptr<std::unordered_map<std::int32_t, DialogHookFunctor>> hooks;
    // Update steps left before the item deletes itself; 0 none.
    std::int32_t lifeCounter = 0;
};

// Length of one dialog update step, which "TimeLife_ms" is counted in.
inline constexpr std::int32_t kDialogStepMs = 40;
// No hot key, no modifier.
inline constexpr std::int32_t kNoKey = -1;

// Base of every window, picture, text, button, list and field of the game's
// interface. Items form their own tree, linked by ids and owned by the
// dialog system, which alone frees them (at the end of an update pass).
// Items built without a dialog system (tests, tools) have no parent lookups:
// notifications end at them.
class DialogItem {
public:
    explicit DialogItem(DialogSystem* system = nullptr);
    virtual ~DialogItem();
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    // The editor highlight, for the dialog editor's selected item.
    virtual void Draw();
    virtual void UpdateGeometry();
    virtual std::uint32_t GetType() const { return DialogClass::Item; }
    // Appends the editor's caption of the item (with text markup).
    virtual void GetEditorCaption(std::string& out) const;
    // Reads the common layout attributes; keeps a reference to the element.
    virtual void Load(const tinyxml2::XMLElement* element);
    // Writes the common layout attributes back; other attributes stay.
    virtual void Save(tinyxml2::XMLElement* element) const;
    virtual void Restore();
    virtual void Suspend();
    virtual void Move(std::int32_t dx, std::int32_t dy, bool moveViewport);
    // Whether a point in interface units lies on the item, edges included.
    virtual bool HitTest(float px, float py) const;

    // Checked down-casts: null for an item of another class.
    virtual DialogImage* AsImage() { return nullptr; }
    virtual DialogText* AsText() { return nullptr; }
    virtual DialogButton* AsButton() { return nullptr; }
    virtual DialogTextField* AsTextField() { return nullptr; }
    virtual DialogToolTips* AsToolTips() { return nullptr; }

    // The label in the editor's caption (a text's text, a field's
    // placeholder); empty for the other kinds.
    virtual std::string GetEditorLabel() const { return {}; }

    // One step of a flashing button's cycle (the button class runs it);
    // nothing for other items.
    virtual void StepFlash() {}

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
    static std::int32_t DefaultLoop(DialogItem* item);

    DialogItemExData& GetExData();
    const DialogItemExData* FindExData() const { return exData_.get(); }
    bool HasExData() const { return exData_ != nullptr; }

    // A null or empty text removes the name.
    void SetName(const char* name);
    const std::string& GetName() const;
    bool HasName() const;
    void SetGlobalName(const char* name);
    const std::string& GetGlobalName() const;
    bool HasGlobalName() const;
    void SetToolTips(const char* text);
    const std::string* GetToolTips() const { return toolTips_.get(); }

    bool TakeFocus();
    bool ReleaseFocus();

    // The first direct child named exactly `name`; null when none.
    DialogItem* FindChild(const std::string& name) const;
    bool HasChild(const std::string& name) const { return FindChild(name) != nullptr; }
    // The live parent; null for a root or an item without a dialog system.
    DialogItem* GetParent() const;

    // Installs the hook's function, replacing an earlier one.
    void SetHookEvent(std::int32_t hookId, DialogHookFunction function);
    void SetHookEventFunc(std::int32_t hookId, DialogHookFunctor function);
    void CallHookEvent(std::int32_t hookId, std::int32_t value);

    // The zero rectangle removes the viewport.
    void SetViewport(float x, float y, float w, float h);
    const ItemViewport* GetViewport() const { return viewport_.get(); }
    void UpdateScreenRect();
    // Takes the alignment (the item's own, or the nearest ancestor's that
    // has one) and shifts the item by it. The dialog system calls this once,
    // when it creates the item.
    void ApplyAlignment(std::int32_t hAlign, std::int32_t vAlign);

    // ORs the bits into the flags, or into the saved flags while suspended,
    // so that they appear at Restore.
    void AddFlags(std::uint32_t bits);
    bool HasFlag(std::uint32_t bit) const { return (Flags & bit) != 0; }
    // Enabled and Visible set, Deleted clear.
    bool TakesMouseInput() const;
    void DrawOutline() const;

    DialogSystem* GetDialogSystem() const { return system_; }
    void SetDialogSystem(DialogSystem* system) { system_ = system; }
    const DialogRectF& GetScreenRect() const { return screenRect_; }
    const tinyxml2::XMLElement* GetLayoutElement() const { return layoutElement_; }
    // The dialog system clears it (null) for items built from a text, whose
    // document does not outlive the building.
    void SetLayoutElement(const tinyxml2::XMLElement* element) { layoutElement_ = element; }

    std::int32_t Id = -1;
    // Id of the parent item; 0 for a root.
    std::int32_t ParentId = 0;
    // Logical rectangle in interface units.
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t W = 0;
    std::int32_t H = 0;
    // 0 none, 1 "LEFT", 2 "RIGHT"; 0 takes the nearest ancestor's.
    std::int32_t HAlignAdd = 0;
    // 0 none, 1 "TOP", 2 "BOTTOM".
    std::int32_t VAlignAdd = 0;
    // What the alignment added to X and Y (Save takes it off again).
    std::int32_t AlignShiftX = 0;
    std::int32_t AlignShiftY = 0;
    std::int32_t InnerBorderW = 0;
    std::int32_t InnerBorderH = 0;
    // Engine key codes of the hot key and the modifier it needs.
    std::int32_t Key = kNoKey;
    std::int32_t KeyCtrl = kNoKey;
    std::uint32_t Flags = DialogItemFlag::kInitial;
    std::uint32_t SavedFlags = 0;
    std::int32_t UserData = 0;
    // Platform bit mask; 0 all platforms.
    std::int32_t Platform = 0;
    std::int32_t DragAnchorX = 0;
    std::int32_t DragAnchorY = 0;

    WorkFunction Worker = &DialogItem::DefaultWorker;
    WorkLoopFunction WorkerLoop = &DialogItem::DefaultLoop;
    WorkShowFunction WorkerShow = nullptr;

protected:
    // Calls the parent's worker with (ChildNotify, message, own id), or the
    // same message; -1 without a live parent.
    std::int32_t NotifyParent(std::uint32_t message) const;
    std::int32_t PassToParent(std::uint32_t message, std::intptr_t param1, std::intptr_t param2) const;

private:
    // The interface scale and offsets: the item's own dialog system's, or
    // the installed ones for an item built without one.
    const DialogServices& Geometry() const;
    std::int32_t HandleLeftDown();
    std::int32_t HandleHotKey(std::intptr_t key, std::intptr_t param2);
    bool IsModifierSatisfied(std::int32_t keyCtrl) const;
    const NamedRect* FindNamedRect(const tinyxml2::XMLElement& element, const char* attribute) const;
    void LoadRect(const tinyxml2::XMLElement& element);
    void LoadViewport(const tinyxml2::XMLElement& element);
    void LoadWorkers(const tinyxml2::XMLElement& element);
    void LoadFlags(const tinyxml2::XMLElement& element);
    void SaveViewport(tinyxml2::XMLElement& element) const;
    void SaveFlags(tinyxml2::XMLElement& element) const;
    void ForEachChild(const std::function<void(DialogItem&)>& action) const;

    DialogSystem* system_ = nullptr;
    DialogRectF screenRect_;
    std::unique_ptr<ItemViewport> viewport_;
    std::unique_ptr<DialogItemExData> exData_;
    std::unique_ptr<std::string> toolTips_;
    const tinyxml2::XMLElement* layoutElement_ = nullptr;
};

// Shows the item as AddFlags does (a suspended item shows at Restore) or
// hides it at once; does nothing without an item, so that a layout may
// leave it out.
void SetItemVisible(DialogItem* item, bool visible);
