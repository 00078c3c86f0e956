/*
 * Gives menu entries their behaviour: a plain entry is two flags plus a callback, and a label
 * entry adds a zoom and a grey-out to it. Setup goes through initWithCallback, which turns
 * enabled_ on; until then an item ignores activation. The label entry shares originalScale_ among
 * its methods: selected records the resting scale, while unselected and activate return to it,
 * with a tagged action carrying the zoom in between.
 */
#include "engine/scene/menu_item.h"

#include "engine/scene/action_interval.h"
#include "engine/scene/action_manager.h"

namespace engine {

// --- MenuItem ----------------------------------------------------------------

MenuItem* MenuItem::create(Callback callback) {
    auto* item = new MenuItem();
    item->initWithCallback(std::move(callback));
    item->autorelease();
    return item;
}

MenuItem::~MenuItem() = default;

std::string MenuItem::getDescription() const {
    return "<MenuItem | tag = " + std::to_string(getTag()) + ">";
}

bool MenuItem::initWithCallback(Callback callback) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    callback_ = std::move(callback);
    selected_ = false;
    enabled_ = true;
    return true;
}

void MenuItem::activate() {
    if (enabled_ && callback_) {
        callback_(this);
    }
}

void MenuItem::selected() {
    selected_ = true;
}

void MenuItem::unselected() {
    selected_ = false;
}

bool MenuItem::isEnabled() const {
    return enabled_;
}

void MenuItem::setEnabled(bool enabled) {
    enabled_ = enabled;
}

bool MenuItem::isSelected() const {
    return selected_;
}

// --- MenuItemLabel -------------------------------------------------------------

MenuItemLabel* MenuItemLabel::create(Node* label, Callback callback) {
    auto* item = new MenuItemLabel();
    if (!item->initWithLabel(label, std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

MenuItemLabel::~MenuItemLabel() = default;

bool MenuItemLabel::initWithLabel(Node* label, Callback callback) {
    initWithCallback(std::move(callback));
    originalScale_ = 1.0f;
    colorBackup_ = Color3B::WHITE;
    disabledColor_ = kDefaultDisabledColor;
    setLabel(label);
    // Switched on once the label is a child, so the item's colour and opacity are pushed down to
    // it at once.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItemLabel::setLabel(Node* label) {
    // A null label only removes the old one; the item then keeps its last content size.
    if (label != nullptr) {
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        setContentSize(label->getContentSize());
        addChild(label);
    }
    if (label_ != nullptr) {
        removeChild(label_, true);
    }
    label_ = label;
}

void MenuItemLabel::activate() {
    if (!enabled_) {
        return;
    }
    // Stops every action on the item, not just the zoom, so that the callback finds it at its
    // resting scale.
    getActionManager()->removeAllActionsFromTarget(this);
    setScale(originalScale_);
    MenuItem::activate();
}

void MenuItemLabel::selected() {
    // Without the selected_ test, a second call after the zoom would take 1.2 as the resting scale
    // and zoom on to 1.44.
    if (!enabled_ || selected_) {
        return;
    }
    MenuItem::selected();
    if (getActionManager()->getActionByTag(kZoomActionTag, this) != nullptr) {
        // A zoom still running: zoom on from where it stands, towards the
        // scale remembered when it began.
        getActionManager()->removeActionByTag(kZoomActionTag, this);
    } else {
        originalScale_ = getScaleX();
    }
    runZoom(originalScale_ * kZoomFactor);
}

void MenuItemLabel::unselected() {
    if (!enabled_) {
        return;
    }
    MenuItem::unselected();
    getActionManager()->removeActionByTag(kZoomActionTag, this);
    runZoom(originalScale_);
}

void MenuItemLabel::runZoom(float scale) {
    Action* zoom = ScaleTo::create(kZoomDuration, scale);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::setEnabled(bool enabled) {
    // Only a real change saves the colour; disabling twice would otherwise save the grey as the
    // backup.
    if (enabled_ != enabled) {
        if (!enabled) {
            colorBackup_ = getColor();
            setColor(disabledColor_);
        } else {
            setColor(colorBackup_);
        }
    }
    MenuItem::setEnabled(enabled);
}

} // namespace engine
