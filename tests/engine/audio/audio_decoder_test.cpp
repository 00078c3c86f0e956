/*
 * Encodes generated tones into a temporary directory as Ogg and MP3, decodes them again and
 * compares the samples with what went in. The decoder comes from AudioDecoderManager by path, has
 * to be opened next, and only then reports its format, reads and seeks. The parameterised tests
 * put both formats through the same checks, while the tests at the end cover choosing a decoder,
 * concurrent MP3 set-up and a decoder that was not opened.
 */
#include "engine/audio/audio_decoder.h"
#include "engine/audio/audio_decoder_manager.h"
#include "engine/audio/audio_decoder_mp3.h"
#include "engine/audio/audio_decoder_ogg.h"
#include "tests/engine/audio/audio_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using audio_test::Format;
using engine::experimental::AudioDecoder;
using engine::experimental::AudioDecoderManager;

// Failures here are recorded but do not end the calling test, and a decoder that failed to open is
// still returned. Callers therefore assert on both the pointer and isOpened() before they use it.
std::unique_ptr<AudioDecoder> openDecoder(const std::string& path) {
    std::unique_ptr<AudioDecoder> decoder(AudioDecoderManager::createDecoder(path));
    EXPECT_NE(decoder, nullptr) << path;
    if (decoder) {
        EXPECT_TRUE(decoder->open(path)) << path;
    }
    return decoder;
}

// Reads from the current position until read() reports 0 frames, so the decoder is left at its end
// and needs a seek before further reads. Samples are interleaved, so each chunk adds frames times
// channels values; the last chunk may be shorter than 1000 frames.
std::vector<int16_t> readAll(AudioDecoder& decoder) {
    std::vector<int16_t> samples;
    std::vector<char> chunk(1000 * decoder.getBytesPerFrame());
    while (uint32_t frames = decoder.read(1000, chunk.data())) {
        const auto* begin = reinterpret_cast<const int16_t*>(chunk.data());
        samples.insert(samples.end(), begin, begin + frames * decoder.getChannelCount());
    }
    return samples;
}

// Amplitude of one frequency in the first channel (a single DFT bin).
double amplitudeAt(const std::vector<int16_t>& samples, uint32_t channels, uint32_t sampleRate, double frequency) {
    double re = 0, im = 0;
    std::size_t frames = samples.size() / channels;
    for (std::size_t i = 0; i < frames; ++i) {
        double angle = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
        re += samples[i * channels] * std::cos(angle);
        im += samples[i * channels] * std::sin(angle);
    }
    // A sine of peak A sums to about A * frames / 2 whatever its phase, because the sine and
    // cosine parts are combined. Multiplying by 2 / frames gives A back, and 32767 scales it to
    // full scale: a peak near 16384 comes out as 0.5. With no samples the result is NaN, which
    // fails the comparisons below.
    return 2 * std::hypot(re, im) / static_cast<double>(frames) / 32767.0;
}

struct DecodeCase {
    Format format;
    uint32_t sampleRate;
    uint32_t channels;
};

class AudioDecoderFormats : public testing_support::TempDirTest, public testing::WithParamInterface<DecodeCase> {};

TEST_P(AudioDecoderFormats, ReportsFormatAndDecodesTheWholeTone) {
    DecodeCase c = GetParam();
    // Half a second of sound: 5512 frames at 11025 Hz after integer division, 22050 at 44100 Hz.
    // That spans about 220 cycles of 440 Hz and 500 of 1 kHz, so hardly any of the tone leaks into
    // the 1 kHz measurement.
    uint32_t frames = c.sampleRate / 2;
    std::string path =
        audio_test::writeTone(temp, "tone", c.format, audio_test::tone(c.sampleRate, c.channels, frames));
    auto decoder = openDecoder(path);
    ASSERT_TRUE(decoder && decoder->isOpened());

    EXPECT_EQ(decoder->getSampleRate(), c.sampleRate);
    EXPECT_EQ(decoder->getChannelCount(), c.channels);
    EXPECT_EQ(decoder->getBytesPerFrame(), c.channels * 2);
    // Neither length is a multiple of the MP3 frame size, so this also requires that codec padding
    // is left out of the count.
    EXPECT_EQ(decoder->getTotalFrames(), frames);

    std::vector<int16_t> samples = readAll(*decoder);
    EXPECT_EQ(samples.size(), std::size_t{frames} * c.channels);
    // Lossy codecs keep the tone: 0.5 of full scale at 440 Hz, nothing at 1 kHz.
    EXPECT_NEAR(amplitudeAt(samples, c.channels, c.sampleRate, 440.0), 0.5, 0.05);
    EXPECT_LT(amplitudeAt(samples, c.channels, c.sampleRate, 1000.0), 0.01);
}

// The last argument names each case from its parameters, for example Ogg11025Hz1ch. Test names
// must be unique and may not contain spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Tones, AudioDecoderFormats,
                         testing::Values(DecodeCase{Format::Ogg, 11025, 1}, DecodeCase{Format::Ogg, 44100, 2},
                                         DecodeCase{Format::Mp3, 11025, 1}, DecodeCase{Format::Mp3, 44100, 2}),
                         [](const testing::TestParamInfo<DecodeCase>& info) {
                             return std::string(info.param.format == Format::Ogg ? "Ogg" : "Mp3") +
                                    std::to_string(info.param.sampleRate) + "Hz" + std::to_string(info.param.channels) +
                                    "ch";
                         });

class AudioDecoderEachFormat : public testing_support::TempDirTest, public testing::WithParamInterface<Format> {};

