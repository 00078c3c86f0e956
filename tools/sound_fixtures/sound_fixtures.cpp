/*
 * Synthesises a sine tone as interleaved 16-bit samples and encodes it to an Ogg Vorbis or MP3
 * file. Both writers render the whole tone in memory, feed it to the encoder in chunks and write
 * out whatever it yields. They return false at the first failure they detect, which can leave a
 * partial file behind. The Ogg path shares one VorbisEncoder between its helpers and needs them in
 * order: headers, then submit and drain for each chunk, then the end mark with a last drain and
 * flush.
 */
#include "tools/sound_fixtures/sound_fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <lame.h>
#include <memory>
#include <numbers>
#include <vorbis/vorbisenc.h>

namespace sound_fixtures {

namespace {

constexpr float kVorbisQuality = 0.6f;
constexpr uint32_t kVorbisChunkFrames = 1024;
constexpr int kMp3BitrateKbps = 128;
// An MPEG-1 Layer III frame holds 1152 samples per channel. writeMp3 also sizes its output buffer
// from this.
constexpr uint32_t kMp3ChunkFrames = 1152;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A count of zero or less succeeds without a write, because an encoder may buffer a chunk and
// yield no bytes yet.
bool writeAll(std::FILE* file, const unsigned char* bytes, long count) {
    return count <= 0 ||
           std::fwrite(bytes, 1, static_cast<std::size_t>(count), file) == static_cast<std::size_t>(count);
}

// The libvorbis encoder's state, torn down in reverse order of set-up.
struct VorbisEncoder {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    // Set once all the set-up calls have run; until then the destructor clears nothing but info.
    bool ready = false;

    explicit VorbisEncoder(const Tone& tone) {
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, static_cast<long>(tone.channels), static_cast<long>(tone.sampleRate),
                                   kVorbisQuality) != 0) {
            return;
        }
        vorbis_comment_init(&comment);
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, 1);
        ready = true;
    }
    ~VorbisEncoder() {
        if (ready) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
        }
        // Info is initialised even when the encoder set-up fails, so it is cleared outside the
        // check, and last because dsp refers to it.
        vorbis_info_clear(&info);
    }
};

// Without flush, only pages libogg considers full enough come out and the rest waits for more
// packets; with flush, everything pending is forced out.
bool writePages(VorbisEncoder& encoder, std::FILE* file, bool flush) {
    ogg_page page;
    while ((flush ? ogg_stream_flush(&encoder.stream, &page) : ogg_stream_pageout(&encoder.stream, &page)) != 0) {
        if (!writeAll(file, page.header, page.header_len) || !writeAll(file, page.body, page.body_len)) {
            return false;
        }
    }
    return true;
}

bool writeVorbisHeaders(VorbisEncoder& encoder, std::FILE* file) {
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&encoder.dsp, &encoder.comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&encoder.stream, &identification);
    ogg_stream_packetin(&encoder.stream, &comments);
    ogg_stream_packetin(&encoder.stream, &codebooks);
    // The flush ends the header pages here, since Ogg Vorbis requires audio data to start on a
    // fresh page.
    return writePages(encoder, file, true);
}

// Takes each block the submitted samples complete through analysis and bitrate management into
// packets, then pages. Samples that do not yet fill a block stay in dsp for the next call.
bool drainVorbis(VorbisEncoder& encoder, std::FILE* file) {
    while (vorbis_analysis_blockout(&encoder.dsp, &encoder.block) == 1) {
        vorbis_analysis(&encoder.block, nullptr);
        vorbis_bitrate_addblock(&encoder.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&encoder.dsp, &packet) != 0) {
            ogg_stream_packetin(&encoder.stream, &packet);
            if (!writePages(encoder, file, false)) {
                return false;
            }
        }
    }
    return true;
}

void submitVorbisChunk(VorbisEncoder& encoder, const std::vector<int16_t>& pcm, uint32_t channels, uint32_t first,
                       uint32_t count) {
    float** buffer = vorbis_analysis_buffer(&encoder.dsp, static_cast<int>(count));
    for (uint32_t frame = 0; frame < count; ++frame) {
        for (uint32_t channel = 0; channel < channels; ++channel) {
            // Interleaved samples become one float array per channel: in stereo, first 1024, frame
            // 2, channel 1 reads pcm[2053]. Dividing by 32768 keeps values within -1 to 1.
            buffer[channel][frame] = pcm[(std::size_t{first} + frame) * channels + channel] / 32768.0f;
        }
    }
    vorbis_analysis_wrote(&encoder.dsp, static_cast<int>(count));
}

} // namespace

