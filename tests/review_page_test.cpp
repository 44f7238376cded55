// The review page's pieces: boxes onto thumbnails, thinning, plot scaling, escaping, label
// placement, the crop path's source size and windows, and the page they make together.
#include <gtest/gtest.h>

#include <regex>

#include "core/error_codes.h"
#include "review/crop_path.h"
#include "review/page.h"

namespace autoframe::review {
namespace {

// Counts matches, overlapping ones included, since each search resumes one byte past the last hit:
// "aaa" holds "aa" twice.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// boxOnPicture turns a box given in fractions of the frame (x, y, width, height, confidence) into
// pixels of a picture, cut to its edges, and gives nothing when no area is left. On 320 x 180,
// (0.25, 0.5, 0.5, 0.25) becomes left 80, top 90, width 160, height 45. On 100 x 50, (-0.1, -0.2,
// 0.3, 0.4) spans -10 to 20 by -10 to 10 and is cut to 20 x 10.
TEST(ReviewPage, BoxesLandOnThePicturesPixels) {
    struct Case {
        const char* name;
        Observation box;
        int width, height;
        std::optional<PictureRect> expected;
    };
    const Case cases[] = {
        {"inside, x along the width and y along the height", Observation(0.25, 0.5, 0.5, 0.25, 1),
         320, 180, PictureRect{80, 90, 160, 45}},
        {"past the top-left corner is cut", Observation(-0.1, -0.2, 0.3, 0.4, 1), 100, 50,
         PictureRect{0, 0, 20, 10}},
        {"past the bottom-right corner is cut", Observation(0.9, 0.8, 0.5, 0.5, 1), 100, 50,
         PictureRect{90, 40, 10, 10}},
        {"whole frame", Observation(0, 0, 1, 1, 1), 7, 3, PictureRect{0, 0, 7, 3}},
        {"right of the picture", Observation(1.2, 0.1, 0.1, 0.1, 1), 100, 100, std::nullopt},
        {"above the picture", Observation(0.1, -0.5, 0.1, 0.5, 1), 100, 100, std::nullopt},
        {"no width", Observation(0.5, 0.5, 0, 0.1, 1), 100, 100, std::nullopt},
        {"negative height", Observation(0.5, 0.5, 0.1, -0.1, 1), 100, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boxOnPicture(c.box, c.width, c.height), c.expected);
    }
}

// thinEvenly picks which of count indexes to keep, at most limit of them, ascending and keeping
// the first and the last. Ten to four steps by 9 / 3 = 3. A thousand to three keeps the middle of
// 999, 499.5, as 500. A limit of one keeps index 0 only; a limit of zero keeps none.
TEST(ReviewPage, ThinsEvenlyKeepingBothEnds) {
    struct Case {
        std::size_t count, limit;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {0, 300, {}},
        {4, 300, {0, 1, 2, 3}},
        {3, 3, {0, 1, 2}},
        {10, 4, {0, 3, 6, 9}},
        {1000, 3, {0, 500, 999}},
        {5, 1, {0}},
        {5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " to " << c.limit);
        EXPECT_EQ(thinEvenly(c.count, c.limit), c.expected);
    }
    // Longer runs: exactly the limit, ascending, both ends, gaps that differ by at most one.
    for (std::size_t count : {301u, 302u, 599u, 600u, 601u, 12345u, 1000000u}) {
        SCOPED_TRACE(count);
        const auto kept = thinEvenly(count, maximumFramesShown);
        ASSERT_EQ(kept.size(), maximumFramesShown);
        EXPECT_EQ(kept.front(), 0u);
        EXPECT_EQ(kept.back(), count - 1);
        // The shortest gap starts at count, which no gap can reach, and the longest at 0, so the
        // first gap sets both.
        std::size_t shortest = count, longest = 0;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            ASSERT_LT(kept[i - 1], kept[i]);
            shortest = std::min(shortest, kept[i] - kept[i - 1]);
            longest = std::max(longest, kept[i] - kept[i - 1]);
        }
        EXPECT_LE(longest - shortest, 1u);
    }
}

// niceCeiling rounds up to 1, 2 or 5 times a power of ten and keeps values already on that ladder:
// 0.3 gives 0.5, 0.011 gives 0.02 and 123 gives 200, while 0.2 and 1 stay.
TEST(ReviewPage, PlotScalesTimeAndScoreIntoItsArea) {
    EXPECT_EQ(niceCeiling(0.2), 0.2);
    EXPECT_EQ(niceCeiling(0.3), 0.5);
    EXPECT_EQ(niceCeiling(0.011), 0.02);
    EXPECT_EQ(niceCeiling(0.06), 0.1);
    EXPECT_EQ(niceCeiling(1), 1);
    EXPECT_EQ(niceCeiling(7), 10);
    EXPECT_EQ(niceCeiling(123), 200);

    // PlotArea is left 10, top 20, width 100 and height 50. Time maps first to last onto x 10 to
    // 110, so 4 within 2 to 6 gives 10 + 100 × 2 / 4 = 60. Score maps 0 to topScore onto y 70 up
    // to 20, so 0.25 of a top of 0.5 gives 70 − 50 × 0.5 = 45.
    const PlotArea area{10, 20, 100, 50};  // bottom at y = 70
    struct Case {
        const char* name;
        double first, last, highest;
        double topScore;
        std::vector<std::pair<double, double>> timeToX, scoreToY;
    };
    // A single time is given a one-second span centred on it, so 3 sits at 60 and 2.5 at the left
    // edge, 10. Scores that are all zero still get a top of 0.01, so the scale keeps a height and
    // zero falls on the bottom line.
    const Case cases[] = {
        {"span of the samples, top rounded up",
         2,
         6,
         0.3,
         0.5,
         {{2, 10}, {4, 60}, {6, 110}},
         {{0, 70}, {0.25, 45}, {0.5, 20}}},
        {"one time sits in the middle", 3, 3, 0.05, 0.05, {{3, 60}, {2.5, 10}}, {{0.05, 20}}},
        {"all scores zero lie on the bottom line",
         0,
         10,
         0,
         0.01,
         {{10, 110}},
         {{0, 70}, {0.01, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlotScale scale(c.first, c.last, c.highest, area);
        EXPECT_DOUBLE_EQ(scale.topScore(), c.topScore);
        for (auto [t, x] : c.timeToX) EXPECT_DOUBLE_EQ(scale.x(t), x) << "t = " << t;
        for (auto [s, y] : c.scoreToY) EXPECT_DOUBLE_EQ(scale.y(s), y) << "score " << s;
    }
}

// highestScores gives the indexes of positive scores, highest first, the earlier first among
// equals (1 before 3, both 0.5), at most n of them. Zeros are left out, so asking for 9 of six
// scores gives four, and three zeros give none.
TEST(ReviewPage, LabelsTheHighestPositiveScores) {
    const std::vector<double> scores{0, 0.5, 0.2, 0.5, 0, 0.1};
    EXPECT_EQ(highestScores(scores, 3), (std::vector<std::size_t>{1, 3, 2}));
    EXPECT_EQ(highestScores(scores, 9), (std::vector<std::size_t>{1, 3, 2, 5}));
    EXPECT_EQ(highestScores({0, 0, 0}, 5), std::vector<std::size_t>{});
}

// escapeHtml replaces the five characters < > & " ' with entities and leaves other bytes, such as
// those of é, as they are.
TEST(ReviewPage, TextIsEscapedAndEncoded) {
    EXPECT_EQ(escapeHtml("<a href=\"x\">Tom & Jerry's</a> é"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt; é");
    // RFC 4648's vectors, and bytes above 127.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe", "//4="},
    };
    for (const auto& [bytes, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(base64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                  encoded);
    }
    // commandText joins arguments with spaces. Those holding a space or a quote, and the empty
    // one, go inside single quotes, a quote itself becoming '\''; plain arguments stay bare.
    EXPECT_EQ(commandText({"autoframe-review", "a clip.mp4", "it's.json", "out/page.html", ""}),
              "autoframe-review 'a clip.mp4' 'it'\\''s.json' out/page.html ''");
    // The value rounds to zero and prints without a minus sign.
    EXPECT_EQ(fixed(-0.0001, 3), "0.000");
    EXPECT_EQ(fixed(2.5, 1), "2.5");
}

TEST(ReviewPage, PageHoldsEveryPartAndFetchesNothing) {
    // Scores are 0, 0.25 and 0.05, with thumbnails of samples 0 and 2 only. Sample 1's human is
    // therefore counted but not drawn, and of sample 2's two humans only the first lies on the
    // picture: the one at (2, 2) starts past its edge.
    const std::vector<Sample> samples{
        Sample(0, 0, {Observation(0.1, 0.1, 0.2, 0.2, 0.91)}, {}),
        Sample(1, 0.25, {}, {Observation(0.5, 0.2, 0.3, 0.7, 0.66)}),
        Sample(2, 0.05, {}, {Observation(0, 0, 0.5, 0.5, 0.75), Observation(2, 2, 1, 1, 0.5)}),
    };
    // Thumbnails of 64 x 36 pixels (the bytes stand for a JPEG).
    const Thumbnail first{0, 0.0, 64, 36, {0xff, 0xd8, 0xff}};
    // The frame was taken at 2.04 s, later than its sample's 2 s, and the caption gives the
    // frame's own time.
    const Thumbnail last{2, 2.04, 64, 36, {0xff, 0xd8, 0xff}};
    PageFacts facts{
        "<clips>/a&b.mp4", 8, 768, 576, {"autoframe-review", "x y", "it's", "z"}, "", {}};
    const std::string page = renderPage(facts, samples, {first, last});

    EXPECT_EQ(occurrences(page, "<circle class=\"sample\""), 3u);  // every sample on the plot
    EXPECT_EQ(occurrences(page, "<text class=\"peak\""), 2u);      // the two positive scores
    EXPECT_NE(page.find("1.000 s: 0.2500</text>"), std::string::npos);
    EXPECT_EQ(occurrences(page, "src=\"data:image/jpeg;base64,"), 2u);
    EXPECT_EQ(occurrences(page, "<g class=\"face\">"), 1u);
    // The shown frames' boxes that lie on the picture.
    EXPECT_EQ(occurrences(page, "<g class=\"human\">"), 1u);
    EXPECT_NE(page.find(">0.91</text>"), std::string::npos);
    EXPECT_NE(page.find(">0.75</text>"), std::string::npos);
    EXPECT_NE(page.find("(frame at 2.040 s)"), std::string::npos);
    EXPECT_NE(page.find("<h1>&lt;clips&gt;/a&amp;b.mp4</h1>"), std::string::npos);
    // The raw name never appears, because each of its special characters is escaped wherever the
    // name is written.
    EXPECT_EQ(page.find("<clips>"), std::string::npos);
    EXPECT_NE(page.find("8.000 s, 768 × 576 pixels as decoded</dd>"), std::string::npos);
    // An HDR video is named as such, its pictures being tone-mapped.
    for (const auto& [transfer, name] :
         {std::pair{Transfer::pq, "PQ"}, std::pair{Transfer::hlg, "HLG"}}) {
        PageFacts hdr = facts;
        hdr.source.transfer = transfer;
        EXPECT_NE(renderPage(hdr, samples, {first, last})
                      .find(std::string("768 × 576 pixels as decoded; HDR (") + name +
                            "), its pictures shown tone-mapped to SDR as the analysis saw them"),
                  std::string::npos)
            << name;
    }
    // Three samples over 0 to 2 s: (3 − 1) / 2 = 1.000 per second.
    EXPECT_NE(page.find("3 samples from 0.000 s to 2.000 s, 1.000 per second"), std::string::npos);
    // Totals over all samples, drawn or not: one face in sample 0, one human in sample 1 and two
    // in sample 2.
    EXPECT_NE(page.find("1 face, 3 humans"), std::string::npos);
    EXPECT_NE(page.find("2 of 3 shown, evenly thinned"), std::string::npos);
    // Each argument unbroken, a line breaking only between them.
    EXPECT_NE(page.find("<code class=\"command\"><span>autoframe-review</span> "
                        "<span>&#39;x y&#39;</span> <span>&#39;it&#39;\\&#39;&#39;s&#39;</span> "
                        "<span>z</span></code>"),
              std::string::npos);
    // Each argument is shell-quoted by commandText and then HTML-escaped, so 'x y' appears as
    // &#39;x y&#39;. The nowrap rule keeps each span on one line.
    EXPECT_NE(page.find(".command span { white-space: nowrap; }"), std::string::npos);
    // Without a crop path, nothing of one.
    EXPECT_EQ(page.find("window"), std::string::npos);
    EXPECT_NE(page.find("</svg> human &#160; the number by a box"), std::string::npos);
    // Nothing on the page loads anything: no script or stylesheet, no scheme separator, no CSS
    // import or url(). The thumbnails must therefore be the inline data URIs counted above.
    for (const char* fetching : {"<script", "<link", "://", "@import", "url("}) {
        EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
    }
}

// The labels' positions on a page, as (x, y) pairs of the <text> elements that match `element`.
std::vector<std::pair<double, double>> labelPositions(const std::string& page,
                                                      const std::string& element) {
    std::vector<std::pair<double, double>> found;
    // Captures the x and y attributes that directly follow the element's opening text, allowing a
    // minus sign and decimals.
    const std::regex text(element + R"re( x="([-0-9.]+)" y="([-0-9.]+)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), text);
         it != std::sregex_iterator(); ++it) {
        found.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    return found;
}

// placeLabels goes through the labels in order. Each gets the index of its first candidate lying
// at least gap away from every rectangle taken so far, meaning the given taken ones and earlier
// labels' chosen places, or nothing when none does. a spans x 0 to 40 and y 0 to 12. besideA
// starts 2 to its right and touchingA 0.5, which is nearer than a gap of 1. underA starts 1 below,
// which is not nearer, so it is apart.
TEST(ReviewPage, LabelsTakeTheFirstPlaceThatCoversNoEarlierOne) {
    using Places = std::vector<std::vector<PictureRect>>;
    using Chosen = std::vector<std::optional<std::size_t>>;
    const PictureRect a{0, 0, 40, 12}, besideA{42, 0, 40, 12}, overA{20, 6, 40, 12},
        underA{0, 13, 40, 12}, touchingA{40.5, 0, 40, 12};
    struct Case {
        const char* name;
        Places candidates;
        double gap;
        Chosen expected;
        std::vector<PictureRect> taken = {};
    };
    const Case cases[] = {
        {"none", {}, 1, {}},
        {"room taken from the start", {{a, underA}, {besideA}}, 1, {1, std::nullopt}, {a, besideA}},
        {"apart, each in its first place", {{a}, {besideA}}, 1, {0, 0}},
        {"a later label moves to its next place", {{a}, {overA, underA}}, 1, {0, 1}},
        {"the earlier label keeps its place", {{overA, a}, {a}}, 1, {0, std::nullopt}},
        // besideA overlaps overA, which was left out and so takes no room.
        {"left out where every place is covered",
         {{a}, {overA, a}, {besideA}},
         1,
         {0, std::nullopt, 0}},
        {"closer than the gap counts as covering", {{a}, {touchingA, underA}}, 1, {0, 1}},
        {"without a gap, touching is apart", {{a}, {touchingA}}, 0, {0, 0}},
        {"a label without places", {{}, {a}}, 1, {std::nullopt, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeLabels(c.candidates, c.gap, c.taken), c.expected);
    }
}

TEST(ReviewPage, PeakLabelsCloseInTimeDoNotOverlap) {
    // Five peaks a tenth of a second apart on a 10 s plot: a few pixels apart, so their labels
    // (about 100 pixels wide) would sit on one another at their usual places.
    std::vector<Sample> samples;
    // 101 samples at i / 10 s, 0 to 10 s. Samples 40 to 44 score 0.50 to 0.54 and the rest 0.01,
    // so the highest is 0.54 at 4.4 s.
    for (int i = 0; i <= 100; ++i) {
        const double score = i >= 40 && i < 45 ? 0.5 + 0.01 * (i - 40) : 0.01;
        samples.emplace_back(i / 10.0, score, std::vector<Observation>{},
                             std::vector<Observation>{});
    }
    // No thumbnails, so only the plot and its peak labels are drawn.
    const std::string page = renderPage({"a.mp4", 10, 320, 180, {"r"}, "", {}}, samples, {});
    const auto labels = labelPositions(page, "<text class=\"peak\"");
    ASSERT_GE(labels.size(), 2u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            SCOPED_TRACE(::testing::Message() << "labels " << i << " and " << j);
            // Centred texts of 15 characters, at most 97.5 pixels wide: nearer than that across
            // must mean a line apart (12 pixels) up or down.
            if (std::abs(labels[i].first - labels[j].first) < 97) {
                EXPECT_GE(std::abs(labels[i].second - labels[j].second), 12);
            }
        }
    }
    // The highest keeps its usual place, 7 above its point.
    EXPECT_NE(page.find("4.400 s: 0.5400</text>"), std::string::npos);
}

TEST(ReviewPage, ConfidencesInACrowdedFrameDoNotOverlap) {
    // Boxes whose top-left corners nearly meet on a 320 x 180 thumbnail: their confidences
    // (about 30 x 11 pixels each) would share one place above the corners.
    std::vector<Observation> humans;
    // Corners step 0.01 across and 0.005 down, which on 320 x 180 is 3.2 and 0.9 pixels. The six
    // corners thus lie within 16 by 4.5 pixels, while the confidences fall from 0.9 to 0.4.
    for (int i = 0; i < 6; ++i) {
        humans.emplace_back(0.3 + 0.01 * i, 0.3 + 0.005 * i, 0.2, 0.5, 0.9 - 0.1 * i);
    }
    const std::vector<Sample> samples{
        Sample(0, 0, {Observation(0.31, 0.31, 0.05, 0.05, 0.97)}, humans)};
    const Thumbnail shown{0, 0.0, 320, 180, {0xff, 0xd8, 0xff}};
    const std::string page = renderPage({"a.mp4", 10, 320, 180, {"r"}, "", {}}, samples, {shown});
    EXPECT_EQ(occurrences(page, "<g class=\"human\">"), 6u);  // every box drawn all the same
    // Cut from the frames onward so that the plot's peak labels are not matched; "/><text" picks
    // the confidence texts that follow a self-closing shape.
    const auto labels = labelPositions(page.substr(page.find("<div class=\"frames\">")), "/><text");
    ASSERT_GE(labels.size(), 2u);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = i + 1; j < labels.size(); ++j) {
            SCOPED_TRACE(::testing::Message() << "labels " << i << " and " << j);
            // Two labels count as apart if their x differ by at least 27 or their y by at least
            // 11.
            EXPECT_TRUE(std::abs(labels[i].first - labels[j].first) >= 27 ||
                        std::abs(labels[i].second - labels[j].second) >= 11)
                << labels[i].first << "," << labels[i].second << " and " << labels[j].first << ","
                << labels[j].second;
        }
    }
    EXPECT_NE(page.find(">0.97</text>"), std::string::npos);  // the first keeps its place
}

// When a path names no source, sourceSizeOf works out the source size from the windows. A window
// spans the source's full height or full width, and the decoded frame's shape gives the other
// side. 324 x 576 windows on a 768 x 576 decode give 576 rows and 576 × 768 / 576 = 768 columns.
// 608 x 1080 on 960 x 540 give 1080 × 960 / 540 = 1920. The size found must decode at the video's
// decoded size, and every window must fit inside it.
TEST(ReviewPath, SourceSizeFollowsFromTheWindowsAndTheDecodedFrame) {
    struct Case {
        const char* name;
        std::vector<PixelRect> windows;
        Size decoded;
        Expected<Size> expected;
    };
    // Turns windows into a path with frames 0.1 s apart, no placement and no named source.
    const auto path = [](const std::vector<PixelRect>& windows) {
        CropPlan plan;
        for (std::size_t i = 0; i < windows.size(); ++i)
            plan.frames.push_back({i * 0.1, windows[i], {}});
        return plan;
    };
    // Only the description of a refusal is compared below.
    const auto refused = [](std::string why) {
        return fail(ReviewCode::cannotRead, std::move(why));
    };
    // Refusals name frames by index from 0. A window past the right edge is one whose x plus width
    // passes the source, as 500 + 324 = 824 does past 768. 162 x 288 windows imply a 384 x 288
    // source, which decodes at its own size.
    const Case cases[] = {
        {"9:16 of a 4:3 frame: the height",
         {{222, 0, 324, 576}, {444, 0, 324, 576}},
         {768, 576},
         Size{768, 576}},
        {"9:16 of full HD decoded at half size",
         {{656, 0, 608, 1080}},
         {960, 540},
         Size{1920, 1080}},
        {"16:9 of a portrait frame: the width",
         {{0, 656, 1080, 608}},
         {540, 960},
         Size{1080, 1920}},
        {"the frame's own shape: both", {{0, 0, 768, 576}}, {768, 576}, Size{768, 576}},
        // 1280 x 718 decodes at 960 x 539 (538.5 rounded), which reads back as 1279 wide: the
        // window at the right edge is still in.
        {"a rounded decoded side leaves a pixel to spare",
         {{876, 0, 404, 718}},
         {960, 539},
         Size{1279, 718}},
        {"no frames", {}, {768, 576}, refused("it has no frames")},
        {"two window sizes",
         {{0, 0, 324, 576}, {0, 0, 432, 576}},
         {768, 576},
         refused("frame 1's window is 432 x 576 pixels, frame 0's 324 x 576 (a path keeps one "
                 "window size)")},
        {"planned on a larger source",
         {{656, 0, 608, 1080}},
         {768, 576},
         refused("its windows of 608 x 1080 pixels span the height of a 1440 x 1080 source, "
                 "which decodes at 960 x 720, not at 768 x 576 as the video does")},
        {"planned on a smaller source",
         {{0, 0, 162, 288}},
         {768, 576},
         refused("its windows of 162 x 288 pixels span the height of a 384 x 288 source, which "
                 "decodes at 384 x 288, not at 768 x 576 as the video does")},
        {"a window past the right edge",
         {{0, 0, 324, 576}, {500, 0, 324, 576}},
         {768, 576},
         refused("frame 1's window (x 500 to 824, y 0 to 576) reaches past the 768 x 576 source "
                 "its size implies")},
        {"a window past the bottom",
         {{0, 1400, 1080, 608}},
         {540, 960},
         refused("frame 0's window (x 0 to 1080, y 1400 to 2008) reaches past the 1080 x 1920 "
                 "source its size implies")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = sourceSizeOf(path(c.windows), c.decoded);
        ASSERT_EQ(size.has_value(), c.expected.has_value())
            << (size ? "" : size.error().description);
        if (size) {
            EXPECT_EQ(*size, *c.expected);
        } else {
            EXPECT_EQ(size.error().description, c.expected.error().description);
        }
    }
}

// A path that names its source: that size, checked against the video and the windows. The odd
// 1081-row source, whose 1080-row windows would have read as 1079 x 1080, reads as it is.
TEST(ReviewPath, ASourceNamedByThePathIsTakenAndChecked) {
    struct Case {
        const char* name;
        PixelRect window;
        Size source, decoded;
        Expected<Size> expected;
    };
    const auto refused = [](std::string why) {
        return fail(ReviewCode::cannotRead, std::move(why));
    };
    // With a named source, the windows' width need not match the shape: 606 across is taken as it
    // is. The source must still decode at the video's size, and a window must fit inside it; 1400
    // + 606 = 2006 passes its 1920 columns.
    const Case cases[] = {
        {"full HD decoded at half size",
         {656, 0, 606, 1080},
         {1920, 1080},
         {960, 540},
         Size{1920, 1080}},
        {"an odd height", {0, 0, 606, 1080}, {1920, 1081}, {960, 540}, Size{1920, 1081}},
        {"another video's source",
         {656, 0, 606, 1080},
         {1920, 1080},
         {768, 576},
         refused("it was planned on a 1920 x 1080 source, which decodes at 960 x 540, not at 768 "
                 "x 576 as the video does")},
        {"a window past the source",
         {1400, 0, 606, 1080},
         {1920, 1080},
         {960, 540},
         refused("frame 0's window (x 1400 to 2006, y 0 to 1080) reaches past the 1920 x 1080 "
                 "source")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CropPlan plan;
        // One frame at 0 s with no placement, and the source named outright.
        plan.frames = {{0.0, c.window, {}}};
        plan.source = c.source;
        const auto size = sourceSizeOf(plan, c.decoded);
        ASSERT_EQ(size.has_value(), c.expected.has_value())
            << (size ? "" : size.error().description);
        if (size) {
            EXPECT_EQ(*size, *c.expected);
        } else {
            EXPECT_EQ(size.error().description, c.expected.error().description);
        }
    }
}

// A path that names its source may hold views of several sizes: a wider one placed inside the
// output. The windows are still checked against the source.
TEST(ReviewPath, ANamedSourceTakesViewsOfSeveralSizes) {
    CropPlan plan;
    plan.source = {1920, 1080};
    plan.fill = Fill::blur;
    // Frame 1's view is 1400 x 1080, wider than frame 0's 606 x 1080. It is placed inside the
    // output at (0, 306) at 606 x 466, over the blurred fill.
    plan.frames = {{0.0, {656, 0, 606, 1080}, {}}, {0.1, {260, 0, 1400, 1080}, {0, 306, 606, 466}}};
    const auto size = sourceSizeOf(plan, {960, 540});
    ASSERT_TRUE(size) << size.error().description;
    EXPECT_EQ(*size, (Size{1920, 1080}));
    // Moved to 540, the view reaches 540 + 1400 = 1940, past the 1920 columns.
    plan.frames[1].window.x = 540;
    const auto past = sourceSizeOf(plan, {960, 540});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().description,
              "frame 1's window (x 540 to 1940, y 0 to 1080) reaches past the 1920 x 1080 source");
}

// nearestFrame gives the frame whose time is closest, the earlier one on a tie, the first before
// the start, the last after the end, and null when there are no frames. 0.25 lies as near to 0 as
// to 0.5, so it gets the frame at 0.
TEST(ReviewPath, TheNearestFrameOfThePathAnswersATime) {
    const std::vector<PlannedFrame> frames{
        {0, {1, 0, 2, 2}, {}}, {0.5, {2, 0, 2, 2}, {}}, {1, {3, 0, 2, 2}, {}}};
    const std::pair<double, int> cases[] = {
        {-1, 1},  {0, 1}, {0.25, 1} /* as near: the earlier */, {0.26, 2}, {0.5, 2},
        {0.9, 3}, {7, 3}};
    for (const auto& [seconds, x] : cases) {
        SCOPED_TRACE(seconds);
        const PlannedFrame* nearest = nearestFrame(frames, seconds);
        ASSERT_NE(nearest, nullptr);
        EXPECT_EQ(nearest->window.x, x);
    }
    EXPECT_EQ(nearestFrame({}, 0), nullptr);
}

// windowOnPicture scales each axis by picture over source. 320 / 768 = 5 / 12 turns x 222 into
// 92.5 and width 324 into 135, while 240 / 576 keeps the full height. Full HD on 320 x 180 divides
// by 6, so 660 becomes 110 and 606 becomes 101.
TEST(ReviewPath, WindowsScaleFromSourceToPicture) {
    struct Case {
        const char* name;
        PixelRect window;
        Size source;
        int width, height;
        PictureRect expected;
    };
    const Case cases[] = {
        {"4:3 source on a 320 x 240 thumbnail",
         {222, 0, 324, 576},
         {768, 576},
         320,
         240,
         {92.5, 0, 135, 240}},
        {"full HD on 320 x 180", {660, 0, 606, 1080}, {1920, 1080}, 320, 180, {110, 0, 101, 180}},
        {"portrait, the window moving down",
         {0, 672, 1080, 608},
         {1080, 1920},
         180,
         320,
         {0, 112, 180, 608 / 6.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureRect r = windowOnPicture(c.window, c.source, c.width, c.height);
        EXPECT_DOUBLE_EQ(r.left, c.expected.left);
        EXPECT_DOUBLE_EQ(r.top, c.expected.top);
        EXPECT_DOUBLE_EQ(r.width, c.expected.width);
        EXPECT_DOUBLE_EQ(r.height, c.expected.height);
    }
}

// A split frame: each of its views drawn on the thumbnail with the picture outside all of them
// dimmed, the caption naming both; a view past the source is refused like a window.
TEST(ReviewPath, EveryViewOfASplitFrameIsDrawnAndChecked) {
    const std::vector<Sample> samples{Sample(0, 0, {}, {})};
    ReviewedPath path;
    path.source = {768, 576};
    path.plan.source = {768, 576};
    path.plan.fill = Fill::split;
    // Each pair is a view in the source and its place in the output. The second pair is the one
    // reached through more[0] further down.
    path.plan.frames = {PlannedFrame(
        0, {{{0, 0, 324, 288}, {0, 0, 324, 288}}, {{444, 288, 324, 288}, {0, 288, 324, 288}}})};
    const Thumbnail first{0, 0.0, 320, 240, {0xff, 0xd8, 0xff}};
    PageFacts facts{"a.mp4", 1, 768, 576, {"autoframe-review", "--path", "p.json"}, "p.json", {}};
    const std::string page = renderPage(facts, samples, {first}, &path);
    // At 5 / 12 both views become 135 x 120, the second at (444 × 5 / 12, 288 × 5 / 12) = (185,
    // 120).
    EXPECT_EQ(occurrences(page, "<rect class=\"window\""), 2u);
    EXPECT_NE(page.find("<rect class=\"window\" x=\"0.0\" y=\"0.0\" width=\"135.0\" "
                        "height=\"120.0\"><title>view 1 of 2 at 0.000 s"),
              std::string::npos);
    EXPECT_NE(page.find("<rect class=\"window\" x=\"185.0\" y=\"120.0\" width=\"135.0\" "
                        "height=\"120.0\"><title>view 2 of 2 at 0.000 s"),
              std::string::npos);
    // The dimming path is the whole thumbnail followed by one rectangle per view.
    EXPECT_NE(page.find("d=\"M0 0H320V240H0Z M0.0 0.0H135.0V120.0H0.0Z "
                        "M185.0 120.0H320.0V240.0H185.0Z\""),
              std::string::npos);
    EXPECT_NE(page.find("views at x 0, y 0, x 444, y 288"), std::string::npos);
    EXPECT_NE(page.find("1 of them split into several views"), std::string::npos);

    // Moved to 446, the second view reaches 446 + 324 = 770, past the 768 columns.
    path.plan.frames[0].more[0].view.x = 446;
    const auto past = sourceSizeOf(path.plan, {768, 576});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().description,
              "frame 0's window (x 446 to 770, y 288 to 576) reaches past the 768 x 576 source");
}

// A film with bars: each thumbnail shows its shot's picture area, drawn only where the shot names
// one; the legend and the style are there only on such a page.
TEST(ReviewPath, PageDrawsEachShotsPictureInsideItsBars) {
    const std::vector<Sample> samples{Sample(0, 0, {}, {}), Sample(1, 0.3, {}, {}),
                                      Sample(2, 0.01, {}, {})};
    ReviewedPath path;
    path.source = {768, 576};
    path.plan.frames = {{0, {300, 128, 180, 320}, {}},
                        {1, {222, 0, 324, 576}, {0, 0, 180, 320}},
                        {2, {222, 0, 324, 576}, {0, 0, 180, 320}}};
    // Only the first shot names a picture area, 768 x 320 from row 128; the second shot names
    // none.
    path.plan.shots = {{0, 1, CameraMode::still, {0, 128, 768, 320}}, {1, 2, CameraMode::still}};
    const Thumbnail first{0, 0.0, 320, 240, {0xff, 0xd8, 0xff}};
    const Thumbnail last{2, 2.04, 320, 240, {0xff, 0xd8, 0xff}};
    PageFacts facts{"a.mp4", 3, 768, 576, {"autoframe-review", "--path", "p.json"}, "p.json", {}};
    const std::string page = renderPage(facts, samples, {first, last}, &path);
    // 320 / 768 of the picture's pixels: rows 128 to 448 are 53.3 to 186.7 of the thumbnail's.
    EXPECT_NE(page.find("<rect class=\"picture\" x=\"0.0\" y=\"53.3\" width=\"320.0\" "
                        "height=\"133.3\"><title>the shot's picture: 768 × 320 from (0, 128)"),
              std::string::npos);
    EXPECT_EQ(occurrences(page, "<title>the shot's picture:"), 1u);  // not on the second shot's
    EXPECT_NE(page.find("</svg> the shot's picture inside its bars"), std::string::npos);
    EXPECT_NE(page.find("rect.picture {"), std::string::npos);

    // With no shot naming a picture, none of the rectangle, the legend entry or the style rule is
    // written, so the word does not appear at all.
    path.plan.shots[0].picture = {};
    const std::string plain = renderPage(facts, samples, {first, last}, &path);
    EXPECT_EQ(plain.find("picture"), std::string::npos);
}

TEST(ReviewPath, PageDrawsTheWindowLegendAndCentrePlot) {
    const std::vector<Sample> samples{Sample(0, 0, {}, {}), Sample(1, 0.3, {}, {}),
                                      Sample(2, 0.01, {}, {})};
    // Two shots: still, then following to the right; thumbnails at 0 and 2.04 s.
    ReviewedPath path;
    path.source = {768, 576};
    // Windows at x 222, 222 and 444. At 5 / 12 these become 92.5 and 185 on the thumbnails at 0
    // and 2.04 s, the later one taking the frame at 2 s as its nearest.
    path.plan.frames = {
        {0, {222, 0, 324, 576}, {}}, {1, {222, 0, 324, 576}, {}}, {2, {444, 0, 324, 576}, {}}};
    path.plan.shots = {{0, 1, CameraMode::still}, {1, 2, CameraMode::follow}};
    const Thumbnail first{0, 0.0, 320, 240, {0xff, 0xd8, 0xff}};
    const Thumbnail last{2, 2.04, 320, 240, {0xff, 0xd8, 0xff}};
    PageFacts facts{"a.mp4", 3, 768, 576, {"autoframe-review", "--path", "p.json"}, "p.json", {}};
    const std::string page = renderPage(facts, samples, {first, last}, &path);

    // Each thumbnail shows the window of the path's frame nearest it, 320 / 768 of its pixels.
    EXPECT_NE(page.find("<rect class=\"window\" x=\"92.5\" y=\"0.0\" width=\"135.0\" "
                        "height=\"240.0\"><title>crop window at 0.000 s"),
              std::string::npos);
    EXPECT_NE(page.find("<rect class=\"window\" x=\"185.0\" y=\"0.0\" width=\"135.0\" "
                        "height=\"240.0\"><title>crop window at 2.000 s"),
              std::string::npos);
    EXPECT_EQ(occurrences(page, "<rect class=\"window\""), 2u);
    // The later thumbnail's dimming path: the whole picture, then its window from x 185 to the
    // right edge, since 185 + 135 = 320.
    EXPECT_NE(page.find("d=\"M0 0H320V240H0Z M185.0 0.0H320.0V240.0H185.0Z\""), std::string::npos);
    EXPECT_NE(page.find("window at x 444, y 0 (path at 2.000 s)"), std::string::npos);
    // The legend names all three, the window in its own colour.
    EXPECT_NE(page.find("</svg> face &#160; "), std::string::npos);
    EXPECT_NE(page.find("</svg> human &#160; "), std::string::npos);
    EXPECT_NE(page.find("class=\"window\"><rect x=\"2\" y=\"2\" width=\"30\" height=\"10\"/>"
                        "</svg> crop window"),
              std::string::npos);
    EXPECT_NE(page.find("stroke: #009E73"), std::string::npos);
    // The summary: three windows all of one size, 0 to 2 s, and the two shots counted by mode.
    EXPECT_NE(page.find("p.json: 3 windows of 324 × 576 pixels in the 768 × 576 source, 0.000 s to "
                        "2.000 s, 2 shots (1 still, 1 following)"),
              std::string::npos);
    // The centre plot: x only (the window never moves up or down), one cut, both modes.
    EXPECT_NE(page.find("aria-label=\"crop window centre over time\""), std::string::npos);
    EXPECT_EQ(occurrences(page, "<polyline class=\"centre x\""), 1u);
    EXPECT_EQ(occurrences(page, "<polyline class=\"centre y\""), 0u);
    // One cut, at 1 s, where the first shot ends and the second begins.
    EXPECT_EQ(occurrences(page, "<line class=\"cut\""), 1u);
    EXPECT_NE(page.find(">still<title>shot from 0.000 s to 1.000 s</title></text>"),
              std::string::npos);
    EXPECT_NE(page.find(">follow<title>shot from 1.000 s to 2.000 s</title></text>"),
              std::string::npos);

    path.plan.frames[2].window.y = 10;  // now it moves down too: a second trace
    EXPECT_EQ(
        occurrences(renderPage(facts, samples, {first}, &path), "<polyline class=\"centre y\""),
        1u);

    // A path edited by hand without its shots: the windows as before, no cut and no mode.
    path.plan.shots.clear();
    const std::string noShots = renderPage(facts, samples, {first, last}, &path);
    EXPECT_NE(noShots.find("2.000 s, no shots given</dd>"), std::string::npos);
    EXPECT_EQ(occurrences(noShots, "<rect class=\"window\""), 2u);
    EXPECT_EQ(occurrences(noShots, "<polyline class=\"centre x\""), 1u);
    // Without shots there is nothing to cut between, yet the windows and the centre trace are
    // drawn as before.
    EXPECT_EQ(occurrences(noShots, "<line class=\"cut\""), 0u);
    EXPECT_EQ(noShots.find("<title>shot from"), std::string::npos);

    // A wider view placed inside the output over the fill: the sizes from the smallest to the
    // largest, and how many are placed.
    path.plan.frames[1] = {1, {0, 0, 768, 576}, {0, 100, 324, 244}};
    path.plan.fill = Fill::blur;
    EXPECT_NE(renderPage(facts, samples, {first}, &path)
                  .find("p.json: 3 windows of 324 × 576 to 768 × 576 pixels in the 768 × 576 "
                        "source, 1 of them placed inside the output over the picture blurred, "
                        "0.000 s to 2.000 s"),
              std::string::npos);
}

}  // namespace
}  // namespace autoframe::review
