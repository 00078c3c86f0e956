/*
 * Decodes Ogg Vorbis files by giving vorbisfile a C stream and four callbacks to work it with.
 * Once ov_open_callbacks succeeds, the stream belongs to file_, and ov_clear closes it through
 * closeFile. open sets isOpened_ last, after the format and length have passed their checks, and
 * close clears file_ only when that flag is set.
 */
#include "engine/audio/audio_decoder_ogg.h"

#include "engine/platform/file_utils.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace engine::experimental {

namespace {

constexpr int kLittleEndian = 0;
constexpr int kSixteenBitWords = 2;
constexpr int kSigned = 1;
constexpr uint32_t kBytesPerSample = 2;

std::size_t readFile(void* destination, std::size_t size, std::size_t count, void* source) {
    return std::fread(destination, size, count, static_cast<std::FILE*>(source));
}

int seekFile(void* source, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<std::FILE*>(source), static_cast<off_t>(offset), whence);
}

// ov_clear calls this, so no path that ends in ov_clear may close the stream again.
int closeFile(void* source) {
    return std::fclose(static_cast<std::FILE*>(source));
}

long tellFile(void* source) {
    return std::ftell(static_cast<std::FILE*>(source));
}

constexpr ov_callbacks kFileCallbacks{readFile, seekFile, closeFile, tellFile};

} // namespace

AudioDecoderOgg::AudioDecoderOgg() : file_{} {}

AudioDecoderOgg::~AudioDecoderOgg() {
    close();
}

bool AudioDecoderOgg::open(const std::string& path) {
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    std::FILE* stream = std::fopen(FileUtils::getInstance()->toFopenPath(fullPath).c_str(), "rb");
    if (stream == nullptr) {
        return false;
    }
    if (ov_open_callbacks(stream, &file_, nullptr, 0, kFileCallbacks) != 0) {
        // When opening fails, vorbisfile leaves the stream to the caller, so it is closed here by
        // hand.
        std::fclose(stream);
        return false;
    }
    vorbis_info* info = ov_info(&file_, -1);
    ogg_int64_t total = ov_pcm_total(&file_, -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0 || total < 0 || total > UINT32_MAX) {
        // An unseekable or broken stream has no length to plan buffers by.
        ov_clear(&file_);
        return false;
    }
    sampleRate_ = static_cast<uint32_t>(info->rate);
    channelCount_ = static_cast<uint32_t>(info->channels);
    // A stereo file has 2 * 2 = 4 bytes per frame.
    bytesPerFrame_ = channelCount_ * kBytesPerSample;
    totalFrames_ = static_cast<uint32_t>(total);
    isOpened_ = true;
    return true;
}

void AudioDecoderOgg::close() {
    if (isOpened_) {
        ov_clear(&file_);
        isOpened_ = false;
    }
}

uint32_t AudioDecoderOgg::read(uint32_t frameCount, char* destination) {
    if (!isOpened_) {
        return 0;
    }
    // Computed in 64 bits: 1073741824 frames of 4 bytes would wrap to 0 in 32 bits.
    uint64_t wanted = uint64_t{frameCount} * bytesPerFrame_;
    // ov_read takes an int, so the request is capped at the largest whole number of frames that
    // fits: 2147483644 bytes for 4-byte frames.
    int length = static_cast<int>(std::min<uint64_t>(wanted, INT_MAX - INT_MAX % bytesPerFrame_));
    int section = 0;
    // One call decodes no more than one Vorbis packet, so it often returns fewer frames than
    // asked; readFixedFrames makes up the rest by calling again.
    long bytes = ov_read(&file_, destination, length, kLittleEndian, kSixteenBitWords, kSigned, &section);
    // A hole or a bad link in the stream reads as its end.
    if (bytes <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(bytes) / bytesPerFrame_;
}

bool AudioDecoderOgg::seek(uint32_t frame) {
    return isOpened_ && ov_pcm_seek(&file_, frame) == 0;
}

// Needs no isOpened_ test: file_ is zeroed by the constructor and by ov_clear, and ov_pcm_tell
// answers a negative code for such a handle.
int64_t AudioDecoderOgg::tell() const {
    // vorbisfile takes a non-const handle even for a query.
    return ov_pcm_tell(const_cast<OggVorbis_File*>(&file_));
}

} // namespace engine::experimental
