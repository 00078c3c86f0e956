// Loading a world: its description "World.xml".

#include "classes/common/xml_helper.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/core/log.h"

#include <tinyxml2.h>

#include <cstdio>

namespace {

// Screenshot values that hold whenever a description is read and its
// "Screenshot" element does not say otherwise.
constexpr float kDescriptionScreenshotGamma = 0.7f;
constexpr std::uint8_t kDescriptionScreenshotLight = 180;

int intAttribute(const tinyxml2::XMLElement* element, const char* name) {
    int value = 0;
    if (element != nullptr)
        element->QueryIntAttribute(name, &value);
    return value;
}

std::string textAttribute(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : "";
}

} // namespace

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
        worldName = textAttribute(world->FirstChildElement("WorldName"), "Name");
        const tinyxml2::XMLElement* nationElement = world->FirstChildElement("WorldNation");
        nation = nationElement != nullptr ? intAttribute(nationElement, "Nation") : kDefaultNation;
        useWorldNationOnly = intAttribute(nationElement, "UseWorldNationOnly") != 0;
        worldMaxLevel = intAttribute(nationElement, "WorldMaxLvl");
        terrain.LoadConfig(world->FirstChildElement("Terrain"), name, terrainSettings);
        if (const tinyxml2::XMLElement* sky = world->FirstChildElement("SkyBox"))
            sky->QueryIntAttribute("ProtID", &skyPrototypeIndex);
        if (const tinyxml2::XMLElement* render = world->FirstChildElement("RenderSetting")) {
            render->QueryFloatAttribute("Distance", &renderDistance);
            render->QueryFloatAttribute("Range", &renderRange);
        }
        if (const tinyxml2::XMLElement* mapper = world->FirstChildElement("FileMapper")) {
            for (auto* file = mapper->FirstChildElement("File"); file != nullptr;
                 file = file->NextSiblingElement("File")) {
                const char* from = file->Attribute("Path");
                const char* to = file->Attribute("ChangePath");
                if (from != nullptr && to != nullptr)
                    fileMapper[from] = to;
            }
        }
    }
    zones.Load(document.FirstChildElement("Zones"));
    const tinyxml2::XMLElement* map = document.FirstChildElement("GlobalMap");
    const char* mapPath = map != nullptr ? map->Attribute("Path") : nullptr;
    globalMapPath = mapPath != nullptr ? mapPath : "worlds/" + name + "/map";
    if (map == nullptr)
        return;
    screenshotGamma = kDescriptionScreenshotGamma;
    for (std::uint8_t& channel : screenshotLight)
        channel = kDescriptionScreenshotLight;
    if (const tinyxml2::XMLElement* shot = map->FirstChildElement("Screenshot")) {
        screenshotGamma = 0.0f;
        shot->QueryFloatAttribute("Gamma", &screenshotGamma);
        unsigned char red = 0, green = 0, blue = 0;
        const char* light = shot->Attribute("LightColorRGB");
        // Each channel read replaces its value; the rest stay.
        const int read = light != nullptr ? std::sscanf(light, "%hhu %hhu %hhu", &red, &green, &blue) : 0;
        const unsigned char channels[3] = {red, green, blue};
        for (int i = 0; i < read && i < 3; ++i)
            screenshotLight[i] = channels[i];
    }
    if (const tinyxml2::XMLElement* markList = map->FirstChildElement("Marks")) {
        for (auto* mark = markList->FirstChildElement("Mark"); mark != nullptr; mark = mark->NextSiblingElement("Mark"))
            marks.push_back({intAttribute(mark, "Type"), textAttribute(mark, "Name"), intAttribute(mark, "X"),
                             intAttribute(mark, "Y")});
    }
}
