// Captures what the engine plays through OpenAL Soft's wave-file output and
// checks the sound itself. OpenAL reads its configuration once a process, so
// this test needs a process of its own, as ctest gives every test.
#include "engine/audio/audio_cache.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/scheduler.h"
#include "engine/frame/director.h"
#include "tests/engine/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using audio_test::kFrame;
using engine::experimental::AudioEngine;

constexpr uint32_t kRate = 96000;
constexpr double kToneHz = 440.0;
constexpr uint32_t kToneFrames = 3 * kRate;

// Mono 16-bit samples of a RIFF/WAVE file, read field by field.
class WaveReader {
public:
    explicit WaveReader(std::string bytes) : bytes_(std::move(bytes)) {}

    std::optional<std::vector<int16_t>> monoSamples(uint32_t expectedRate) {
        if (text(0, 4) != "RIFF" || text(8, 4) != "WAVE") {
            return std::nullopt;
        }
        std::size_t chunk = 12;
        bool formatOk = false;
        while (chunk + 8 <= bytes_.size()) {
            std::string id = text(chunk, 4);
            std::size_t size = u32(chunk + 4);
            std::size_t body = chunk + 8;
            if (id == "fmt ") {
                formatOk = (u16(body) == kPcm || u16(body) == kExtensible) && u16(body + 2) == 1 &&
                           u32(body + 4) == expectedRate && u16(body + 14) == 16;
            } else if (id == "data" && formatOk) {
                std::size_t end = std::min(bytes_.size(), body + size);
                std::vector<int16_t> samples;
                for (std::size_t at = body; at + 2 <= end; at += 2) {
                    samples.push_back(static_cast<int16_t>(u16(at)));
                }
                return samples;
            }
            chunk = body + size + (size & 1);
        }
        return std::nullopt;
    }

private:
    static constexpr uint16_t kPcm = 1;
    static constexpr uint16_t kExtensible = 0xFFFE; // OpenAL Soft's writer uses this form

    std::string text(std::size_t at, std::size_t n) const {
        return at + n <= bytes_.size() ? bytes_.substr(at, n) : std::string();
    }
    uint32_t byte(std::size_t at) const { return at < bytes_.size() ? static_cast<uint8_t>(bytes_[at]) : 0; }
    uint16_t u16(std::size_t at) const { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); }
    uint32_t u32(std::size_t at) const { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; }

    std::string bytes_;
};

double amplitudeAt(const std::vector<int16_t>& samples, std::size_t first, std::size_t count, double frequency) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double angle = 2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
        re += samples[first + i] * std::cos(angle);
        im += samples[first + i] * std::sin(angle);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(count);
}

class AudioEngineWaveTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        std::string config = "[general]\ndrivers = wave\nfrequency = " + std::to_string(kRate) +
                             "\nchannels = mono\nsample-type = int16\n[wave]\nfile = " + temp.file("capture.wav") +
                             "\n";
        setenv("ALSOFT_CONF", temp.write("alsoft.conf", config).c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        scheduler = engine::Director::getInstance()->getScheduler();
        ASSERT_TRUE(AudioEngine::lazyInit());
        // The wave writer creates its file when the device opens.
        if (!std::filesystem::exists(temp.file("capture.wav"))) {
            AudioEngine::end();
            GTEST_SKIP() << "OpenAL was set up before this test in this process; run it alone";
        }
    }

    void TearDown() override { AudioEngine::end(); }

    bool runFramesUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        auto last = std::chrono::steady_clock::now();
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(kFrame);
            auto now = std::chrono::steady_clock::now();
            scheduler->update(std::chrono::duration<float>(now - last).count());
            last = now;
        }
        return true;
    }

    engine::Scheduler* scheduler = nullptr;
};

TEST_F(AudioEngineWaveTest, StreamedToneComesOutWholeAndWithoutGaps) {
    // 3 s of 96 kHz stereo is more than 1 MiB of PCM, so the file streams.
    sound_fixtures::Tone tone = audio_test::tone(kRate, 2, kToneFrames, kToneHz);
    // The mono output adds both channels: keep the sum clear of clipping.
    tone.amplitude = 0.25;
    std::string path = audio_test::writeTone(temp, "tone", audio_test::Format::Ogg, tone);
    ASSERT_GT(uint64_t{kToneFrames} * 4, engine::experimental::kMaxWholeFilePcmBytes);

    int id = AudioEngine::play2d(path);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    ASSERT_TRUE(runFramesUntil([&] { return AudioEngine::findInfo(id) == nullptr; }, 15s));
    AudioEngine::end(); // closing the device completes the file

    auto samples = WaveReader(testing_support::TempDir::read(temp.file("capture.wav"))).monoSamples(kRate);
    ASSERT_TRUE(samples.has_value()) << "no 16-bit mono capture";
    int16_t peak = 0;
    for (int16_t s : *samples) {
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    }
    ASSERT_GT(peak, 1000) << "the capture is silent";

    // The tone's span: from the first to the last sample above a tenth of the
    // peak.
    auto loud = [&](int16_t s) { return std::abs(s) > peak / 10; };
    std::size_t first =
        static_cast<std::size_t>(std::find_if(samples->begin(), samples->end(), loud) - samples->begin());
    std::size_t last =
        samples->size() - 1 -
        static_cast<std::size_t>(std::find_if(samples->rbegin(), samples->rend(), loud) - samples->rbegin());
    double span = static_cast<double>(last - first + 1);
    // A quarter period may lie below the threshold at either end.
    EXPECT_NEAR(span, kToneFrames, kRate / kToneHz) << "first " << first << " last " << last;

    std::size_t analysed = kRate; // one second from the middle
    std::size_t middle = first + kToneFrames / 2 - analysed / 2;
    double atTone = amplitudeAt(*samples, middle, analysed, kToneHz);
    for (double other : {220.0, 330.0, 550.0, 880.0, 1000.0, 2000.0}) {
        EXPECT_LT(amplitudeAt(*samples, middle, analysed, other), atTone / 20) << other << " Hz";
    }

    // A pure tone obeys x[n+1] = 2cos(w) x[n] - x[n-1]; a silent gap or a
    // dropped frame at a block seam breaks it by far more than the codec's
    // noise does.
    double twoCos = 2 * std::cos(2 * std::numbers::pi * kToneHz / kRate);
    double worst = 0;
    std::size_t worstAt = 0;
    for (std::size_t n = first + 8; n + 8 < last; ++n) {
        double residual = std::abs((*samples)[n + 1] - twoCos * (*samples)[n] + (*samples)[n - 1]);
        if (residual > worst) {
            worst = residual;
            worstAt = n;
        }
    }
    EXPECT_LT(worst, 0.01 * peak) << "at frame " << worstAt - first << " of the tone";
}

} // namespace
