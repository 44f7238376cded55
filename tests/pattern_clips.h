#pragma once

// Clips made at test time whose frames tell which frame they are, and what tests ask of videos
// through the ffmpeg and ffprobe commands.

#include <cstdint>
#include <string>
#include <vector>

#include "core/frame.h"
#include "tests/support.h"

namespace autoframe::testing {

// 10 s at 25 frames per second, 160x96 gray, lossless: frame n shows n in binary as eight black
// or white blocks across its middle band, and a white marker in its top-left corner.
std::string patternMaster();

// A clip made from the pattern with these ffmpeg output options (then `finish` on the file).
std::string fromPattern(const std::string& name, const std::string& encoding,
                        const FixtureFinish& finish = {});

// H.264 as the tests encode it.
inline const std::string x264 = "-c:v libx264 -preset veryfast -pix_fmt yuv420p";

// The first second of the bundled street scene, small (192 x 144), 8-bit BT.709, lossless.
std::string sdrMaster();

// The ffmpeg output options that make the master's pictures HLG ("arib-std-b67"), PQ
// ("smpte2084") or BT.2020 SDR ("bt2020-10") by zscale at 100 cd/m² for SDR white, as HDR versions
// of SDR video are made, as 10-bit HEVC tagged as phones tag what they record. `x265Extra` is added
// to libx265's parameters (":master-display=…").
std::string bt2020Encoding(const std::string& transfer, const std::string& x265Extra = "");

// The mean of B, G and R at (fx, fy), fractions of the frame's width and height.
double brightness(const Frame& frame, double fx, double fy);

// The times of `frames` frames at `fps` from 0.
std::vector<double> evenTimes(int frames, double fps);

std::vector<std::uint8_t> readBytes(const std::string& path);

// The fixture step that writes this display matrix (rotation and mirroring, as cameras and phones
// store it) into the video track header of an MP4 or MOV file.
FixtureFinish withDisplayMatrix(int a, int b, int c, int d);

// The standard output of a shell command ("" when it cannot run).
std::string commandOutput(const std::string& command);

// The md5 of the first audio stream's packets, as the ffmpeg command copies them.
std::string audioPacketsMd5(const std::string& path);

// The same for any stream, named as the ffmpeg command's -map names it ("a:1", "s:0").
std::string packetsMd5(const std::string& path, const std::string& stream);

// A SubRip file of two cues, the first at 0 s, the second from 1 s to 1.4 s (made once in
// fixtureDir()).
std::string subRipCues();

}  // namespace autoframe::testing
