#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_fixtures {

// A sine tone: the same wave on every channel.
struct Tone {
    uint32_t sampleRate = 44100;
    uint32_t channels = 1;
    uint32_t frames = 4410;
    double frequency = 440.0;
    double amplitude = 0.5; // of full scale
};

// The tone as interleaved signed 16-bit samples.
std::vector<int16_t> sinePcm(const Tone& tone);

// Encode the tone; false when the encoder refuses the format or the file
// cannot be written.
bool writeOgg(const std::string& path, const Tone& tone);
bool writeMp3(const std::string& path, const Tone& tone);

} // namespace sound_fixtures