TEST_P(AudioDecoderEachFormat, ReadFixedFramesZeroFillsPastTheEnd) {
    std::string path = audio_test::writeTone(temp, "tone", GetParam(), audio_test::tone(44100, 1, 5410));
    auto decoder = openDecoder(path);
    ASSERT_TRUE(decoder && decoder->isOpened());
    // Of the 5410 frames, 1000 remain after this seek, so a request for 4410 has to fill the other
    // 3410 with silence.
    ASSERT_TRUE(decoder->seek(4410));

    // The block starts out non-zero, so the zeros found in the tail must have been written by
    // readFixedFrames().
    std::vector<char> block(4410 * 2, 0x55);
    EXPECT_EQ(decoder->readFixedFrames(4410, block.data()), 1000u);
    const auto* samples = reinterpret_cast<const int16_t*>(block.data());
    bool anySound = false;
    for (int i = 0; i < 1000; ++i) {
        anySound |= samples[i] != 0;
    }
    EXPECT_TRUE(anySound);
    for (int i = 1000; i < 4410; ++i) {
        ASSERT_EQ(samples[i], 0) << "frame " << i;
    }
    EXPECT_EQ(decoder->readFixedFrames(10, block.data()), 0u);
}

TEST_P(AudioDecoderEachFormat, SeekLandsOnTheFrameASequentialReadReaches) {
    std::string path = audio_test::writeTone(temp, "tone", GetParam(), audio_test::tone(44100, 2, 20000, 997.0));
    auto decoder = openDecoder(path);
    ASSERT_TRUE(decoder && decoder->isOpened());
    std::vector<int16_t> all = readAll(*decoder);
    ASSERT_EQ(all.size(), 40000u);

    // The targets cover a seek into the middle, one backwards to the start and one to the last
    // frame. At 19999 just one frame is left, so min(4, 20000 - 19999) expects 1 frame, which is 2
    // stereo samples.
    for (uint32_t frame : {12345u, 0u, 19999u}) {
        ASSERT_TRUE(decoder->seek(frame)) << frame;
        // The position is checked before reading, since a read moves it on.
        EXPECT_EQ(decoder->tell(), frame);
        std::vector<char> block(4 * 4);
        uint32_t got = decoder->readFixedFrames(4, block.data());
        ASSERT_EQ(got, std::min(4u, 20000 - frame));
        const auto* samples = reinterpret_cast<const int16_t*>(block.data());
        for (uint32_t i = 0; i < got * 2; ++i) {
            // Decoding from a seek point may differ from a straight run by
            // rounding only.
            EXPECT_NEAR(samples[i], all[frame * 2 + i], 2) << "frame " << frame << " sample " << i;
        }
    }
}

// The extension alone picks the decoder, so even a missing file gets one and the failure shows up
// in open(). Afterwards read() must return 0 frames and seek() must return false.
TEST_P(AudioDecoderEachFormat, FailsToOpenMissingOrMalformedFiles) {
    std::string extension = audio_test::extensionOf(GetParam());
    std::string garbage = temp.write("garbage" + extension, std::string(4096, '\x17'));
    for (const std::string& path : {temp.file("missing" + extension), garbage}) {
        std::unique_ptr<AudioDecoder> decoder(AudioDecoderManager::createDecoder(path));
        ASSERT_NE(decoder, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(decoder->open(path)) << path;
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(decoder->isOpened());
        std::vector<char> block(64, 0x55);
        EXPECT_EQ(decoder->read(16, block.data()), 0u);
        EXPECT_FALSE(decoder->seek(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioDecoderEachFormat, testing::Values(Format::Ogg, Format::Mp3),
                         [](const testing::TestParamInfo<Format>& info) {
                             return std::string(info.param == Format::Ogg ? "Ogg" : "Mp3");
                         });

using AudioDecoderMp3Threads = testing_support::TempDirTest;

TEST(AudioDecoderManager, ChoosesTheDecoderByLowerCasedExtension) {
    struct Case {
        const char* path;
        bool ogg;
        bool mp3;
    };
    for (Case c :
         {Case{"Sound/Click.OGG", true, false}, Case{"music/theme.ogg", true, false}, Case{"a/b.Mp3", false, true},
          Case{"sound.wav", false, false}, Case{"noextension", false, false}, Case{"folder.ogg/file", false, false}}) {
        // A dynamic_cast of a null pointer gives null, so the paths expected to match neither type
        // may also yield no decoder. The last path checks that a dot in a folder name does not
        // count as an extension.
        std::unique_ptr<AudioDecoder> decoder(AudioDecoderManager::createDecoder(c.path));
        EXPECT_EQ(dynamic_cast<engine::experimental::AudioDecoderOgg*>(decoder.get()) != nullptr, c.ogg) << c.path;
        EXPECT_EQ(dynamic_cast<engine::experimental::AudioDecoderMp3*>(decoder.get()) != nullptr, c.mp3) << c.path;
    }
}

TEST_F(AudioDecoderMp3Threads, DecodersSetTheLibraryUpFromManyThreadsAtOnce) {
    std::string path = audio_test::writeTone(temp, "tone", Format::Mp3, audio_test::tone(11025, 1, 2000));
    // Earlier tests in the same process may already have set the library up. Forgetting that makes
    // these threads meet the set-up themselves.
    engine::experimental::AudioDecoderMp3::forgetLibrarySetUp();
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            engine::experimental::AudioDecoderMp3 decoder;
            opened += decoder.open(path) ? 1 : 0;
        });
    }
    // The threads use path and opened by reference, so they must be joined before the count is
    // read and before those locals go away.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(opened, 4);
}

// Closed here means not yet opened. The error code keeps that case distinct from position 0 of an
// open file.
TEST(AudioDecoderOgg, TellOfAClosedDecoderIsTheLibrarysInvalidCode) {
    engine::experimental::AudioDecoderOgg decoder;
    EXPECT_EQ(decoder.tell(), OV_EINVAL);
}

} // namespace
