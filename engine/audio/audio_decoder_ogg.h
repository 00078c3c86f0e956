/*
 * Holds the vorbisfile state by value, so users of this header also need the vorbisfile headers.
 * The base class forbids copying, which keeps that state from being cleared twice.
 */
#pragma once

#include "engine/audio/audio_decoder.h"

#include <vorbis/vorbisfile.h>

namespace engine::experimental {

// Ogg Vorbis through vorbisfile, producing signed 16-bit samples.
class AudioDecoderOgg : public AudioDecoder {
public:
    AudioDecoderOgg();
    ~AudioDecoderOgg() override;

    bool open(const std::string& path) override;
    void close() override;
    uint32_t read(uint32_t frameCount, char* destination) override;
    bool seek(uint32_t frame) override;
    int64_t tell() const override;

private:
    OggVorbis_File file_;
};

} // namespace engine::experimental
