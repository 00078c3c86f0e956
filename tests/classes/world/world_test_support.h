#pragma once

#include "classes/entities/entity.h"
#include "classes/entities/object.h"
#include "classes/entities/observers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// An object whose class code, ground rectangle and tick a test chooses.
class TestObject : public Object {
public:
    explicit TestObject(std::uint32_t type = class_code::kObject) : type_(type) {}

    std::uint32_t GetType() const override { return type_; }
    bool Tick() override {
        // Counted before the hook runs, so onTick already sees 1 during the first tick.
        ++ticks;
        if (onTick) {
            onTick(*this);
        }
        return true;
    }
    void SetGroundRect(const GroundRect& rect) { groundRect_ = rect; }
    // Stores a position without telling any index.
    void PlaceAt(float x, float y) { position_ = engine::Vec3(x, y, 0.0f); }

    int ticks = 0;
    std::function<void(TestObject&)> onTick;

private:
    std::uint32_t type_;
};

// A prototype that makes TestObjects of one class code.
class TestPrototype : public ObjectPrototype {
public:
    TestPrototype(std::int32_t id, std::uint32_t flags, std::uint32_t entityType = class_code::kObject,
                  float side = 10.0f)
        : entityType_(entityType) {
        SetId(id);
        // Adds to the flags the base class set instead of replacing them.
        SetFlags(GetFlags() | flags);
        size = engine::Vec3(side, side, side);
    }
    // Returns a raw new object and keeps no pointer to it, so the caller must take ownership.
    Entity* CreateEntity() override { return new TestObject(entityType_); }

private:
    std::uint32_t entityType_;
};

// Records every event of one subject.
class EventRecorder : public Observer {
public:
    struct Event {
        std::int32_t id = 0;
        NotifyWord object = 0;
        NotifyWord extra = 0;
    };

    explicit EventRecorder(Observers* subject) { Register(subject); }
    void OnNotify(std::int32_t event, NotifyWord object, NotifyWord extra) override {
        events.push_back({event, object, extra});
    }
    // Drops both words of each event, for tests that care only about which events came and in what
    // order.
    std::vector<std::int32_t> Ids() const {
        std::vector<std::int32_t> ids;
        for (const Event& event : events) {
            ids.push_back(event.id);
        }
        return ids;
    }

    std::vector<Event> events;
};
