// Writes one sine-tone sound file, to listen to what the audio tests play:
//   make_sound_fixture OUT.ogg|OUT.mp3 [rate] [channels] [seconds] [frequency]
#include "tools/sound_fixtures/sound_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Turns the command line into a tone and hands it to the writer the file name selects, filling
// omitted arguments with 44100 Hz, one channel, one second and 440 Hz. A name that does not end in
// lower-case ".mp3" after at least one character gets Ogg. Exit code 2 means no output path, 1 a
// failed write.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.ogg|OUT.mp3 [rate] [channels] [seconds] [frequency]\n", argv[0]);
        return 2;
    }
    sound_fixtures::Tone tone;
    tone.sampleRate = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 44100;
    tone.channels = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 1;
    double seconds = argc > 4 ? std::atof(argv[4]) : 1.0;
    tone.frames = static_cast<uint32_t>(seconds * tone.sampleRate);
    tone.frequency = argc > 5 ? std::atof(argv[5]) : 440.0;
    std::string path = argv[1];
    bool mp3 = path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
    bool written = mp3 ? sound_fixtures::writeMp3(path, tone) : sound_fixtures::writeOgg(path, tone);
    if (!written) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
