/*
 * Checks how resource lists are read from XML and how their entries get render handles on demand.
 * LoadText only fills the lists; the first Get of an entry goes through the installed
 * ResourceLoaders and keeps the result in the entry, while GetEntry looks without loading. A fake
 * render layer logs each loader call, so the tests compare handles and call order together. The
 * loaders are shared global state: the fake installs them when built and clears them when
 * destroyed, so a test that needs other loaders must replace them after the fixture exists.
 */
#include "classes/world/resource_list.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the render layer: counts calls and hands out handles by name
// (a name missing from `handles` fails to load).
class FakeRenderLayer {
public:
    // The lambdas capture this, so the fake must stay at one address for as long as its loaders
    // are installed. Handles and flags are read at call time, which lets a test change them after
    // LoadText.
    FakeRenderLayer() {
        ResourceLoaders loaders;
        loaders.renderStarted = [this]() { return started; };
        loaders.findModel = [this](const std::string& name) {
            calls.push_back("find " + name);
            // Zero means the model is not loaded yet and sends the caller on to loadModel. The
            // count check keeps operator[] from adding an entry for an unknown name.
            return loadedModels.count(name) != 0 ? loadedModels[name] : 0;
        };
        loaders.loadModel = [this](const ResourceListEntry& entry) { return load("model " + entry.name, entry.name); };
        loaders.registerShaderOrTexture = [this](const std::string& name) { return load("shader " + name, name); };
        loaders.registerParticleScript = [this](const std::string& name) { return load("effect " + name, name); };
        loaders.freeAllModels = [this]() { calls.push_back("free models"); };
        loaders.freeAllParticleSystems = [this]() { calls.push_back("free particles"); };
        loaders.clearShaderRegistrations = [this]() { calls.push_back("clear shaders"); };
        loaders.freeAllTextures = [this]() { calls.push_back("free textures"); };
        SetResourceLoaders(std::move(loaders));
    }
    // Without this reset the global loaders would keep pointing at a destroyed fake when the next
    // test runs.
    ~FakeRenderLayer() { SetResourceLoaders({}); }

    std::int32_t load(const std::string& call, const std::string& name) {
        // Logged before the lookup, so a failed load leaves a trace too and a retry would show up
        // as a second line.
        calls.push_back(call);
        auto found = handles.find(name);
        return found != handles.end() ? found->second : ResourceListEntry::kLoadFailed;
    }

    bool started = true;
    std::map<std::string, std::int32_t> handles;
    std::map<std::string, std::int32_t> loadedModels;
    std::vector<std::string> calls;
};

// Models mixes in an element of another name and a Resource without attributes. In ShadersWinter
// just Idx 2 can apply to the three shaders: 3 has no name, 4 and 0 lie outside 1 to 3, and the
// last has no index.
const char* const kResourcesXml = R"(<?xml version="1.0"?>
<Resources>
  <Models>
    <Resource Name="robot.mdl" Tangent="1" Scale="2"/>
    <Comment Name="not a resource"/>
    <Resource Name="tree.mdl" IsolateNormal="7" AngelSmoothNormal="0"/>
    <Resource/>
  </Models>
  <Shaders>
    <Resource Name="grass"/>
    <Resource Name="rock" IsolateNormal="1"/>
    <Resource Name="water"/>
  </Shaders>
  <Flares><Resource Name="sun"/></Flares>
  <Effects><Resource Name="smoke"/><Resource Name="fire"/></Effects>
  <Sounds><Resource Name="step.ogg"/></Sounds>
  <ShadersWinter>
    <Resource Idx="2" Name="rock_snow" Tangent="1"/>
    <Resource Idx="3"/>
    <Resource Idx="4" Name="beyond"/>
    <Resource Idx="0" Name="zero"/>
    <Resource Name="no index"/>
  </ShadersWinter>
</Resources>
)";

class ResourceListTest : public ::testing::Test {
protected:
    // Declared before resources, so the loaders are installed first and are cleared only after the
    // lists are gone.
    FakeRenderLayer render;
    Resources resources;
};

TEST_F(ResourceListTest, ReadsEveryListInDocumentOrder) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    EXPECT_EQ(resources.models.Count(), 3); // "Comment" is skipped
    EXPECT_EQ(resources.shaders.Count(), 3);
    EXPECT_EQ(resources.flares.Count(), 1);
    EXPECT_EQ(resources.effects.Count(), 2);
    EXPECT_EQ(resources.sounds.Count(), 1);

    const ResourceListEntry* robot = resources.models.GetEntry(1);
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->name, "robot.mdl");
    EXPECT_EQ(robot->flags, ResourceListEntry::kTangent);
    ASSERT_NE(robot->element, nullptr);
    EXPECT_STREQ(robot->element->Attribute("Scale"), "2"); // loaders read further attributes
    // IsolateNormal="7" sets the same single flag as "1" would, and AngelSmoothNormal="0" sets
    // none.
    EXPECT_EQ(resources.models.GetEntry(2)->flags, ResourceListEntry::kIsolateNormal);
    // A Resource without a name still takes its place in the list, so the numbering of entries
    // follows the document.
    EXPECT_EQ(resources.models.GetEntry(3)->name, "");
    EXPECT_EQ(resources.shaders.GetEntry(2)->name, "rock");
    EXPECT_TRUE(render.calls.empty()); // reading loads nothing
}

