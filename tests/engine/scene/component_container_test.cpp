/*
 * Checks how a component container takes in, looks up, updates and removes components by name. A
 * test component writes each hook call into a journal owned by the test, so the order of hooks can
 * be compared as a list of strings. Reference counts show when the container holds a component and
 * when it has let go.
 */
#include "engine/scene/component.h"
#include "engine/scene/component_container.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace engine;

// Records its hooks into a shared journal.
class JournalComponent : public Component {
public:
    // The journal is borrowed and must outlive the component.
    JournalComponent(const std::string& name, std::vector<std::string>* journal) : journal_(journal) { setName(name); }

    void setOwner(Node* owner) override {
        // The base class stores the owner first; without this call getOwner() would not report
        // what the container passed in.
        Component::setOwner(owner);
        journal_->push_back(getName() + (owner != nullptr ? ".owner" : ".noOwner"));
    }
    void onAdd() override { journal_->push_back(getName() + ".add"); }
    void onRemove() override { journal_->push_back(getName() + ".remove"); }
    void update(float /*dt*/) override {
        journal_->push_back(getName() + ".update");
        if (onUpdate) {
            onUpdate();
        }
    }

    std::function<void()> onUpdate;

private:
    std::vector<std::string>* journal_;
};

// Any address serves as the owner: the container only hands it on.
Node* const kOwner = reinterpret_cast<Node*>(0x1000);

TEST(ComponentContainerTest, AddsOnceByNameAndRemovesWithItsHooks) {
    std::vector<std::string> journal;
    auto* first = new JournalComponent("a", &journal);
    auto* twin = new JournalComponent("a", &journal);
    {
        // The inner scope destroys the container before the final checks, so the counts of 1 below
        // hold after its destruction too.
        ComponentContainer container(kOwner);
        EXPECT_TRUE(container.add(first));
        EXPECT_EQ(first->getOwner(), kOwner);
        EXPECT_EQ(first->getReferenceCount(), 2);

        EXPECT_FALSE(container.add(twin));
        EXPECT_EQ(twin->getReferenceCount(), 1);
        EXPECT_EQ(twin->getOwner(), nullptr);
        EXPECT_EQ(container.get("a"), first);

        EXPECT_FALSE(container.remove("missing"));
        EXPECT_TRUE(container.remove("a"));
        EXPECT_TRUE(container.isEmpty());
    }
    // The owner is set before onAdd and cleared after onRemove, so both hooks run with an owner;
    // the refused twin leaves no entry.
    EXPECT_EQ(journal, (std::vector<std::string>{"a.owner", "a.add", "a.remove", "a.noOwner"}));
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(first->getOwner(), nullptr);
    first->release();
    twin->release();
}

TEST(ComponentContainerTest, UpdateSkipsAComponentRemovedByAnother) {
    std::vector<std::string> journal;
    // Declared after the journal and so destroyed before it, which keeps the journal alive for
    // components still in the container.
    ComponentContainer container(kOwner);
    auto* a = new JournalComponent("a", &journal);
    auto* b = new JournalComponent("b", &journal);
    container.add(a);
    container.add(b);
    // From here the container holds the last references, so a component removed during the update
    // must not be touched afterwards.
    a->release();
    b->release();
    // Whichever runs first removes the other; exactly one update happens.
    a->onUpdate = [&container] { container.remove("b"); };
    b->onUpdate = [&container] { container.remove("a"); };
    // Drops the entries written while adding, leaving those of the update.
    journal.clear();
    container.update(0.016f);
    int updates = 0;
    for (const std::string& entry : journal) {
        updates += entry.ends_with(".update") ? 1 : 0;
    }
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(container.size(), 1u);
}

} // namespace
