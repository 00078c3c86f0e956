#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DialogButton;
class DialogSlider;

// A scrolling list of rows over its picture. Rows are check buttons made
// at run time as children of the list, styled after the prototype buttons
// of the layout ("Prototype", "Prototype_1", ...), laid out top to bottom
// with a gap, scrolled by the wheel, by dragging (with inertia) or by the
// sliders among its children; at most one row is selected. A child button
// named "ListOk" queues the selected row's value as a console command.
class DialogList : public DialogImage {
public:
    // Row buttons take ids from the dialog root's id plus this.
    static constexpr std::int32_t kRowIdOffset = 500;
    static constexpr std::int32_t kMaxPrototypeNumber = 99;
    // Cursor travel, in interface units, that starts a drag, that moves a
    // running drag, and that a released drag needs to keep scrolling.
    static constexpr float kDragStartUnits = 2.0f;
    static constexpr float kDragStepUnits = 2.0f;
    static constexpr float kInertiaMinUnits = 5.0f;
    // The inertia loses this fraction of itself every update step.
    static constexpr float kInertiaDecayDivisor = 15.0f;
    // One wheel notch scrolls this many interface units (times the fit).
    static constexpr float kWheelStepUnits = 10.0f;
    // Rows without a prototype.
    static constexpr std::int32_t kDefaultRowFont = 1;
    static constexpr std::int32_t kDefaultRowSize = 12;

    struct Row {
        std::int32_t Data = 0;
        bool enabled = true;
        DialogButton* button = nullptr;
        // 0: measured from the text.
        std::int32_t Height = 0;
    };

    // A row of the layout's "Elements" block, kept from Load until Loaded.
    struct Element {
        std::string Text;
        std::int32_t Data = 0;
        bool Enable = true;
        std::int32_t Prot = 0;
        std::int32_t Height = 0;
    };

    explicit DialogList(DialogSystem* system = nullptr);
    ~DialogList() override;

    std::uint32_t GetType() const override { return DialogClass::List; }
    void Load(const tinyxml2::XMLElement* element) override;

    std::int32_t AddElement(const std::string& text, std::int32_t data, bool enabled);
    // Answers the row's height. A row `asText` shows its text as it stands
    // even where it reads as a layout (texts from the server).
    std::int32_t AddElementEx(const std::string& text, std::int32_t data, bool enabled, std::int32_t prototype,
                              std::int32_t height, bool asText = false);
    void Clear();
    // Deselects, lays the rows out, recomputes the content height and
    // reports ListSelectionChanged.
    void UpdateRows();
    void SetScrollPos(float fraction);
    // Through the sliders when the list has them, else directly.
    void ScrollTo(float fraction);
    // -1 for none; anything else must be a row.
    void SetSelected(std::int32_t index);
    float GetSelectionScrollPos() const;

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
    static std::int32_t Loop(DialogItem* item);
    // The "ListOk" button's click hook.
    static void OnListOk(DialogItem* button, std::int32_t value);

    const std::vector<Row>& GetRows() const { return rows_; }
    const std::vector<DialogButton*>& GetPrototypes() const { return prototypes_; }
    std::int32_t GetSelected() const { return selection_; }
    float GetScrollPos() const { return scrollPos_; }
    std::int32_t GetContentHeight() const { return contentHeight_; }
    float GetInertia() const { return inertia_; }
    bool IsDragging() const { return dragging_; }
    bool IsPressed() const { return pressed_; }
    // Rows shown at the present scroll position.
    bool CanScroll() const;

    std::int32_t Gap = 0;

private:
    void Create();
    void FindPrototypes();
    void FindSliders();
    void Loaded();
    void SetupRow(Row& row, const std::string& text, std::int32_t prototype, bool asText);
    void CopyLooks(DialogButton& button, DialogButton& prototype, bool enabled);
    void MeasureWithPrototype(DialogButton& button, DialogButton& prototype, bool asText);
    void MeasureWithoutPrototype(DialogButton& button);
    std::int32_t NextRowId() const;
    // Answers the y below the last row and its gap.
    std::int32_t LayoutRows();
    bool RowShown(std::int32_t top, std::int32_t height) const;
    void ShowRow(Row& row);
    void UncheckSelected();
    void ReportSelection();
    std::int32_t OnMessage(std::uint32_t message, std::intptr_t param2);
    void OnButtonClicked(std::intptr_t clickedId);
    void OnLeftDown();
    void OnMouseMove();
    void LoopDrag();
    void StartInertia(float distance);
    void LoopInertia();

    std::vector<DialogButton*> prototypes_;
    std::vector<DialogSlider*> sliders_;
    std::vector<Row> rows_;
    std::int32_t selection_ = -1;
    float scrollPos_ = 0.0f;
    std::int32_t contentHeight_ = 0;
    bool dragging_ = false;
    bool pressed_ = false;
    float anchorX_ = 0.0f;
    float anchorY_ = 0.0f;
    float inertia_ = 0.0f;
    std::unique_ptr<std::vector<Element>> elements_;
};
