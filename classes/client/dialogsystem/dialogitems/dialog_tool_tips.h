#pragma once

#include "classes/client/dialogsystem/dialogitems/dialog_item.h"

#include <cstdint>

class DialogText;
class RobotCardSource;

// What the robot card asks of the hovered item: the entity id of the robot
// to show, 0 on entry.
struct RobotToolTipRequest {
    std::int32_t entityId = 0;
};

// A tooltip placed in a dialog. Its menu hands it the hover notifications
// of its items (ChildNotify MouseEnter and MouseLeave with the hovered
// item's id). The default worker shows a box above the cursor with the
// hovered item's tooltip text; "ToolTipsRobotFunction" makes it the robot
// card of the trade and robot menus.
class DialogToolTips : public DialogItem {
public:
    // Texts are laid out in a box this large, so that they wrap only there.
    static constexpr std::int32_t kLayoutSide = 1000;
    // The background is this much larger than the text, which is inset by
    // half of it.
    static constexpr std::int32_t kBoxPadding = 8;
    static constexpr std::int32_t kTextInset = 4;
    // Between the cursor and the box's bottom edge.
    static constexpr std::int32_t kCursorGap = 10;
    // The robot card sits this far right of the cursor, and its middle
    // this far above it.
    static constexpr std::int32_t kCardOffset = 10;
    // Half the robot model's turn per update step, in radians (the
    // quaternion's half angle).
    static constexpr float kModelHalfTurn = 0.0045692613f;

    explicit DialogToolTips(DialogSystem* system = nullptr);
    ~DialogToolTips() override;

    std::uint32_t GetType() const override { return DialogClass::ToolTips; }
    DialogToolTips* AsToolTips() override { return this; }

    // The item whose tooltip is shown; 0 none.
    std::int32_t GetShownItem() const { return shownItem_; }

    static std::int32_t DefaultWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                      std::intptr_t param2);
    // Registered as "ToolTipsRobotFunction".
    static std::int32_t RobotWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1,
                                    std::intptr_t param2);

private:
    void ShowBox(std::int32_t hoveredId);
    // The text of the box; false when nothing is to be shown.
    bool FillBoxText(DialogItem& hovered, DialogText& text);
    void PlaceBox(DialogItem& background, DialogText& text);
    void ShowRobotCard(std::int32_t hoveredId);
    void TurnModel();

    std::int32_t shownItem_ = 0;
};

// Fills the robot card's children from the robot.
void FillRobotToolTip(DialogItem& tooltip, RobotCardSource& robot);
