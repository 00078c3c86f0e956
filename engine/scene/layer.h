#pragma once

#include "engine/core/event_keyboard.h"
#include "engine/scene/node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct Acceleration;
class Event;
class EventListener;
class EventListenerAcceleration;
class EventListenerKeyboard;
class Touch;

// A window-sized node that can take touches, keys and accelerometer readings.
// Each switch registers a listener with the event dispatcher attached to the
// layer (scene-graph priority), so the listeners pause, resume and go with
// the layer; the dispatcher owns them and the layer only remembers them. The
// listeners call the virtual hooks below, so a derived layer (the menu)
// receives events by replacing them.
class Layer : public Node {
public:
    enum TouchMode : std::int32_t {
        // Every touch of an event at once.
        ALL_AT_ONCE = 0,
        // One touch at a time, claimed by onTouchBegan.
        ONE_BY_ONE = 1,
    };

    // A new layer of the window's size, autoreleased; null when init fails.
    static Layer* create();

    Layer();
    ~Layer() override;

    // "<Layer | Tag = 7>".
    std::string getDescription() const override;
    // Takes the director's window size as the content size.
    bool init() override;

    // Hooks of an older event interface, kept so that derived layers written
    // against it still compile; nothing calls them.
    virtual bool onLegacyTouchBegan(Touch* touch, Event* event);
    virtual void onLegacyTouchMoved(Touch* touch, Event* event);
    virtual void onLegacyTouchEnded(Touch* touch, Event* event);
    virtual void onLegacyTouchCancelled(Touch* touch, Event* event);
    virtual void onLegacyTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onLegacyTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onLegacyTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onLegacyTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

    // One touch at a time (touch mode ONE_BY_ONE). Returning true claims the
    // touch for the rest of its gesture.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // All touches of an event (touch mode ALL_AT_ONCE).
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

    virtual void onLegacyAcceleration(Acceleration* acceleration);
    virtual void onAcceleration(Acceleration* acceleration, Event* event);
    virtual void onLegacyRegisterWithTouchDispatcher();

    // Changing the mode while touch is on replaces the listener by one of the
    // new kind; while touch is off it only takes effect at the next switch-on.
    virtual void setTouchMode(TouchMode mode);
    virtual TouchMode getTouchMode() const;
    // Whether a claimed touch is kept from the listeners after this one
    // (one-by-one mode). Replaces a running listener like setTouchMode.
    virtual void setSwallowsTouches(bool swallows);
    virtual bool isSwallowsTouches() const;
    virtual bool isAccelerometerEnabled() const;
    virtual void setAccelerometerEnabled(bool enabled);
    // Nothing on this platform: readings arrive as the device sends them.
    virtual void setAccelerometerInterval(double interval);
    virtual bool isKeyboardEnabled() const;
    virtual void setKeyboardEnabled(bool enabled);

    virtual void onLegacyKeyDown(std::int32_t keyCode);
    virtual void onLegacyKeyUp(std::int32_t keyCode);
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);
    // The keypad is the keyboard here.
    virtual bool isKeypadEnabled() const;
    virtual void setKeypadEnabled(bool enabled);
    virtual void onLegacyBackClicked();
    virtual void onLegacyMenuClicked();

    // --- not virtual

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    // The listeners registered now; null when the switch is off.
    EventListener* getTouchListener() const { return touchListener_; }
    EventListenerKeyboard* getKeyboardListener() const { return keyboardListener_; }
    EventListenerAcceleration* getAccelerationListener() const { return accelerationListener_; }

private:
    EventListener* createTouchListener();
    EventListener* createAllAtOnceListener();
    EventListener* createOneByOneListener();
    void removeTouchListener();
    // Turns touch off and on again so that the listener reflects the current
    // mode and swallow flag.
    void restartTouchListener();

    bool touchEnabled_ = false;
    bool accelerometerEnabled_ = false;
    bool keyboardEnabled_ = false;
    EventListener* touchListener_ = nullptr;
    EventListenerKeyboard* keyboardListener_ = nullptr;
    EventListenerAcceleration* accelerationListener_ = nullptr;
    TouchMode touchMode_ = ALL_AT_ONCE;
    bool swallowsTouches_ = true;
};

} // namespace engine
