/*
 * Lets the user pick one of a node's MenuItem children by touch or by mouse hover. Both kinds of
 * input find the item under a point with getItemForTouch, and selectItem moves the highlight when
 * that item changes. A touch that starts on an item puts the menu into the tracking state, and
 * only the end of that touch activates the item selected at that moment. state_ keeps a second
 * touch out meanwhile, and selectedWithCamera_ keeps the tests of one gesture on one camera. The
 * menu registers its own listeners during initialisation and does not use Layer's touch switch.
 */
#include "engine/scene/menu.h"

#include "engine/core/event_listener_mouse.h"
#include "engine/core/event_listener_touch.h"
#include "engine/core/event_mouse.h"
#include "engine/core/touch.h"
#include "engine/frame/director.h"
#include "engine/platform/gl_view.h"
#include "engine/scene/camera.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/menu_item.h"

namespace engine {

Menu* Menu::create() {
    return createWithArray({});
}

std::vector<MenuItem*> Menu::collectItems(std::initializer_list<MenuItem*> items) {
    std::vector<MenuItem*> list;
    for (MenuItem* item : items) {
        // A null ends the list, so {a, b, nullptr, c} gives a and b. This keeps null out of
        // createWithArray, which uses each item unchecked.
        if (item == nullptr) {
            break;
        }
        list.push_back(item);
    }
    return list;
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    // Held while the menu is built, as a caller's list would hold them.
    for (MenuItem* item : items) {
        item->retain();
    }
    auto* menu = new Menu();
    Menu* result = nullptr;
    if (menu->initWithArray(items)) {
        menu->autorelease();
        result = menu;
    } else {
        // Not autoreleased yet, so it is deleted directly; the items survive this through the
        // references taken above.
        delete menu;
    }
    for (MenuItem* item : items) {
        item->release();
    }
    return result;
}

Menu::~Menu() = default;

std::string Menu::getDescription() const {
    return "<Menu | Tag = " + std::to_string(getTag()) + ">";
}

bool Menu::init() {
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) {
        return false;
    }
    enabled_ = true;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    const Size& windowSize = Director::getInstance()->getWindowSize();
    setContentSize(windowSize);
    // For a 960 x 640 window the position becomes (480, 320).
    setPosition(windowSize.width / 2.0f, windowSize.height / 2.0f);
    std::int32_t z = 0;
    for (MenuItem* item : items) {
        // The z order follows the list: 0, 1, 2 and so on. The qualified call goes straight to
        // Node, past the addChild of this class or a derived one.
        Node::addChild(item, z, item->getName());
        ++z;
    }
    selectedItem_ = nullptr;
    state_ = State::WAITING;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    // Each call adds a new pair of listeners, so a menu should be initialised only once.
    registerListeners();
    return true;
}

void Menu::registerListeners() {
    auto* touchListener = EventListenerTouchOneByOne::create();
    // A touch claimed by an item is kept from the listeners after the menu.
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    // Registered without going through setTouchEnabled, so isTouchEnabled() stays false. Switching
    // touch on as well would add a second listener that calls the same hooks.
    getEventDispatcher()->addEventListenerWithNode(touchListener, this);

    auto* mouseListener = EventListenerMouse::create();
    mouseListener->onMouseMove = [this](EventMouse* event) { onMouseMove(event); };
    getEventDispatcher()->addEventListenerWithNode(mouseListener, this);
}

void Menu::addChild(Node* child, std::int32_t localZOrder, std::int32_t tag) {
    Node::addChild(child, localZOrder, tag);
}

void Menu::removeChild(Node* child, bool cleanup) {
    // Forget the item before it goes, so that later touch events do not use it. The state stays as
    // it is; a running gesture then ends without activating anything.
    if (child != nullptr && child == selectedItem_) {
        selectedItem_ = nullptr;
    }
    Node::removeChild(child, cleanup);
}

void Menu::onEnter() {
    Node::onEnter();
}

void Menu::onExit() {
    // The gesture is given up without activating the item. Left in the tracking state, the menu
    // would refuse new touches, as onTouchBegan accepts them only while waiting.
    if (state_ == State::TRACKING_TOUCH) {
        if (selectedItem_ != nullptr) {
            selectedItem_->unselected();
            selectedItem_ = nullptr;
        }
        state_ = State::WAITING;
    }
    Node::onExit();
}

// --- finding the item ----------------------------------------------------------

