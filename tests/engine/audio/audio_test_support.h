#pragma once

// Helpers shared by the audio suites: sound fixtures written at test time.

#include "tests/support/temp_dir.h"
#include "tools/sound_fixtures/sound_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace audio_test {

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

} // namespace audio_test
