#pragma once

#include "engine/scene/layer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Camera;
class EventMouse;
class MenuItem;
class Touch;

// A window-sized layer of clickable items. It tracks one touch at a time:
// the item under the touch is selected, the selection follows the touch from
// item to item, and the item under which the touch ends is activated. While no
// touch is tracked the item under the mouse cursor is selected (hover).
class Menu : public Layer {
public:
    enum class State : std::int32_t {
        WAITING = 0,
        TRACKING_TOUCH = 1,
    };

    // An empty menu, autoreleased.
    static Menu* create();
    // The items up to the first null, autoreleased; null when init fails.
    template <typename... Items>
    static Menu* create(MenuItem* first, Items... rest) {
        return createWithArray(collectItems({first, static_cast<MenuItem*>(rest)...}));
    }
    static Menu* createWithArray(const std::vector<MenuItem*>& items);

    Menu() = default;
    ~Menu() override;

    // "<Menu | Tag = 7>".
    std::string getDescription() const override;
    void addChild(Node* child, std::int32_t localZOrder, std::int32_t tag) override;
    using Layer::addChild;
    // Forgets the selected item first when it is the child.
    void removeChild(Node* child, bool cleanup = true) override;
    void onEnter() override;
    // Leaving while a touch is tracked unselects the item.
    void onExit() override;
    // An empty menu.
    bool init() override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    virtual bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled) { enabled_ = enabled; }
    // The first visible, enabled item in child order whose rectangle holds
    // the touch seen through the camera; null when none does.
    virtual MenuItem* getItemForTouch(Touch* touch, const Camera* camera);

    // Items as children in list order, item i at local z-order i.
    bool initWithArray(const std::vector<MenuItem*>& items);

    State getState() const { return state_; }
    MenuItem* getSelectedItem() const { return selectedItem_; }
    const Camera* getSelectedWithCamera() const { return selectedWithCamera_; }

private:
    static std::vector<MenuItem*> collectItems(std::initializer_list<MenuItem*> items);
    void registerListeners();
    void onMouseMove(EventMouse* event);
    bool hasInvisibleAncestor() const;
    void selectItem(MenuItem* item);

    bool enabled_ = false;
    State state_ = State::WAITING;
    // Not retained: a child of the menu.
    MenuItem* selectedItem_ = nullptr;
    // The camera under which the tracked touch began; null when none was.
    const Camera* selectedWithCamera_ = nullptr;
};

} // namespace engine
