#pragma once

#include "engine/core/color.h"
#include "engine/scene/node.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Ref;

// A clickable entry of a menu: it can be selected (the touch or the mouse is
// over it), enabled, and activated, which calls its callback with the item.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref*)>;

    // A new item with the callback, autoreleased.
    static MenuItem* create(Callback callback = nullptr);

    MenuItem() = default;
    ~MenuItem() override;

    // "<MenuItem | tag = 7>".
    std::string getDescription() const override;

    // Calls the callback when enabled and one is set.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual bool isEnabled() const;
    virtual void setEnabled(bool enabled);
    virtual bool isSelected() const;

    // Anchor point (0.5, 0.5), enabled, not selected; always true.
    bool initWithCallback(Callback callback);
    void setCallback(Callback callback) { callback_ = std::move(callback); }

protected:
    bool selected_ = false;
    bool enabled_ = false;
    Callback callback_;
};

// An item that shows a label node (its child, anchored at its lower-left
// corner) whose colour and opacity follow the item's. Selecting it zooms it to
// 1.2 times its resting scale in 0.1 s; unselecting zooms it back; disabling
// greys it.
class MenuItemLabel : public MenuItem {
public:
    // Tag of the zoom action: 0xC0C05002 as a signed 32-bit number.
    static constexpr std::int32_t kZoomActionTag = static_cast<std::int32_t>(0xC0C05002u);
    static constexpr float kZoomDuration = 0.1f;
    static constexpr float kZoomFactor = 1.2f;
    static constexpr Color3B kDefaultDisabledColor{126, 126, 126};

    // A new item showing the label, autoreleased; null when init fails.
    static MenuItemLabel* create(Node* label, Callback callback = nullptr);

    MenuItemLabel() = default;
    ~MenuItemLabel() override;

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    bool initWithLabel(Node* label, Callback callback);
    // Replaces the shown label; the item takes the new label's content size.
    void setLabel(Node* label);
    Node* getLabel() const { return label_; }
    float getRestingScale() const { return originalScale_; }
    const Color3B& getDisabledColor() const { return disabledColor_; }
    void setDisabledColor(const Color3B& color) { disabledColor_ = color; }

private:
    void runZoom(float scale);

    Color3B colorBackup_ = Color3B::WHITE;
    float originalScale_ = 1.0f;
    Color3B disabledColor_ = kDefaultDisabledColor;
    Node* label_ = nullptr;
};

} // namespace engine
