/*
 * Builds the video fixtures the tests use by passing ffmpeg arguments to makeFixture, starting
 * either from a generated lavfi pattern or from the bundled street sample. withDisplayMatrix
 * packages a finishing step that patches rotation values directly into the bytes of the first tkhd
 * box of the encoded file. The remaining helpers sample a frame's brightness, read files, hash a
 * stream's packets through the ffmpeg command, and write the subtitle fixture once into the shared
 * fixture directory.
 */
#include "tests/pattern_clips.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/text.h"

namespace autoframe::testing {
namespace {

// Writes a display matrix (16.16 fixed point) into the first track header of the file.
bool setDisplayMatrix(const std::string& path, int a, int b, int c, int d) {
    auto bytes = readBytes(path);
    const std::string tag = "tkhd";
    // The search runs over the raw bytes, so the first place the four letters occur is taken as
    // the box type.
    const auto found = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    if (found == bytes.end()) return false;
    const std::size_t type = std::size_t(found - bytes.begin());
    // The byte after the type is the box version. Version 1 has 64-bit time fields, which puts the
    // matrix 52 bytes after the type instead of 44.
    const std::size_t matrix = type + (bytes[type + 4] == 1 ? 52 : 44);
    // The matrix is nine 32-bit values, 36 bytes. A file too short to hold them is left untouched
    // and reported as failed.
    if (matrix + 36 > bytes.size()) return false;
    const auto put = [&](std::size_t index, std::int32_t value) {
        const auto u = std::uint32_t(value);
        // Big-endian: the most significant byte is written first.
        for (int i = 0; i < 4; ++i) bytes[matrix + index * 4 + i] = std::uint8_t(u >> (24 - 8 * i));
    };
    // Slots 0, 1, 3 and 4 receive a, b, c and d. Multiplying by 65536 makes a whole number 16.16
    // fixed point, so 1 becomes 0x00010000 and -1 becomes 0xFFFF0000. The other five slots keep
    // the file's values.
    put(0, a * 65536);
    put(1, b * 65536);
    put(3, c * 65536);
    put(4, d * 65536);
    // The whole file is rewritten from the patched buffer. The result is the stream's state after
    // the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

std::string patternMaster() {
    // The geq expression makes the 24x24 top-left square white. Rows 24 to 71 are split into eight
    // 20-pixel columns, where column k is white when bit 7-k of the frame number N is set; frame 5
    // (binary 101) lights columns 5 and 7. Everything else is black.
    return makeFixture("pattern.mkv",
                       "-f lavfi -i \"color=black:s=160x96:r=25:d=10,format=gray,"
                       "geq=lum='if(lt(Y,24)*lt(X,24),255,if(gte(Y,24)*lt(Y,72),"
                       "255*mod(floor(N/pow(2,7-floor(X/20))),2),0))'\" -c:v ffv1");
}

std::string fromPattern(const std::string& name, const std::string& encoding,
                        const FixtureFinish& finish) {
    const std::string master = patternMaster();
    // An empty path means the master could not be made, and it is passed on without running ffmpeg
    // again.
    if (master.empty()) return "";
    return makeFixture(name, "-i " + quoted(master) + " " + encoding, finish);
}

std::string sdrMaster() {
    return makeFixture("hdr-master.mkv",
                       "-t 1 -i " +
                           quoted(std::string(AUTOFRAME_SOURCE_DIR) + "/samples/pedestrians.mp4") +
                           " -vf scale=192:144 -color_primaries bt709 -color_trc bt709 "
                           "-colorspace bt709 -c:v ffv1");
}

std::string bt2020Encoding(const std::string& transfer, const std::string& x265Extra) {
    return "-vf zscale=tin=bt709:pin=bt709:min=bt709:t=" + transfer +
           ":p=bt2020:m=bt2020nc:npl=100,format=yuv420p10le -c:v libx265 "
           "-x265-params log-level=none:colorprim=bt2020:transfer=" +
           transfer + ":colormatrix=bt2020nc" + x265Extra + " -color_primaries bt2020 -color_trc " +
           transfer + " -colorspace bt2020nc";
}

double brightness(const Frame& frame, double fx, double fy) {
    // Fractions become pixel indices by truncation, clamped to the last pixel so that fx = 1.0
    // still lands inside. bgr holds three bytes per pixel, row after row with no padding.
    const int x = std::min(frame.width - 1, int(fx * frame.width));
    const int y = std::min(frame.height - 1, int(fy * frame.height));
    const std::size_t at = (std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * 3;
    return (frame.bgr[at] + frame.bgr[at + 1] + frame.bgr[at + 2]) / 3.0;
}

std::vector<double> evenTimes(int frames, double fps) {
    std::vector<double> times;
    // Frame n is at n / fps; three frames at 25 fps give 0, 0.04 and 0.08 s.
    for (int n = 0; n < frames; ++n) times.push_back(n / fps);
    return times;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

FixtureFinish withDisplayMatrix(int a, int b, int c, int d) {
    return {"display matrix " + std::to_string(a) + " " + std::to_string(b) + " " +
                std::to_string(c) + " " + std::to_string(d),
            [=](const std::string& file) { return setDisplayMatrix(file, a, b, c, d); }};
}

std::string commandOutput(const std::string& command) {
    std::string out;
    // If the shell cannot start, the empty string is returned. Otherwise output is read in
    // 4096-byte chunks until fread returns 0.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

std::string audioPacketsMd5(const std::string& path) { return packetsMd5(path, "a:0"); }

std::string packetsMd5(const std::string& path, const std::string& stream) {
    // -c copy hashes the packets as stored rather than decoded samples. ffmpeg prints the digest
    // to standard output, which is returned unchanged.
    return commandOutput("ffmpeg -nostdin -v error -i " + quoted(path) + " -map 0:" + stream +
                         " -c copy -f md5 -");
}

std::string subRipCues() {
    const std::string path = fixtureDir() + "/cues.srt";
    if (!std::filesystem::exists(path)) {
        // Written aside and renamed, as another test process may be reading it.
        const std::string partial = privatePath("cues.srt");
        writeFile(partial,
                  "1\n00:00:00,000 --> 00:00:00,500\nfirst\n\n"
                  "2\n00:00:01,000 --> 00:00:01,400\nsecond\n");
        std::filesystem::rename(partial, path);
    }
    return path;
}

}  // namespace autoframe::testing