TEST_F(ResourceListTest, OutOfRangeIndicesGiveNull) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    // Indices start at 1: with three models, 0 lies just below the range and 4 just above it.
    for (std::int32_t index : {-1, 0, 4, 1 << 30}) {
        EXPECT_EQ(resources.models.GetEntry(index), nullptr) << index;
        EXPECT_EQ(resources.models.Get(index), nullptr) << index;
    }
    EXPECT_EQ(resources.shaders.Get(resources.shaders.Count() + 1), nullptr);
    EXPECT_TRUE(render.calls.empty());
}

TEST_F(ResourceListTest, WinterOverridesOnlyNamedEntriesInRangeAndOnlyAddsFlags) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, true));
    ASSERT_EQ(resources.shaders.Count(), 3);
    const ResourceListEntry* rock = resources.shaders.GetEntry(2);
    EXPECT_EQ(rock->name, "rock_snow");
    // The flags are joined: IsolateNormal comes from the base entry and Tangent from the winter
    // one, which does not mention IsolateNormal and so cannot clear it.
    EXPECT_EQ(rock->flags, ResourceListEntry::kIsolateNormal | ResourceListEntry::kTangent);
    // The base element has no Idx, so this shows that the entry now points at the winter element.
    EXPECT_STREQ(rock->element->Attribute("Idx"), "2");
    EXPECT_EQ(resources.shaders.GetEntry(1)->name, "grass");
    EXPECT_EQ(resources.shaders.GetEntry(3)->name, "water"); // Idx 3 without a name
}

TEST_F(ResourceListTest, WithoutWinterTheShadersStay) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    EXPECT_EQ(resources.shaders.GetEntry(2)->name, "rock");
}

TEST_F(ResourceListTest, OverrideKeepsTheHandle) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    render.handles["rock"] = 42;
    // Get has to run before the override, because it is what stores 42 in the entry.
    ASSERT_NE(resources.shaders.Get(2), nullptr);
    tinyxml2::XMLDocument winter;
    ASSERT_EQ(winter.Parse(R"(<W><Resource Idx="2" Name="rock_snow"/></W>)"), tinyxml2::XML_SUCCESS);
    resources.shaders.OverrideXml(winter.RootElement());
    EXPECT_EQ(resources.shaders.GetEntry(2)->name, "rock_snow");
    EXPECT_EQ(resources.shaders.GetEntry(2)->handle, 42);
}

TEST_F(ResourceListTest, EachKindLoadsThroughItsLoaderOnce) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    // Flares and sounds have no loader, so their entries come back with handle 0. A handle of 0
    // therefore means not loaded, which differs from a failure, where Get gives null.
    render.handles = {{"robot.mdl", 5}, {"grass", 7}, {"smoke", 9}};
    struct Case {
        ResourceList* list;
        std::int32_t index;
        std::int32_t handle;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {&resources.models, 1, 5, {"find robot.mdl", "model robot.mdl"}},
        {&resources.shaders, 1, 7, {"shader grass"}},
        {&resources.effects, 1, 9, {"effect smoke"}},
        {&resources.flares, 1, 0, {}},
        {&resources.sounds, 1, 0, {}},
    };
    for (const Case& c : cases) {
        // Each case is compared with its own calls only; the log then covers both Get calls below,
        // so a second load would make it longer than expected.
        render.calls.clear();
        const ResourceListEntry* first = c.list->Get(c.index);
        ASSERT_NE(first, nullptr) << c.list->GetKind();
        EXPECT_EQ(first->handle, c.handle) << c.list->GetKind();
        EXPECT_EQ(c.list->Get(c.index), first);
        // A loaded entry is not loaded again; an entry nothing loads asks
        // nobody.
        EXPECT_EQ(render.calls, c.calls) << c.list->GetKind();
    }
}

TEST_F(ResourceListTest, AModelAlreadyLoadedIsFoundNotLoadedAgain) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    // The name is left out of handles, so a real load would fail; the 3 can only come from
    // findModel.
    render.loadedModels["tree.mdl"] = 3;
    EXPECT_EQ(resources.models.Get(2)->handle, 3);
    EXPECT_EQ(render.calls, std::vector<std::string>{"find tree.mdl"});
}

TEST_F(ResourceListTest, AModelBeforeTheRenderLayerStartsLoadsOnTheNextRequest) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    render.handles["robot.mdl"] = 5;
    render.started = false;
    const ResourceListEntry* early = resources.models.Get(1);
    ASSERT_NE(early, nullptr);
    // Before the start the entry is returned unloaded and is not marked as failed. That is what
    // lets the later Get load it.
    EXPECT_EQ(early->handle, 0);
    EXPECT_TRUE(render.calls.empty());

    render.started = true;
    EXPECT_EQ(resources.models.Get(1)->handle, 5);
    // A model without a name never loads.
    EXPECT_EQ(resources.models.Get(3)->handle, 0);
}

