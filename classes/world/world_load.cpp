// Loading a world: the task on the file worker, its description
// "World.xml", the passive entities, and the completion on the main thread
// with the list of models and textures the world waits for.

#include "classes/common/file_helper.h"
#include "classes/common/game_clock.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/world_services.h"
#include "classes/common/xml_helper.h"
#include "classes/entities/entity.h"
#include "classes/entities/environment.h"
#include "classes/entities/object.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/core/log.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Screenshot values that hold whenever a description is read and its
// "Screenshot" element does not say otherwise.
constexpr float kDescriptionScreenshotGamma = 0.7f;
// Written to each channel of screenshotLight, and only once a "GlobalMap" element has been found.
constexpr std::uint8_t kDescriptionScreenshotLight = 180;

// A null element, a missing attribute and text that is no number all give 0, so a caller that must
// tell these from a real 0 has to check the element itself.
int intAttribute(const tinyxml2::XMLElement* element, const char* name) {
    int value = 0;
    if (element != nullptr)
        element->QueryIntAttribute(name, &value);
    return value;
}

// Gives an empty string for a null element as well as for a missing attribute, never a null
// pointer.
std::string textAttribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : "";
}

// Milliseconds since `start` on the game clock, for the stage log lines.
std::int32_t ElapsedMs(std::int32_t start) {
    return GetGameTimeMs() - start;
}

} // namespace

// Runs the stages in a fixed order. The description comes first because it configures the terrain,
// which LoadAsyncData then reads, and the grid is set before the passive entities enter the world.
// What needs the main thread is left to FinishLoad.
void World::LoadAsync(const std::string& name, World& world) {
    const std::int32_t start = GetGameTimeMs();
    std::int32_t stage = start;
    world.LoadDescription(name);
    engine::log("Load World Data time=%d ms", ElapsedMs(stage));

    stage = GetGameTimeMs();
    world.passability.Load(MakeWorldPath(name.c_str(), "Layer.kq"));
    // The actives are filed on the cells of the grid just read.
    world.activeGrid.SetGrid(&world.passability);
    engine::log("LoadWorld Passability time=%d ms", ElapsedMs(stage));

    stage = GetGameTimeMs();
    world.terrain.LoadAsyncData();
    engine::log("LoadWorld Terrain time=%d ms", ElapsedMs(stage));

    stage = GetGameTimeMs();
    world.LoadPassiveEntities(MakeWorldPath(name.c_str(), "PassiveEntities"));
    engine::log("LoadWorld PassiveEntities time=%d ms", ElapsedMs(stage));

    stage = GetGameTimeMs();
    // Into the world's own table: the manager's is read on the main thread
    // meanwhile, and the completion hands this one over.
    if (world.readNations) {
        // The result is not checked: a failed read leaves loadedNations as it was, and FinishLoad
        // hands over only a list that is not empty.
        WorldManager::ReadNations(world.loadedNations);
    }
    engine::log("LoadWorld Nation  time=%d ms", ElapsedMs(stage));
    // The chat history is opened by the completion, on the main thread,
    // where the chat also writes it.
    engine::log("Load World All Data time=%d ms", ElapsedMs(start));
}

void World::LoadPassiveEntities(const std::string& path) {
    // The full path is kept because FinishLoad names it when it reports a damaged file.
    passiveEntitiesPath = path + ".bin";
    FileReader reader;
    if (reader.Open(passiveEntitiesPath)) {
        // The result is only stored here, on the worker; FinishLoad acts on it. If the file does
        // not open, the earlier value stays and the loop below runs over whatever the storage
        // holds.
        passiveEntitiesResult = entities.Load(reader, EntityLoadContext{this, loadSettings.terrain.graphicsQuality});
    }
    // The count of the world's own entities starts here; the completion
    // publishes it to the client.
    ownEntityCount = 0;
    // An upper bound: empty places, entities that are no objects and objects flagged kNoShadow add
    // nothing.
    shadowPassives.reserve(entities.Size());
    for (std::size_t position = 0; position < entities.Size(); ++position) {
        Entity* entity = entities.At(position);
        if (entity == nullptr) {
            continue;
        }
        entity->SetWorld(this);
        // Ids follow the place in the storage and start at 1, and empty places leave gaps. With
        // places 0 and 2 filled and 1 empty, the ids are 1 and 3 while ownEntityCount is 2.
        entity->SetId(static_cast<std::uint32_t>(position + 1));
        // Entering comes after the world and the id are set, so the entity already has both when
        // it does.
        entity->EnterWorldUnlessHeld();
        ++ownEntityCount;
        if (class_code::IsKindOf(entity->GetType(), class_code::kObject)) {
            auto* object = static_cast<Object*>(entity);
            groupedObjects.push_back(object);
            if (!object->HasFlag(entity_flag::kNoShadow)) {
                shadowPassives.push_back(object);
            }
        }
    }
}