MenuItem* Menu::getItemForTouch(Touch* touch, const Camera* camera) {
    const Vec2 point = Director::getInstance()->convertWindowToGL(touch->getPoint());
    for (Node* child : getChildren()) {
        // addChild takes any node, so children that are not menu items are passed over.
        auto* item = dynamic_cast<MenuItem*>(child);
        if (item == nullptr || !item->isVisible() || !item->isEnabled()) {
            continue;
        }
        const Size& size = item->getContentSize();
        Rect rect(0.0f, 0.0f, size.width, size.height);
        // The rectangle is in the item's own coordinates, hence the world-to-node transform. Where
        // items overlap, the first match in child order wins.
        if (isScreenPointInRect(point, const_cast<Camera*>(camera), item->getWorldToNodeTransform(), rect)) {
            return item;
        }
    }
    return nullptr;
}

bool Menu::hasInvisibleAncestor() const {
    // Starts at the parent; onTouchBegan checks the menu's own visibility.
    for (const Node* node = getParent(); node != nullptr; node = node->getParent()) {
        if (!node->isVisible()) {
            return true;
        }
    }
    return false;
}

// --- touch tracking --------------------------------------------------------------

bool Menu::onTouchBegan(Touch* touch, Event* /*event*/) {
    const Camera* camera = Camera::getVisitingCamera();
    // A second finger fails the state test while the first one is being tracked.
    if (state_ != State::WAITING || !isVisible() || !enabled_ || camera == nullptr || hasInvisibleAncestor()) {
        return false;
    }
    selectedItem_ = getItemForTouch(touch, camera);
    if (selectedItem_ == nullptr) {
        return false;
    }
    state_ = State::TRACKING_TOUCH;
    // Kept for onTouchMoved, so that the whole gesture is tested with the camera it began with.
    selectedWithCamera_ = camera;
    selectedItem_->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event* /*event*/) {
    // Sliding off an item selects null, and sliding onto another one selects that, so the choice
    // stays open until the touch ends.
    selectItem(getItemForTouch(touch, selectedWithCamera_));
}

void Menu::onTouchEnded(Touch* /*touch*/, Event* /*event*/) {
    // The callback may remove the menu: keep it alive until this returns.
    retain();
    // The end point is not tested again: the selection left by the last move decides. It is null
    // if the finger slid off the items, and then nothing is activated.
    if (selectedItem_ != nullptr) {
        selectedItem_->unselected();
        selectedItem_->activate();
    }
    state_ = State::WAITING;
    selectedWithCamera_ = nullptr;
    release();
}

void Menu::onTouchCancelled(Touch* /*touch*/, Event* /*event*/) {
    retain();
    if (selectedItem_ != nullptr) {
        // Takes the highlight away without calling activate().
        selectedItem_->unselected();
    }
    state_ = State::WAITING;
    release();
}

void Menu::selectItem(MenuItem* item) {
    // Without this, every move within one item would call its unselected() and selected() again.
    if (item == selectedItem_) {
        return;
    }
    if (selectedItem_ != nullptr) {
        selectedItem_->unselected();
    }
    selectedItem_ = item;
    if (selectedItem_ != nullptr) {
        selectedItem_->selected();
    }
}

// --- hover -------------------------------------------------------------------------

void Menu::onMouseMove(EventMouse* event) {
    GLView* view = Director::getInstance()->getOpenGLView();
    // Hover gives way to a touch: mouse moves are ignored while a touch camera is remembered.
    if (selectedWithCamera_ != nullptr || view == nullptr) {
        return;
    }
    // Back from design coordinates to the window's, where touches live.
    const Rect& viewPort = view->getViewPortRect();
    // With scale 2 and a 960 x 640 view port at (0, 40), the cursor (100, 50) becomes x = 200 and
    // y = 40 + 640 - 100 = 580. The subtraction turns y from counting upwards to counting
    // downwards; getItemForTouch converts the point back.
    const float windowX = event->getCursorX() * view->getScaleX() + viewPort.origin.x;
    const float windowY = viewPort.origin.y + viewPort.size.height - event->getCursorY() * view->getScaleY();
    auto* touch = new Touch();
    touch->setTouchInfo(0, windowX, windowY);
    MenuItem* item = getItemForTouch(touch, Camera::getVisitingCamera());
    // The touch only carries the point into the search, so the reference from new is given back at
    // once.
    touch->release();
    selectItem(item);
}

} // namespace engine