TEST_F(ResourceListTest, AFailedLoadGivesNullWithoutRetryingUntilAReload) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    EXPECT_EQ(resources.shaders.Get(3), nullptr); // "water" has no handle: fails
    EXPECT_EQ(resources.shaders.Get(3), nullptr);
    // Two requests but one call: the first failure is stored in the entry and answers the second
    // request.
    EXPECT_EQ(render.calls, std::vector<std::string>{"shader water"});
    ASSERT_NE(resources.shaders.GetEntry(3), nullptr);
    EXPECT_EQ(resources.shaders.GetEntry(3)->handle, ResourceListEntry::kLoadFailed);

    render.handles["water"] = 11;
    // Resets the stored failure as well as good handles, so the next Get asks the loader again and
    // receives 11.
    resources.ForgetHandles();
    EXPECT_EQ(resources.shaders.Get(3)->handle, 11);
}

TEST_F(ResourceListTest, ReloadForgetsEveryHandleButTheSounds) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    render.handles = {{"robot.mdl", 5}, {"grass", 7}, {"smoke", 9}};
    resources.models.Get(1);
    resources.shaders.Get(1);
    resources.effects.Get(1);
    // No loader fills these two lists, so the test sets their handles by hand to see which of them
    // survives.
    resources.flares.GetEntry(1)->handle = 4;
    resources.sounds.GetEntry(1)->handle = 6;

    // Two separate steps: the flush frees what the render layer holds, and ForgetHandles clears
    // the entries that still carry the old handles.
    FlushRenderResources();
    resources.ForgetHandles();
    EXPECT_EQ(render.calls.back(), "free textures");
    // The loads above are in the log too, so the flush's four calls are taken from its end to
    // check their order.
    const std::vector<std::string> flushes(render.calls.end() - 4, render.calls.end());
    EXPECT_EQ(flushes, (std::vector<std::string>{"free models", "free particles", "clear shaders", "free textures"}));
    for (ResourceList* list : {&resources.models, &resources.shaders, &resources.effects, &resources.flares}) {
        EXPECT_EQ(list->GetEntry(1)->handle, 0) << list->GetKind();
    }
    EXPECT_EQ(resources.sounds.GetEntry(1)->handle, 6);

    render.calls.clear();
    EXPECT_EQ(resources.shaders.Get(1)->handle, 7); // registers again
    EXPECT_EQ(render.calls, std::vector<std::string>{"shader grass"});
}

TEST_F(ResourceListTest, MissingOrMalformedInputLeavesEmptyLists) {
    struct Case {
        const char* what;
        const char* text;
        bool parses;
    };
    // The result tells whether the text parsed, not whether lists were found: a bare declaration
    // succeeds and an empty text fails. Lists count only directly under the root, so those inside
    // Group are ignored.
    const Case cases[] = {
        {"no lists", "<Resources/>", true},
        {"declaration only", "<?xml version=\"1.0\"?>", true},
        {"empty", "", false},
        {"not XML", "<Resources><Models>", false},
        {"lists elsewhere", "<Resources><Group><Models><Resource Name=\"a\"/></Models></Group></Resources>", true},
    };
    for (const Case& c : cases) {
        Resources fresh;
        EXPECT_EQ(fresh.LoadText(c.text, true), c.parses) << c.what;
        EXPECT_EQ(fresh.models.Count() + fresh.shaders.Count() + fresh.sounds.Count(), 0) << c.what;
    }
}

TEST_F(ResourceListTest, TheEntityModelsKindsNameTheirLists) {
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    const std::pair<ResourceKind, ResourceList*> kinds[] = {
        {ResourceKind::Models, &resources.models}, {ResourceKind::Shaders, &resources.shaders},
        {ResourceKind::Sounds, &resources.sounds}, {ResourceKind::Effects, &resources.effects},
        {ResourceKind::Flares, &resources.flares},
    };
    for (const auto& [kind, list] : kinds) {
        // Addresses are compared, so ListOf must return the member itself and not a copy of it.
        EXPECT_EQ(&resources.ListOf(kind), list) << list->GetKind();
    }
    // The entity model reads the entries through its own view of them.
    const ResourceEntry* asEntity = resources.sounds.GetEntry(1);
    EXPECT_EQ(asEntity->name, "step.ogg");
    EXPECT_EQ(asEntity->handle, 0);
}

TEST_F(ResourceListTest, WithoutLoadersNothingLoads) {
    // Replaces the fake's loaders with empty functions. Calling an empty std::function throws, so
    // each one has to be tested before use; the entries stay at 0 and are not marked as failed, or
    // Get would return null here.
    SetResourceLoaders({});
    ASSERT_TRUE(resources.LoadText(kResourcesXml, false));
    EXPECT_EQ(resources.models.Get(1)->handle, 0);
    EXPECT_EQ(resources.shaders.Get(1)->handle, 0);
    EXPECT_EQ(resources.effects.Get(1)->handle, 0);
    FlushRenderResources(); // no flush installed: nothing happens
}

} // namespace