// Picks the objects whose models and textures the world waits for, around the start position. A
// render distance or range of 0 or less counts as not given: the distance is then worked out from
// the terrain's radius, up to a cap, and the range comes from the client's setting.
void World::CollectPreloadCandidates(std::vector<Object*>& candidates) const {
    const float base =
        renderDistance > 0.0f
            ? renderDistance
            : std::min(2.0f * static_cast<float>(terrain.worldRadius), kPreloadRadiusCap) * kPreloadDiagonal -
                  kPreloadMargin;
    const float range = renderRange > 0.0f ? renderRange : loadSettings.renderRangeSetting;
    // The margin taken off the derived base is added back after scaling, so at range 1 the two
    // cancel out. With a given render distance of 800 and a range of 0.5, the radius is 400 plus
    // the margin.
    const float radius = range * base + kPreloadMargin;
    // The query covers a square of side 2 * radius around the start, so its corners lie about 1.41
    // times the radius away.
    const engine::Vec3 low{loadSettings.startX - radius, loadSettings.startY - radius, 0.0f};
    const engine::Vec3 high{loadSettings.startX + radius, loadSettings.startY + radius, 0.0f};
    std::vector<Object*> found;
    quadTree.QueryRect(low, high, found);
    if (loadSettings.useAddedLowShadowMap) {
        // The added low shadow map draws every shadow caster: preload them
        // all, then the shadowless ones near the start.
        candidates = shadowPassives;
        for (Object* object : found) {
            // Shadow casters found near the start are passed over, as the copied list already
            // stands for them; adding them would list them twice.
            if (object->HasFlag(entity_flag::kNoShadow)) {
                candidates.push_back(object);
            }
        }
    } else {
        candidates = std::move(found);
    }
}