std::vector<int16_t> sinePcm(const Tone& tone) {
    std::vector<int16_t> pcm(std::size_t{tone.frames} * tone.channels);
    double step = 2.0 * std::numbers::pi * tone.frequency / tone.sampleRate;
    for (uint32_t frame = 0; frame < tone.frames; ++frame) {
        // An amplitude of 1.0 peaks at 32767, so it must not exceed 1 for the sample to fit 16
        // bits.
        auto sample = static_cast<int16_t>(std::lround(std::sin(step * frame) * tone.amplitude * 32767.0));
        for (uint32_t channel = 0; channel < tone.channels; ++channel) {
            pcm[std::size_t{frame} * tone.channels + channel] = sample;
        }
    }
    return pcm;
}

bool writeOgg(const std::string& path, const Tone& tone) {
    VorbisEncoder encoder(tone);
    File file(std::fopen(path.c_str(), "wb"));
    if (!encoder.ready || !file || !writeVorbisHeaders(encoder, file.get())) {
        return false;
    }
    std::vector<int16_t> pcm = sinePcm(tone);
    for (uint32_t first = 0; first < tone.frames; first += kVorbisChunkFrames) {
        // The last chunk may be short: 44100 frames make 43 chunks of 1024 and one of 68.
        submitVorbisChunk(encoder, pcm, tone.channels, first, std::min(kVorbisChunkFrames, tone.frames - first));
        if (!drainVorbis(encoder, file.get())) {
            return false;
        }
    }
    // Submitting zero frames marks the end of the stream, which lets the following drain release
    // the final blocks.
    vorbis_analysis_wrote(&encoder.dsp, 0);
    return drainVorbis(encoder, file.get()) && writePages(encoder, file.get(), true);
}

bool writeMp3(const std::string& path, const Tone& tone) {
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
    // Opened for reading too, because lame_mp3_tags_fid needs to seek and read in the file when it
    // fills in the tag.
    File file(std::fopen(path.c_str(), "wb+"));
    if (!lame || !file) {
        return false;
    }
    lame_set_in_samplerate(lame.get(), static_cast<int>(tone.sampleRate));
    lame_set_out_samplerate(lame.get(), static_cast<int>(tone.sampleRate));
    lame_set_num_channels(lame.get(), static_cast<int>(tone.channels));
    lame_set_mode(lame.get(), tone.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(lame.get(), kMp3BitrateKbps);
    // The LAME tag records encoder delay and padding, so a decoder can give
    // back exactly the frames that went in.
    lame_set_bWriteVbrTag(lame.get(), 1);
    if (lame_init_params(lame.get()) < 0) {
        return false;
    }
    std::vector<int16_t> pcm = sinePcm(tone);
    // LAME's worst-case bound of 1.25 bytes per sample plus 7200, here 1440 + 7200 = 8640 bytes.
    std::vector<unsigned char> out(kMp3ChunkFrames * 5 / 4 + 7200);
    for (uint32_t first = 0; first < tone.frames; first += kMp3ChunkFrames) {
        int count = static_cast<int>(std::min(kMp3ChunkFrames, tone.frames - first));
        short* samples = pcm.data() + std::size_t{first} * tone.channels;
        // The plain call takes separate left and right buffers, so mono passes the same one twice.
        int bytes =
            tone.channels == 1
                ? lame_encode_buffer(lame.get(), samples, samples, count, out.data(), static_cast<int>(out.size()))
                : lame_encode_buffer_interleaved(lame.get(), samples, count, out.data(), static_cast<int>(out.size()));
        if (bytes < 0 || !writeAll(file.get(), out.data(), bytes)) {
            return false;
        }
    }
    int bytes = lame_encode_flush(lame.get(), out.data(), static_cast<int>(out.size()));
    if (bytes < 0 || !writeAll(file.get(), out.data(), bytes)) {
        return false;
    }
    // Comes after the flush, since the tag at the start of the file describes the finished stream.
    lame_mp3_tags_fid(lame.get(), file.get());
    return true;
}

} // namespace sound_fixtures
