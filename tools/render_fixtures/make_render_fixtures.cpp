// Writes the render layer's fixtures into a folder: shader-script texts
// (every keyword, each edge case, the large file) and small textures, for
// fuzzing seeds and for trying the loader by hand.
//
//     make_render_fixtures [--seeds | --settings] <folder>
//
// --seeds writes only the small shader texts (the shader fuzzer's seeds);
// --settings only "ClientRenderSettings.xml" (the settings fuzzer's seed).

#include "tools/render_fixtures/render_fixtures.h"

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const bool seedsOnly = argc == 3 && std::string(argv[1]) == "--seeds";
    const bool settingsOnly = argc == 3 && std::string(argv[1]) == "--settings";
    if (argc != 2 && !seedsOnly && !settingsOnly) {
        std::cerr << "usage: make_render_fixtures [--seeds | --settings] <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = !error;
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
