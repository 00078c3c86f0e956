// Writes the sample TrueType font into a folder:
//   make_ttf_fixtures <folder>                 ->  <folder>/sample.ttf
//   make_ttf_fixtures --fuzz-inputs <folder>   ->  inputs of the TrueType font
//       fuzz target: a size byte and an outline byte, then the font's bytes

#include "tools/ttf_fixtures/ttf_fixtures.h"

#include <cstdio>
#include <string>

namespace {

struct FuzzInput {
    const char* name;
    std::uint8_t size;
    std::uint8_t outline;
};

// The names repeat the values: sample_12_outline_2.bin starts with the bytes 12 and 2. Change both
// together.
constexpr FuzzInput kFuzzInputs[] = {
    {"sample_24.bin", 24, 0},
    {"sample_12_outline_2.bin", 12, 2},
    {"sample_48_outline_1.bin", 48, 1},
};

bool writeFile(const std::string& path, const ttf_fixtures::Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose() stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may only reach the disk here.
    return std::fclose(file) == 0 && written;
}

bool writeFuzzInputs(const std::string& folder, const ttf_fixtures::Bytes& font) {
    for (const FuzzInput& input : kFuzzInputs) {
        ttf_fixtures::Bytes bytes = {input.size, input.outline};
        bytes.insert(bytes.end(), font.begin(), font.end());
        // Stops at the first failure; files written before it stay in the folder.
        if (!writeFile(folder + "/" + input.name, bytes)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // argc is tested first, so argv[1] is read only when it exists. The folder is the last
    // argument in both forms.
    const bool fuzzInputs = argc == 3 && std::string(argv[1]) == "--fuzz-inputs";
    if (argc != 2 && !fuzzInputs) {
        std::fprintf(stderr, "usage: make_ttf_fixtures [--fuzz-inputs] <folder>\n");
        return 2;
    }
    const std::string folder = argv[argc - 1];
    const ttf_fixtures::Bytes font = ttf_fixtures::trueTypeFile(ttf_fixtures::sampleFont());
    // The folder has to exist already, as fopen() creates files but no directories.
    const bool written = fuzzInputs ? writeFuzzInputs(folder, font) : writeFile(folder + "/sample.ttf", font);
    if (!written) {
        std::fprintf(stderr, "make_ttf_fixtures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