// Completes what LoadAsync read: builds the list of awaited resources, places the terrain window
// at the start, hands over nations and file names, and reports to the client. WorldManager runs it
// only for a world that is still listed.
void World::FinishLoad() {
    // Also marks that the loading time is still to be logged; PollPendingResources sets it to 0
    // once it has done so.
    loadStartTime = GetGameTimeMs();
    terrain.PostLoadAsyncData();
    // With skipWait nothing is put on the list, so an empty one lets the first poll succeed at
    // once.
    if (!loadSettings.skipWait) {
        std::vector<Object*> candidates;
        CollectPreloadCandidates(candidates);
        pendingResources.clear();
        // The list maps a prototype id to the set of shader indices awaited for it, 0 standing for
        // no shader of its own. Ids that repeat merge into one entry.
        for (const std::int32_t id : loadSettings.announcedResources) {
            pendingResources[id].insert(0);
        }
        for (const std::int32_t id : kFixedPreloadPrototypes) {
            pendingResources[id].insert(0);
        }
        pendingResources[skyBox.skyPrototypeIndex].insert(0);
        pendingResources[kNightSkyPrototype].insert(0);
        if (loadSettings.winterSeason) {
            pendingResources[kWinterPrototype].insert(0);
        }
        for (Object* object : candidates) {
            const EntityPrototype* prototype = object->GetPrototype();
            if (prototype == nullptr) {
                continue;
            }
            // Many objects share a prototype, and the set keeps each shader once: three objects of
            // prototype 12, two without their own shader and one with shader 3, leave the single
            // entry 12 with {0, 3}.
            const std::int32_t shader = object->HasFlag(entity_flag::kOwnShader) ? object->GetShaderIndex() : 0;
            pendingResources[prototype->GetId()].insert(shader);
        }
    }
    UpdateTerrainWindow(loadSettings.startX, loadSettings.startY);
    if (WorldManager* manager = WorldManager::Current()) {
        // An empty list is not offered, and AdoptNations takes a full one only while the manager
        // has none. This comes before the environments are told, so they find the nations in
        // place.
        if (loadedNations.Size() != 0) {
            manager->AdoptNations(loadedNations);
        }
        for (const auto& environment : manager->environments) {
            environment->OnWorldLoaded();
        }
    }
    // File names resolve through the world's own map from now on, on every
    // thread; the map is not changed again while it is published.
    if (!fileMapper.empty()) {
        // A copy is published, not the member itself. With an empty map nothing is published, and
        // the null that UnloadWorld set before this load stays.
        PublishWorldFileOverrides(std::make_shared<const WorldFileOverrides>(fileMapper));
    }
    const WorldServices& services = GetWorldServices();
    if (services.setWorldEntityCount) {
        services.setWorldEntityCount(ownEntityCount);
    }
    if (services.openChatHistory) {
        // The history is named by the negated hero id: 1500 gives "-1500". It is widened to 64
        // bits first, because negating the lowest 32-bit value would overflow.
        services.openChatHistory(std::to_string(-static_cast<std::int64_t>(loadSettings.heroServerId)));
    }
    // A damaged entity file is raised only after the rest of the completion. An installed service
    // takes the report in place of the fatal error.
    if (!passiveEntitiesResult.Ok()) {
        if (services.reportDamagedEntityFile) {
            services.reportDamagedEntityFile(passiveEntitiesPath, passiveEntitiesResult);
        } else {
            const std::string text = passiveEntitiesPath + ": unknown entity class";
            FatalError(text.c_str(), 1);
        }
    }
    // Cleared last: until then PollPendingResources answers false, so the world does not count as
    // ready while half finished.
    loading = false;
}

// Meant to be called again and again: each call strikes off the shaders that have become ready and
// answers true once none is left. Further calls then return at the empty test, without touching
// the terrain window again.
bool World::PollPendingResources() {
    if (loading) {
        return false;
    }
    if (pendingResources.empty()) {
        return true;
    }
    for (auto entry = pendingResources.begin(); entry != pendingResources.end();) {
        // Id 0 is looked up as the default prototype, but the entry keeps its key 0.
        const std::int32_t id = entry->first != 0 ? entry->first : kDefaultPendingPrototype;
        auto* prototype = dynamic_cast<ObjectPrototype*>(GetPrototypeByIndex(id));
        std::set<std::int32_t>& shaders = entry->second;
        // An id that yields no ObjectPrototype keeps its shaders, so the entry stays and the
        // answer remains false.
        if (prototype != nullptr) {
            for (auto shader = shaders.begin(); shader != shaders.end();) {
                // The iterator is taken from erase, as the erased one may not be advanced; the
                // entries of the outer loop are handled the same way.
                shader = prototype->IsReady(*shader) ? shaders.erase(shader) : std::next(shader);
            }
        }
        entry = shaders.empty() ? pendingResources.erase(entry) : std::next(entry);
    }
    if (!pendingResources.empty()) {
        return false;
    }
    // FinishLoad already placed the window here; it is updated once more now that the awaited
    // resources are ready.
    UpdateTerrainWindow(loadSettings.startX, loadSettings.startY);
    if (loadStartTime != 0) {
        engine::log("Load textures and models time=%d ms", GetGameTimeMs() - loadStartTime);
        loadStartTime = 0;
    }
    return true;
}

// A description that cannot be read is no failure: it is logged, and terrain, sky, zones and map
// path are left as they were.
void World::LoadDescription(const std::string& name) {
    tinyxml2::XMLDocument document;
    const std::string path = MakeWorldPath(name.c_str(), "World.xml");
    if (!LoadXmlFile(document, path.c_str())) {
        engine::log("World: no description %s, the defaults stay", path.c_str());
        return;
    }
    ReadDescription(document, name);
}

