#include "review/review.h"

#include <cmath>
#include <limits>
#include <optional>

#include "core/error_codes.h"
#include "core/text.h"
#include "planning/crop_path_reader.h"
#include "results/files.h"
#include "review/crop_path.h"
#include "review/thumbnail.h"

namespace autoframe::review {
namespace {

Expected<std::string> readWhole(const std::string& path) {
    auto bytes = readWholeFile(path);
    if (!bytes) return fail(ReviewCode::cannotRead, bytes.error());
    return std::move(*bytes);
}

// The frames of the samples shown, in time order; equal times share one decoded frame.
Expected<std::vector<Thumbnail>> thumbnails(FrameSource& source,
                                            const std::vector<Sample>& samples) {
    const std::vector<std::size_t> byTime = timeOrder(samples);
    std::vector<Thumbnail> shown;
    for (std::size_t k : thinEvenly(byTime.size(), maximumFramesShown)) {
        const std::size_t i = byTime[k];
        if (!shown.empty() &&
            samples[shown.back().sample].timeSeconds() == samples[i].timeSeconds()) {
            Thumbnail same = shown.back();
            same.sample = i;
            shown.push_back(std::move(same));
            continue;
        }
        auto frame = source.frameAt(samples[i].timeSeconds());
        if (!frame) return std::unexpected(std::move(frame.error()));
        auto thumbnail = thumbnailOf(*frame, i);
        if (!thumbnail) return std::unexpected(std::move(thumbnail.error()));
        shown.push_back(std::move(*thumbnail));
    }
    return shown;
}

// The crop path in the file, with the source size its windows imply for frames decoded at
// `decoded`.
Expected<ReviewedPath> readPath(const std::string& file, const std::string& video, Size decoded) {
    auto json = readWhole(file);
    if (!json) return std::unexpected(std::move(json.error()));
    auto plan = decodePlan(*json);
    if (!plan) {
        return fail(ReviewCode::cannotRead,
                    quoted(file) + " is not a crop path: " + plan.error().description);
    }
    auto source = sourceSizeOf(*plan, decoded);
    if (!source) {
        return fail(ReviewCode::cannotRead, quoted(file) + " is not a crop path of " +
                                                quoted(video) + ": " + source.error().description);
    }
    return ReviewedPath{std::move(*plan), *source};
}

}  // namespace

Expected<void> makeReviewPage(const ReviewFiles& files, const std::vector<std::string>& command,
                              Services& services) {
    const std::string& video = files.video;
    const std::string& samplesPath = files.samples;
    const std::string& reportPath = files.report;

    // The page is written beside its target before anything is read, so that a page that cannot
    // be written fails at once and no file the review reads is ever written over.
    std::vector<RunFile> reads{{video, "the video"}, {samplesPath, "the samples"}};
    if (files.path) reads.push_back({*files.path, "the crop path"});
    auto staged = services.outputFiles().stage(reads, {{reportPath, "the page"}});
    if (!staged) return fail(ReviewCode::cannotWrite, std::move(staged.error()));

    auto samples = readSamplesFile(samplesPath);
    if (!samples) return fail(ReviewCode::cannotRead, std::move(samples.error()));

    // Everything about the video comes from the frame source, after its own checks (a regular
    // file, a video stream, decodable); the first frame tells the picture size as the detectors
    // saw it.
    const auto source = services.openFrameSource(video);
    auto first = source->frameAt(0.0);
    if (!first) return std::unexpected(std::move(first.error()));
    auto duration = source->statedDurationSeconds();
    if (!duration) return std::unexpected(std::move(duration.error()));
    PageFacts facts;
    facts.videoName = video;
    facts.durationSeconds = *duration;
    facts.decodedWidth = first->frame.width;
    facts.decodedHeight = first->frame.height;
    facts.source = first->frame.source;
    facts.command = command;

    if (auto outside = sampleOutsideVideo(*samples, facts.durationSeconds, video)) {
        return fail(ReviewCode::outsideVideo, std::move(*outside));
    }
    std::optional<ReviewedPath> path;
    if (files.path) {
        auto read = readPath(*files.path, video, {facts.decodedWidth, facts.decodedHeight});
        if (!read) return std::unexpected(std::move(read.error()));
        path = std::move(*read);
        facts.pathName = *files.path;
    }
    auto shown = thumbnails(*source, *samples);
    if (!shown) return std::unexpected(std::move(shown.error()));
    auto written =
        (*staged)->write(0, renderPage(facts, *samples, *shown, path ? &*path : nullptr));
    if (written) written = (*staged)->publish();
    if (!written) return fail(ReviewCode::cannotWrite, std::move(written.error()));
    return {};
}

Expected<void> runReview(Process& process, Services& services) {
    const std::vector<std::string> arguments = process.arguments();
    auto line = parseCommandLine(arguments);
    if (!line) return std::unexpected(std::move(line.error()));
    if (line->request != Request::run) {
        process.writeStandardOutput(answerTo(line->request, reviewCommandLine()));
        return {};
    }
    return makeReviewPage(line->settings, arguments, services);
}

std::string failureLine(const Error& error) { return "Review failed: " + error.description + "\n"; }

int finishReview(const Expected<void>& outcome, Process& process) {
    if (outcome) return 0;
    process.writeStandardError(failureLine(outcome.error()));
    return 1;
}

}  // namespace autoframe::review
