/*
 * Keeps one table of flat shaders and writes a small single-colour PNG for each row, so a new row
 * is enough to get its texture written.
 */
#include "tools/world_fixtures/sample_shaders.h"

#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/scripted_world/scripted_world_scenario.h"
#include "tools/world_fixtures/world_fixtures.h"

namespace world_fixtures {

namespace {

constexpr int kTextureSide = 4;
constexpr Rgb kRock{125, 120, 112};
constexpr Rgb kPine{40, 85, 45};
constexpr Rgb kMetal{140, 145, 155};

} // namespace

std::vector<SampleFlatShader> SampleFlatShaders() {
    using scripted_world::kGroundColour;
    // The rows hold bare pointers, so their strings must be literals or constants that outlive the
    // vector. kSampleGroundSnow is also the snow texture that WorldXml names for layered ground,
    // so one picture serves both.
    return {
        {"terrain/grass", "sample_shaders/terrain/grass", kGroundColour},
        {"terrain/grass_snow", kSampleGroundSnow, kGroundColour},
        {"terrain/rock", "sample_shaders/terrain/rock", kRock},
        {"objects/pine", "sample_shaders/objects/pine", kPine},
        {"objects/pine_snow", "sample_shaders/objects/pine_snow", kPine},
        {"objects/metal", "sample_shaders/objects/metal", kMetal},
        {scripted_world::kSkyShader, "sample_shaders/sky_sample", scripted_world::kSkyColour},
    };
}

bool WriteSampleFlatShaderTextures(const std::string& gameFolder) {
    bool written = true;
    for (const SampleFlatShader& shader : SampleFlatShaders()) {
        // Written before the && is evaluated, so that a failure does not keep the later textures
        // from being tried.
        written = entity_fixtures::WriteFileBytes(gameFolder + "/textures/" + shader.texture + ".png",
                                                  SolidPicture(shader.colour, kTextureSide)) &&
                  written;
    }
    return written;
}

} // namespace world_fixtures