void World::ReadDescription(const tinyxml2::XMLDocument& document, const std::string& name) {
    // A description without "World" or "GlobalMap" is read as far as it goes;
    // what is missing keeps its value.
    if (const tinyxml2::XMLElement* world = document.FirstChildElement("World")) {
        // Without a "WorldName" element the name becomes empty; it does not keep its old value.
        worldName = textAttribute(world->FirstChildElement("WorldName"), "Name");
        const tinyxml2::XMLElement* nationElement = world->FirstChildElement("WorldNation");
        // The default nation applies only when the whole "WorldNation" element is missing. An
        // element without the "Nation" attribute gives 0.
        nation = nationElement != nullptr ? intAttribute(nationElement, "Nation") : kDefaultNation;
        useWorldNationOnly = intAttribute(nationElement, "UseWorldNationOnly") != 0;
        worldMaxLevel = intAttribute(nationElement, "WorldMaxLvl");
        terrain.LoadConfig(world->FirstChildElement("Terrain"), name, loadSettings.terrain);
        skyBox.Load(world->FirstChildElement("SkyBox"));
        if (const tinyxml2::XMLElement* render = world->FirstChildElement("RenderSetting")) {
            // A missing attribute leaves the member untouched, and CollectPreloadCandidates takes
            // a value of 0 or less as not given.
            render->QueryFloatAttribute("Distance", &renderDistance);
            render->QueryFloatAttribute("Range", &renderRange);
        }
        if (const tinyxml2::XMLElement* mapper = world->FirstChildElement("FileMapper")) {
            for (auto* file = mapper->FirstChildElement("File"); file != nullptr;
                 file = file->NextSiblingElement("File")) {
                const char* from = file->Attribute("Path");
                const char* to = file->Attribute("ChangePath");
                // An entry needs both paths to count, and a later one with the same "Path"
                // replaces the earlier.
                if (from != nullptr && to != nullptr)
                    fileMapper[from] = to;
            }
        }
    }
    // "Zones" and "GlobalMap" are looked up at the top of the document, beside "World" and not
    // inside it.
    zones.Load(document.FirstChildElement("Zones"));
    const tinyxml2::XMLElement* map = document.FirstChildElement("GlobalMap");
    const char* mapPath = map != nullptr ? map->Attribute("Path") : nullptr;
    // The path is set even without a "GlobalMap" element: a world named "north" gets
    // "worlds/north/map". Screenshot values and marks, by contrast, are left alone in that case.
    globalMapPath = mapPath != nullptr ? mapPath : "worlds/" + name + "/map";
    if (map == nullptr)
        return;
    screenshotGamma = kDescriptionScreenshotGamma;
    for (std::uint8_t& channel : screenshotLight)
        channel = kDescriptionScreenshotLight;
    if (const tinyxml2::XMLElement* shot = map->FirstChildElement("Screenshot")) {
        // Once a "Screenshot" element exists, a missing "Gamma" means 0; the 0.7 set above holds
        // only without the element.
        screenshotGamma = 0.0f;
        shot->QueryFloatAttribute("Gamma", &screenshotGamma);
        unsigned char red = 0, green = 0, blue = 0;
        const char* light = shot->Attribute("LightColorRGB");
        // Each channel read replaces its value; the rest stay.
        const int read = light != nullptr ? std::sscanf(light, "%hhu %hhu %hhu", &red, &green, &blue) : 0;
        const unsigned char channels[3] = {red, green, blue};
        // Only the channels actually parsed are copied: "200 90" reads two and gives 200, 90 and
        // the default 180. A negative result from sscanf copies none.
        for (int i = 0; i < read && i < 3; ++i)
            screenshotLight[i] = channels[i];
    }
    if (const tinyxml2::XMLElement* markList = map->FirstChildElement("Marks")) {
        // Marks are appended in document order; a missing number becomes 0 and a missing name an
        // empty string.
        for (auto* mark = markList->FirstChildElement("Mark"); mark != nullptr; mark = mark->NextSiblingElement("Mark"))
            marks.push_back({intAttribute(mark, "Type"), textAttribute(mark, "Name"), intAttribute(mark, "X"),
                             intAttribute(mark, "Y")});
    }
}
