#pragma once

#include "engine/audio/audio_decoder.h"

struct mpg123_handle_struct;

namespace engine::experimental {

// MP3 through mpg123. The output is always signed 16-bit: the audio cache
// uploads nothing else.
class AudioDecoderMp3 : public AudioDecoder {
public:
    AudioDecoderMp3();
    ~AudioDecoderMp3() override;

    bool open(const std::string& path) override;
    void close() override;
    uint32_t read(uint32_t frameCount, char* destination) override;
    bool seek(uint32_t frame) override;
    int64_t tell() const override;

    // mpg123's one-time set-up, shared by every MP3 decoder of the process.
    // The OpenAL back end forgets it when it is torn down, so the next MP3
    // decoder sets the library up again. Both are safe on any thread.
    static bool setUpLibrary();
    static void forgetLibrarySetUp();

private:
    bool openHandle(const std::string& fopenPath);
    void deleteHandle();

    mpg123_handle_struct* handle_ = nullptr;
};

} // namespace engine::experimental
