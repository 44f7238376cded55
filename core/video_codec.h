#pragma once

// The codecs a reframed video can be written in, with what each encoder takes: its quality range
// (crf), its speed presets, its defaults and the containers that hold it. The command line checks
// the user's values against these before anything is read; the render sets the encoder up from
// them.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace autoframe {

enum class VideoCodec { h264, hevc, av1 };

struct VideoCodecInfo {
    VideoCodec codec;
    std::string_view name;     // as --codec takes it and messages name it
    std::string_view encoder;  // FFmpeg's encoder
    int lowestCrf;             // the best quality (largest file)
    int highestCrf;
    int defaultCrf;
    std::span<const std::string_view> presets;  // the encoder's own names
    std::string_view defaultPreset;
    bool inMov;        // MOV holds it (MP4 and Matroska hold all three)
    int smallestSide;  // of the pictures the encoder takes
};

// libx264's and libx265's presets, fastest first (the same names for both).
inline constexpr std::array<std::string_view, 10> x26xPresets{
    "ultrafast", "superfast", "veryfast", "faster",   "fast",
    "medium",    "slow",      "slower",   "veryslow", "placebo"};
// SVT-AV1's presets are numbers: 0 the slowest, 13 the fastest.
inline constexpr std::array<std::string_view, 14> svtAv1Presets{
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"};

// H.264: a fast preset (the encoder sets the pace of the render) at a quality close to the
// source. HEVC: its fastest preset but one (1.6 to 1.9 times libx264's veryfast time on 10-bit
// 1080p); at crf 22 0.6 dB below libx264's crf 20 in PSNR, at 59 % of the size. AV1: SVT-AV1's
// own defaults (preset 10, crf 35). SVT-AV1 takes crf from 1 (FFmpeg reads 0 as "not set") and
// pictures of 64 pixels a side or more (1.4.1 refuses its parameters below).
inline constexpr std::array<VideoCodecInfo, 3> videoCodecs{{
    {VideoCodec::h264, "h264", "libx264", 0, 51, 20, x26xPresets, "veryfast", true, 2},
    {VideoCodec::hevc, "hevc", "libx265", 0, 51, 22, x26xPresets, "superfast", true, 2},
    {VideoCodec::av1, "av1", "libsvtav1", 1, 63, 35, svtAv1Presets, "10", false, 64},
}};

constexpr const VideoCodecInfo& codecInfo(VideoCodec codec) {
    for (const VideoCodecInfo& info : videoCodecs) {
        if (info.codec == codec) return info;
    }
    return videoCodecs[0];
}

constexpr std::optional<VideoCodec> codecNamed(std::string_view name) {
    for (const VideoCodecInfo& info : videoCodecs) {
        if (info.name == name) return info.codec;
    }
    return std::nullopt;
}

// How the video is encoded, as the user chose; what is not chosen is the codec's default.
struct EncodeChoice {
    // Not chosen: H.264 for 8-bit video, HEVC (Main 10) for HDR and 10-bit video.
    std::optional<VideoCodec> codec;
    std::optional<int> crf;
    std::optional<std::string> preset;  // one of the codec's presets
    friend bool operator==(const EncodeChoice&, const EncodeChoice&) = default;
};

}  // namespace autoframe
