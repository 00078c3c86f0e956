/*
 * Plain file helpers for the audio code; the two path functions return their argument unchanged.
 */
#include "engine/audio/audio_file_seam.h"

#include <cctype>
#include <sys/stat.h>

namespace engine::experimental::seam {
std::string fullPathForFilename(const std::string& path) {
    return path;
}
std::string toFopenPath(const std::string& path) {
    return path;
}
// Gives the lower-case extension with its dot: "Theme.OGG" gives ".ogg", a path without a dot an
// empty string.
std::string getFileExtension(const std::string& path) {
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}
bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace engine::experimental::seam
