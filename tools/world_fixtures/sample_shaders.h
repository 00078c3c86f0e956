#pragma once

#include "tools/world_fixtures/world_view_world.h"

#include <string>
#include <vector>

// The flat shaders of the sample data's resource lists that are not robots:
// the summer shaders of "worlds/Resources.xml" and the winter shaders that
// replace some of them from 9 December to 31 January. Each maps one flat
// texture "textures/<texture>.png"; a winter shader has its summer shader's
// colour, so that the sample world looks the same whatever the date.
// "shaders/shaders.all" of the sample data holds their scripts.
namespace world_fixtures {

struct SampleFlatShader {
    const char* name;    // the shader's name in the resource lists
    const char* texture; // as the script maps it, below "textures/"
    Rgb colour;
};

std::vector<SampleFlatShader> SampleFlatShaders();

// Writes the shaders' textures below the game folder; false when a file
// cannot be written.
bool WriteSampleFlatShaderTextures(const std::string& gameFolder);

} // namespace world_fixtures
