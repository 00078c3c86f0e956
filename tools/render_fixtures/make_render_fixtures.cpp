// Writes the render layer's fixtures into a folder: shader-script texts
// (every keyword, each edge case, the large file) and small textures, for
// fuzzing seeds and for trying the loader by hand.
//
//     make_render_fixtures [--seeds | --settings | --models | --particles] <folder>
//
// --seeds writes only the small shader texts (the shader fuzzer's seeds);
// --settings only "ClientRenderSettings.xml" (the settings fuzzer's seed);
// --models only the model files, well-formed and malformed (the model
// reader fuzzer's seeds); --particles only the particle-script texts (every
// keyword, the clamp cases, the malformed texts and the 1,000-script file).

#include "tools/render_fixtures/model_fixtures.h"
#include "tools/render_fixtures/particle_fixtures.h"
#include "tools/render_fixtures/render_fixtures.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace {

bool writeParticleTexts(const std::filesystem::path& folder) {
    bool ok = render_fixtures::writeText((folder / "particle_every_keyword.all").string(),
                                         render_fixtures::everyKeywordParticles());
    ok = ok &&
         render_fixtures::writeText((folder / "particle_clamps.all").string(), render_fixtures::particleClampCases());
    for (const auto& [name, text] : render_fixtures::malformedParticleTexts())
        ok = ok && render_fixtures::writeText((folder / ("particle_" + name + ".all")).string(), text);
    return ok &&
           render_fixtures::writeText((folder / "particle_large.all").string(),
                                      render_fixtures::manyParticleScripts(render_fixtures::kLargeParticleFileCount));
}

} // namespace

int main(int argc, char** argv) {
    const bool seedsOnly = argc == 3 && std::string(argv[1]) == "--seeds";
    const bool settingsOnly = argc == 3 && std::string(argv[1]) == "--settings";
    const bool modelsOnly = argc == 3 && std::string(argv[1]) == "--models";
    const bool particlesOnly = argc == 3 && std::string(argv[1]) == "--particles";
    if (argc != 2 && !seedsOnly && !settingsOnly && !modelsOnly && !particlesOnly) {
        std::cerr << "usage: make_render_fixtures [--seeds | --settings | --models | --particles] <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = !error;
    if (modelsOnly) {
        for (const auto& [name, bytes] : render_fixtures::sampleModels())
            ok = ok && render_fixtures::writeFile((folder / (name + ".mdl")).string(), bytes);
        for (const auto& [name, bytes] : render_fixtures::malformedModels())
            ok = ok && render_fixtures::writeFile((folder / (name + ".mdl")).string(), bytes);
        return ok ? 0 : 1;
    }
    if (particlesOnly)
        return ok && writeParticleTexts(folder) ? 0 : 1;
    if (!seedsOnly)
        ok = ok && render_fixtures::writeText((folder / "ClientRenderSettings.xml").string(),
                                              render_fixtures::clientRenderSettings());
    if (settingsOnly)
        return ok ? 0 : 1;
    ok = ok &&
         render_fixtures::writeText((folder / "every_keyword.all").string(), render_fixtures::everyKeywordShader());
    for (const auto& [name, text] : render_fixtures::shaderEdgeCases())
        ok = ok && render_fixtures::writeText((folder / (name + ".all")).string(), text);
    if (seedsOnly)
        return ok ? 0 : 1;
    ok = ok && render_fixtures::writeText((folder / "large.all").string(),
                                          render_fixtures::manyShaders(render_fixtures::kLargeShaderFileCount));
    ok = ok && writeParticleTexts(folder);
    const render_fixtures::Rgba orange = {255, 128, 0, 255};
    ok = ok && render_fixtures::writeFile((folder / "small.png").string(), render_fixtures::solidPng(8, 8, orange));
    ok = ok && render_fixtures::writeFile((folder / "small.tga").string(), render_fixtures::solidTga(8, 8, orange));
    ok = ok && render_fixtures::writeFile((folder / "small.dds").string(), render_fixtures::solidDds(8, 8, orange));
    if (!ok) {
        std::cerr << "make_render_fixtures: cannot write into " << folder << "\n";
        return 1;
    }
    return 0;
}
