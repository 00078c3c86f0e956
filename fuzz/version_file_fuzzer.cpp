// libFuzzer target over the reader of the asset server's version file. Beyond
// never crashing, a version is only ever reported from a well-formed file,
// the verdict does not change on a second read, and the comparison with the
// built-in version agrees with a plain field-by-field one.

#include "classes/update/version_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool NewerByFields(const ProgramVersion& version, const ProgramVersion& builtIn) {
    for (std::size_t i = 0; i < version.size(); ++i) {
        if (version[i] != builtIn[i]) {
            return version[i] > builtIn[i];
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const VersionFile file = ReadVersionFile(text);
    const VersionFile again = ReadVersionFile(text);
    Require(file.wellFormed == again.wellFormed && file.hasVersion == again.hasVersion &&
            file.hasDownloadInfo == again.hasDownloadInfo && file.version == again.version);
    Require(file.wellFormed || (!file.hasVersion && !file.hasDownloadInfo));
    if (!file.hasVersion) {
        Require(file.version == (ProgramVersion{0, 0, 0}));
    }
    Require(IsNewerThanProgram(file.version) == NewerByFields(file.version, BuiltInProgramVersion()));
    return 0;
}
