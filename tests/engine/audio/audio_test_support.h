#pragma once

// Helpers shared by the audio suites: sound fixtures written at test time.

#include "engine/audio/audio_decoder.h"
#include "engine/audio/audio_decoder_manager.h"
#include "tests/support/temp_dir.h"
#include "tools/sound_fixtures/sound_fixtures.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace audio_test {

// The main loop's rhythm while a test waits for sound to happen.
constexpr std::chrono::milliseconds kFrame{10};
// 192 kHz stereo keeps a streamed file short: just over 1 MiB of PCM is 1.4 s.
constexpr std::uint32_t kFastRate = 192000;
constexpr std::uint32_t kStreamedFrames = (1 << 18) + 9600;

enum class Format { Ogg, Mp3 };

inline const char* extensionOf(Format format) {
    return format == Format::Ogg ? ".ogg" : ".mp3";
}

// Writes a sine tone into the folder and returns its full path; fails the
// test when the encoder refuses.
inline std::string writeTone(const testing_support::TempDir& dir, const std::string& name, Format format,
                             const sound_fixtures::Tone& tone) {
    std::string path = dir.file(name + extensionOf(format));
    bool written = format == Format::Ogg ? sound_fixtures::writeOgg(path, tone) : sound_fixtures::writeMp3(path, tone);
    EXPECT_TRUE(written) << path;
    return path;
}

inline sound_fixtures::Tone tone(uint32_t sampleRate, uint32_t channels, uint32_t frames, double frequency = 440.0) {
    sound_fixtures::Tone result;
    result.sampleRate = sampleRate;
    result.channels = channels;
    result.frames = frames;
    result.frequency = frequency;
    return result;
}

// Polls a condition that no event announces (an OpenAL source's state) until
// it holds or the bound passes.
template <typename Condition>
bool pollUntil(Condition condition, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline ALint sourceState(ALuint source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Tests run on OpenAL Soft's silent output unless the environment chose one.
inline void useNullOutputUnlessChosen() {
    setenv("ALSOFT_DRIVERS", "null", 0);
}

// An OpenAL device and current context for tests below the audio engine.
class OpenAlContext {
public:
    OpenAlContext() {
        useNullOutputUnlessChosen();
        device_ = alcOpenDevice(nullptr);
        if (device_ != nullptr) {
            context_ = alcCreateContext(device_, nullptr);
            alcMakeContextCurrent(context_);
        }
    }
    ~OpenAlContext() {
        alcMakeContextCurrent(nullptr);
        if (context_ != nullptr) {
            alcDestroyContext(context_);
        }
        if (device_ != nullptr) {
            alcCloseDevice(device_);
        }
    }
    OpenAlContext(const OpenAlContext&) = delete;
    OpenAlContext& operator=(const OpenAlContext&) = delete;

    bool ready() const { return context_ != nullptr; }

private:
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
};

// Reads a whole file through its decoder, as interleaved bytes.
inline std::vector<char> decodeAll(const std::string& path) {
    std::unique_ptr<engine::experimental::AudioDecoder> decoder(
        engine::experimental::AudioDecoderManager::createDecoder(path));
    std::vector<char> bytes;
    if (!decoder || !decoder->open(path)) {
        ADD_FAILURE() << "cannot decode " << path;
        return bytes;
    }
    std::vector<char> chunk(4096 * decoder->getBytesPerFrame());
    while (uint32_t frames = decoder->read(4096, chunk.data())) {
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + frames * decoder->getBytesPerFrame());
    }
    return bytes;
}

} // namespace audio_test
