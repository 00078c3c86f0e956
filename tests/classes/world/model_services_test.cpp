/*
 * Drives model loading from a parsed resource list to the model table without disk access or
 * worker threads. SetUp swaps the loader's queue, clear and file-read tasks for lambdas over the
 * fixture's own containers, then installs the services before the list is parsed. Asking for an
 * entry with Get requests its model: the handle is there at once, but the data arrives only when
 * RunJobs works off the queue. The layer state and the model table outlive a test, so TearDown
 * puts them back.
 */
#include "classes/world/model_services.h"

#include "classes/entities/entity_services.h"
#include "classes/vantor/renderer/model_cache.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/world/resource_list.h"
#include "tools/render_fixtures/model_fixtures.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// Entries count from 1 in list order, so Get(1) and Get(2) share a name and Get(3) is the crate.
const char* const kModelsXml = R"(<?xml version="1.0"?>
<Resources>
  <Models>
    <Resource Name="robots/walker" AngelSmoothNormal="1" AngleUnused="3"/>
    <Resource Name="robots/walker"/>
    <Resource Name="props/crate" IsolateNormal="1"/>
  </Models>
</Resources>
)";

// The resource lists load through the model cache; model files come from
// memory and the worker's jobs run when the test says.
class ModelServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelLoadTasks tasks;
        tasks.enqueue = [this](auto, auto task, auto completion) {
            jobs.push_back({std::move(task), std::move(completion)});
        };
        tasks.clear = [this](auto) { jobs.clear(); };
        tasks.readFile = [this](const std::string& fileName) -> std::optional<std::vector<std::uint8_t>> {
            // A name that is not in the map gives nullopt, the answer for a file that can't be
            // read.
            const auto found = files.find(fileName);
            return found == files.end() ? std::nullopt : std::optional(found->second);
        };
        r_SetModelLoadTasks(tasks);
        InstallModelServices();
        ASSERT_TRUE(resources.LoadText(kModelsXml, false));
    }
    void TearDown() override {
        RemoveModelServices();
        r_FreeAllModels();
        r_SetModelLoadTasks({});
        GetRenderLayerState().ready = false;
    }
    void RunJobs() {
        // Each task finishes before its own completion is called, all on the test's thread, so
        // results can be checked as soon as RunJobs returns.
        for (auto& [task, completion] : jobs) {
            task();
            completion(nullptr);
        }
        jobs.clear();
    }

    std::deque<std::pair<engine::WorkerTaskPool::Task, engine::WorkerTaskPool::Completion>> jobs;
    std::map<std::string, std::vector<std::uint8_t>> files;
    Resources resources;
};

TEST_F(ModelServicesTest, ModelsLoadOnlyOnceTheLayerHasStartedAndOncePerName) {
    EXPECT_EQ(resources.models.Get(1)->handle, 0) << "before start-up nothing loads";
    EXPECT_TRUE(jobs.empty());

    GetRenderLayerState().ready = true;
    // The 0 given before start-up is not kept: the same entry asks again and now gets a real
    // handle.
    const std::int32_t walker = resources.models.Get(1)->handle;
    EXPECT_EQ(walker, 1);
    EXPECT_EQ(resources.models.Get(2)->handle, walker) << "the second entry finds the first one's model";
    EXPECT_EQ(resources.models.Get(3)->handle, 2);
    // Three entries but two names, so two jobs.
    EXPECT_EQ(jobs.size(), 2u);
}

TEST_F(ModelServicesTest, TheEntrysFlagsAndAngleReachTheReader) {
    // A cube's faces meet at 90 degrees: only an angle of more than 90
    // rounds its corners.
    render_fixtures::MdlModel cube = render_fixtures::cubeModel(5);
    // Both names get the same cube, so a difference in smoothing can only come from the entries'
    // attributes.
    files["robots/walker.mdl"] = render_fixtures::writeMdl(cube);
    files["props/crate.mdl"] = render_fixtures::writeMdl(cube);
    GetRenderLayerState().ready = true;
    const std::int32_t walker = resources.models.Get(1)->handle;
    const std::int32_t crate = resources.models.Get(3)->handle;
    RunJobs();
    EXPECT_EQ(r_GetModel(walker)->lods[0].surfaces[0].smoothAngle, 1.0f) << "AngelSmoothNormal=\"1\"";
    EXPECT_EQ(r_GetModel(crate)->lods[0].surfaces[0].smoothAngle, 0.0f) << "face sums use no angle";
}

TEST_F(ModelServicesTest, EntityServicesAnswerFromTheModelTable) {
    render_fixtures::MdlModel cube = render_fixtures::cubeModel(5);
    // The second level copies the first, so the file itself holds the two levels counted below.
    cube.lods.push_back(cube.lods[0]);
    files["robots/walker.mdl"] = render_fixtures::writeMdl(cube);
    GetRenderLayerState().ready = true;
    const std::int32_t walker = resources.models.Get(1)->handle;
    // The handle exists, but its job has not run yet.
    EXPECT_FALSE(entity_services::IsModelLoaded(walker));
    RunJobs();
    EXPECT_EQ(entity_services::ModelLevelCount(walker), 2);
    EXPECT_EQ(entity_services::ModelLevelCount(99), 0);

    FlushRenderResources();
    EXPECT_EQ(r_FindModel("robots/walker"), 0) << "the reload's flush frees the models";
    EXPECT_EQ(entity_services::ModelLevelCount(walker), 0);
}

} // namespace
