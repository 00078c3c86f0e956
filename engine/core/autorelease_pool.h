#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Ref;

// Objects handed over autoreleased, each entry holding one reference. An object
// autoreleased twice stands twice and is released twice.
class AutoreleasePool {
public:
    explicit AutoreleasePool(std::string name);
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object);
    // Releases every object once, in the order they were added. Objects
    // autoreleased while this runs (by destructors, say) land in a fresh array
    // and wait for the next clear.
    void clear();

    const std::string& getName() const { return name_; }
    std::size_t getObjectCount() const { return managedObjects_.size(); }

private:
    std::vector<Ref*> managedObjects_;
    std::string name_;
};

// The process-wide stack of pools; the last pool is the current one. The
// engine runs on a single pool for its whole life.
class AutoreleasePoolManager {
public:
    static constexpr const char* kFirstPoolName = "engine autorelease pool";
    // Room for a normal frame's autoreleased objects without growing.
    static constexpr std::size_t kPoolReservedObjects = 150;
    static constexpr std::size_t kStackReservedPools = 10;

    // Builds the stack and its first pool on the first call.
    static AutoreleasePoolManager* getInstance();
    // Program end: clears and destroys the pools from the top down, then the
    // stack itself; a later getInstance builds a new one.
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const { return pools_.back().get(); }

private:
    AutoreleasePoolManager();
    ~AutoreleasePoolManager();

    std::vector<std::unique_ptr<AutoreleasePool>> pools_;
};

} // namespace engine
