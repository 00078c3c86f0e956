// Writes the sample world the client runs on.
//
//   make_sample_world GAME_FOLDER
//
// GAME_FOLDER/worlds/Sample/ gets "World.xml", the height files, "Layer.kq",
// the passive entities with the scripted world's places and things and the
// map picture rendered from the terrain; GAME_FOLDER/worlds/Outpost/ the
// second world, which the scripted world's teleport leads to;
// GAME_FOLDER the ground's layer textures, the
// scripted world's robot models and textures and the flat textures of the
// other shaders the resource lists name.

#include "tools/world_fixtures/sample_map.h"
#include "tools/world_fixtures/sample_robots.h"
#include "tools/world_fixtures/sample_shaders.h"
#include "tools/world_fixtures/world_fixtures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_world GAME_FOLDER\n");
        return 2;
    }
    world_fixtures::WorldOptions options;
    options.groundLayers = true;
    options.sampleKinds = true;
    options.sky = true;
    if (!world_fixtures::WriteWorld(std::string(argv[1]) + "/worlds/" + options.name, options)) {
        std::fprintf(stderr, "make_sample_world: cannot write the sample world under %s\n", argv[1]);
        return 1;
    }
    if (!world_fixtures::WriteSampleMap(std::string(argv[1]) + "/worlds/" + options.name)) {
        std::fprintf(stderr, "make_sample_world: cannot write the map picture under %s\n", argv[1]);
        return 1;
    }
    const world_fixtures::WorldOptions second = world_fixtures::SecondSampleWorldOptions();
    const std::string secondFolder = std::string(argv[1]) + "/worlds/" + second.name;
    if (!world_fixtures::WriteWorld(secondFolder, second) || !world_fixtures::WriteSampleMap(secondFolder)) {
        std::fprintf(stderr, "make_sample_world: cannot write the second world under %s\n", argv[1]);
        return 1;
    }
    if (!world_fixtures::WriteSampleRobots(argv[1])) {
        std::fprintf(stderr, "make_sample_world: cannot write the robot models under %s\n", argv[1]);
        return 1;
    }
    if (!world_fixtures::WriteSampleSky(argv[1])) {
        std::fprintf(stderr, "make_sample_world: cannot write the sky model under %s\n", argv[1]);
        return 1;
    }
    if (!world_fixtures::WriteSampleFlatShaderTextures(argv[1])) {
        std::fprintf(stderr, "make_sample_world: cannot write the shader textures under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
