#pragma once

#include <string>

namespace engine::experimental {

class AudioDecoder;

class AudioDecoderManager {
public:
    // A new, unopened decoder chosen by the path's extension (".ogg" or
    // ".mp3", in any case), owned by the caller; null for anything else.
    static AudioDecoder* createDecoder(const std::string& path);
};

} // namespace engine::experimental
