/*
 * Chooses a decoder class by exact comparison with lower-case extensions, dot included, so it
 * relies on getFileExtension to return them in that form.
 */
#include "engine/audio/audio_decoder_manager.h"

#include "engine/audio/audio_decoder_mp3.h"
#include "engine/audio/audio_decoder_ogg.h"
#include "engine/platform/file_utils.h"

namespace engine::experimental {

AudioDecoder* AudioDecoderManager::createDecoder(const std::string& path) {
    std::string extension = FileUtils::getInstance()->getFileExtension(path);
    if (extension == ".ogg") {
        return new AudioDecoderOgg();
    }
    if (extension == ".mp3") {
        return new AudioDecoderMp3();
    }
    return nullptr;
}

} // namespace engine::experimental
