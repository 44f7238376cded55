// HDR video as the analysis sees it: HLG and PQ pictures tone-mapped to BT.709 SDR, as bright as
// the SDR version of the same pictures, and the stream's colour description carried with them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/text.h"
#include "platform/ffmpeg/ffmpeg_frame_source.h"
#include "tests/pattern_clips.h"
#include "tests/support.h"

namespace autoframe::testing {
namespace {

struct Levels {
    double mean = 0;
    double spread = 0;  // standard deviation: the picture's contrast
};

Levels levelsOf(const Frame& frame) {
    double sum = 0, squares = 0;
    for (const std::uint8_t value : frame.bgr) {
        sum += value;
        squares += double(value) * value;
    }
    const double count = double(frame.bgr.size());
    const double mean = sum / count;
    return {mean, std::sqrt(squares / count - mean * mean)};
}

TEST(HdrFrames, HlgAndPqFramesAreAsBrightAsTheSdrVersionAndSayWhatTheVideoIs) {
    const std::string master = sdrMaster();
    ASSERT_FALSE(master.empty()) << "could not make the fixture";
    const std::string sdrTags = " -color_primaries bt709 -color_trc bt709 -colorspace bt709";
    struct Case {
        const char* name;
        const char* file;
        std::string encoding;
        VideoColor expected;
    };
    const Case cases[] = {
        {"SDR, 8-bit H.264", "hdr-sdr8.mp4", x264 + sdrTags, {Transfer::standard, false, 8}},
        {"SDR, 10-bit HEVC", "hdr-sdr10.mp4",
         "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=none" + sdrTags,
         {Transfer::standard, false, 10}},
        {"SDR BT.2020, 10-bit HEVC", "hdr-sdr2020.mp4", bt2020Encoding("bt2020-10"),
         {Transfer::standard, true, 10}},
        {"HLG, 10-bit HEVC", "hdr-hlg.mp4", bt2020Encoding("arib-std-b67"),
         {Transfer::hlg, true, 10}},
        {"PQ, 10-bit HEVC", "hdr-pq.mp4", bt2020Encoding("smpte2084"), {Transfer::pq, true, 10}},
    };
    // The SDR version's levels at the two times, from the first case.
    std::vector<Levels> sdrLevels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeFixture(c.file, "-i " + quoted(master) + " " + c.encoding);
        ASSERT_FALSE(path.empty()) << "could not make the fixture";
        auto source = openFrameSource(path);
        const double times[] = {0.2, 0.8};
        for (std::size_t i = 0; i < 2; ++i) {
            const double seconds = times[i];
            SCOPED_TRACE(::testing::Message() << "at " << seconds << " s");
            const auto got = source->frameAt(seconds);
            ASSERT_TRUE(got) << got.error().description;
            EXPECT_EQ(got->frame.source, c.expected);
            EXPECT_EQ(got->frame.matrix, ColorMatrix::bt709);
            ASSERT_EQ(got->frame.bgr.size(), std::size_t(192 * 144 * 3));
            const Levels levels = levelsOf(got->frame);
            if (sdrLevels.size() == i) sdrLevels.push_back(levels);
            // Tone-mapped, HLG and PQ come out 1.5 levels darker and their spread 4.5 levels
            // less (the curve compresses highlights); taken as SDR, 36 (HLG) and 32 (PQ)
            // levels darker.
            EXPECT_NEAR(levels.mean, sdrLevels[i].mean, 4.0);
            EXPECT_NEAR(levels.spread, sdrLevels[i].spread, 6.0);
        }
    }
}

}  // namespace
}  // namespace autoframe::testing
