#include "reframe/reframe_run.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/error_codes.h"
#include "core/text.h"
#include "core/video_codec.h"
#include "planning/crop_path_reader.h"
#include "planning/crop_plan.h"
#include "planning/given_path.h"
#include "planning/picture_area.h"
#include "planning/shot_boundaries.h"
#include "reframe/output_container.h"
#include "reframe/output_size.h"
#include "reframe/progress.h"
#include "reframe/reframe_command_line.h"
#include "results/files.h"
#include "sampling/cut_frames.h"
#include "sampling/prefetching_frame_source.h"
#include "sampling/sampling_loop.h"

namespace autoframe::reframe {
namespace {

// A stage's progress on standard error, timed from the stage's start.
class StageProgress {
public:
    StageProgress(const Environment& environment, ProgressText& text, std::string stage)
        : environment_(environment),
          text_(text),
          stage_(std::move(stage)),
          start_(environment.clock()) {}

    void update(double done, double total) {
        write(text_.update(stage_, done, total, environment_.clock() - start_));
    }
    void finish() { write(text_.finish(stage_, environment_.clock() - start_)); }

private:
    void write(const std::string& text) {
        if (!text.empty()) environment_.process.writeStandardError(text);
    }
    const Environment& environment_;
    ProgressText& text_;
    std::string stage_;
    double start_;
};

// Tells the progress how far the analysis has come at each requested time.
class ProgressOfRequests final : public FrameSource {
public:
    ProgressOfRequests(FrameSource& inner, StageProgress& progress, double end)
        : inner_(inner), progress_(progress), end_(end) {}
    Expected<TimedFrame> frameAt(double seconds) override {
        progress_.update(seconds, end_);
        return inner_.frameAt(seconds);
    }
    Expected<double> statedDurationSeconds() override { return inner_.statedDurationSeconds(); }

private:
    FrameSource& inner_;
    StageProgress& progress_;
    double end_;
};

// Keeps the edge bands of every frame the analysis asks for, in order of the requests (one a
// sample): a few numbers a frame, not the frame. A picture answering several requests in a row
// is looked at once.
class BandsOfRequests final : public FrameSource {
public:
    explicit BandsOfRequests(FrameSource& inner) : inner_(inner) {}
    Expected<TimedFrame> frameAt(double seconds) override {
        auto frame = inner_.frameAt(seconds);
        if (!frame) return frame;
        const bool same = !bands_.empty() && frame->picture != 0 && frame->picture == picture_;
        bands_.push_back(same ? bands_.back() : edgeBandsOf(frame->frame));
        picture_ = frame->picture;
        return frame;
    }
    Expected<double> statedDurationSeconds() override { return inner_.statedDurationSeconds(); }
    std::vector<EdgeBands> take() { return std::move(bands_); }

private:
    FrameSource& inner_;
    std::vector<EdgeBands> bands_;
    std::uint64_t picture_ = 0;
};

// What the analysis found: the samples, and the edge bands of each sample's frame (none for a
// saved run, whose frames are not decoded).
struct Analysis {
    std::vector<Sample> samples;
    std::vector<EdgeBands> bands;
};

// The helper's analysis over the whole video at `rate` samples a second, as the helper runs it,
// with the edge bands of the frames it looks at.
Expected<Analysis> analyse(const Environment& environment, const Options& options, double end,
                           ProgressText& text) {
    const SamplingRequest request{0.0, end, options.rate};
    const Schedule schedule = Schedule::of(request);
    auto source = environment.services.openFrameSource(options.video);
    auto detectors = environment.services.makeDetectors();
    auto gray = environment.services.makeGrayRenderer();
    PrefetchingFrameSource ahead(*source, nextOn(schedule));
    StageProgress progress(environment, text, "analysing");
    ProgressOfRequests counted(ahead, progress, end);
    BandsOfRequests banded(counted);
    auto samples = sampleVideo(request, schedule, banded, *detectors, *gray);
    if (!samples) return std::unexpected(std::move(samples.error()));
    progress.finish();
    std::vector<EdgeBands> bands = banded.take();
    if (bands.size() != samples->size()) bands.clear();  // each sample has its frame's
    return Analysis{std::move(*samples), std::move(bands)};
}

// A saved run of the helper, which must be a run of this video: every sample on its frames.
Expected<std::vector<Sample>> savedSamples(const std::string& path, const std::string& video,
                                           const SourceFrames& frames) {
    auto samples = readSamplesFile(path);
    if (!samples) return fail(ReframeCode::cannotRead, std::move(samples.error()));
    if (auto outside = sampleOutsideVideo(*samples, frames.endSeconds, video)) {
        return fail(ReframeCode::cannotRead,
                    quoted(path) + " is not a run of the video: " + std::move(*outside));
    }
    return std::move(*samples);
}

// The first frame of every shot after the first: the cuts lie somewhere between the samples on
// either side of them, and the frames between are decoded to find it.
Expected<std::vector<double>> findCutFrames(const Environment& environment, const Options& options,
                                            const std::vector<Sample>& samples,
                                            const SourceFrames& frames,
                                            const CropSettings& settings, ProgressText& text) {
    std::vector<double> scores;
    for (const Sample& sample : samples) scores.push_back(sample.sceneScore());
    std::vector<CutBetween> cuts;
    const auto starts = shotStarts(scores, settings);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        cuts.push_back({samples[starts[i] - 1].timeSeconds(), samples[starts[i]].timeSeconds()});
    }
    if (cuts.empty()) return std::vector<double>{};
    auto source = environment.services.openFrameSource(options.video);
    auto gray = environment.services.makeGrayRenderer();
    StageProgress progress(environment, text, "finding cuts");
    ProgressOfRequests counted(*source, progress, frames.endSeconds);
    auto found = cutFrames(cuts, frames.seconds, counted, *gray);
    if (found) progress.finish();
    return found;
}

// The crop path given with --use-path, checked against the video: its windows on the video's own
// frame times, and the output's size.
struct GivenPath {
    std::vector<PlannedFrame> frames;
    Size output;
    Fill fill = Fill::none;
};

Expected<GivenPath> givenPath(const std::string& file, const std::string& video,
                              const SourceFrames& frames) {
    auto json = readWholeFile(file);
    if (!json) return fail(ReframeCode::cannotRead, std::move(json.error()));
    auto path = decodePlan(*json);
    if (!path) {
        return fail(ReframeCode::cannotRead,
                    quoted(file) + " is not a crop path: " + path.error().description);
    }
    auto output =
        checkGivenPath(*path, file, frames.seconds, frames.endSeconds, frames.upright, video);
    if (!output) return std::unexpected(std::move(output.error()));
    return GivenPath{onFrameTimes(*path, frames.seconds), *output, path->fill};
}

// The chosen codec takes the output's size (a window's, when --size does not give it).
Expected<void> codecTakes(const Options& options, Size output, const std::string& name) {
    if (!options.encode.codec) return {};
    const VideoCodecInfo& info = codecInfo(*options.encode.codec);
    if (std::min(output.width, output.height) >= info.smallestSide) return {};
    return fail(ReframeCode::usage, "the output " + quoted(name) + " would be " +
                                        std::to_string(output.width) + "x" +
                                        std::to_string(output.height) + ", too small for " +
                                        std::string(info.name) + ": it takes sides from " +
                                        std::to_string(info.smallestSide) + " (give --size)");
}

}  // namespace

Expected<void> runReframe(const Environment& environment) {
    auto line = parseCommandLine(environment.process.arguments());
    if (!line) return std::unexpected(std::move(line.error()));
    if (line->request != Request::run) {
        environment.process.writeStandardOutput(answerTo(line->request, reframeCommandLine()));
        return {};
    }
    const Options& options = line->settings;
    // Each shape's output and crop path, by the names given (aspectField replaced).
    struct Shape {
        Size aspect;
        std::string output;
        OutputContainer container = OutputContainer::mp4;
        std::optional<std::string> path;
    };
    std::vector<Shape> shapes;
    for (const Size aspect : options.aspects) {
        Shape& shape = shapes.emplace_back(aspect, nameForAspect(options.output, aspect));
        const auto container = outputContainerFor(shape.output);
        if (!container) return std::unexpected(std::move(container.error()));
        shape.container = *container;
        if (options.encode.codec && shape.container == OutputContainer::mov &&
            !codecInfo(*options.encode.codec).inMov) {
            return fail(ReframeCode::usage, std::string(codecInfo(*options.encode.codec).name) +
                                                " cannot be written in MOV: name " +
                                                quoted(shape.output) + " .mp4 or .mkv");
        }
        if (options.path) shape.path = nameForAspect(*options.path, aspect);
    }

    // Every output is checked and staged before anything is read: one that cannot be written
    // fails now, not after the analysis, and none can be a file the run reads or another output.
    // The videos come first, then the crop paths, each in the order of the shapes.
    std::vector<RunFile> reads{{options.video, "the video"}};
    if (options.samples) reads.push_back({*options.samples, "--samples"});
    if (options.usePath) reads.push_back({*options.usePath, "--use-path"});
    std::vector<RunFile> writes;
    for (const Shape& shape : shapes) writes.push_back({shape.output, "the output"});
    for (const Shape& shape : shapes) {
        if (shape.path) writes.push_back({*shape.path, "--path"});
    }
    auto staged = environment.services.outputFiles().stage(reads, writes);
    if (!staged) return fail(ReframeCode::cannotWrite, std::move(staged.error()));

    ProgressText text(options.quiet                                   ? ProgressText::Style::quiet
                      : environment.process.standardErrorIsTerminal() ? ProgressText::Style::bar
                                                                      : ProgressText::Style::lines);

    auto frames = environment.media.sourceFrames(options.video);
    if (!frames) return std::unexpected(std::move(frames.error()));
    if (frames->seconds.empty()) {
        return fail(ReframeCode::cannotPlan, quoted(options.video) + " has no frames");
    }
    // Each output's frames: the path given, or a plan for each shape from one analysis.
    std::vector<CropPlan> plans;
    if (options.usePath) {
        // Nothing is analysed: the path given is rendered as it is.
        auto given = givenPath(*options.usePath, options.video, *frames);
        if (!given) return std::unexpected(std::move(given.error()));
        CropPlan& plan = plans.emplace_back();
        plan.frames = std::move(given->frames);
        plan.output = given->output;
        plan.fill = given->fill;
    } else {
        for (const Shape& shape : shapes) {
            auto size = checkedWindowSize(frames->upright, shape.aspect);
            if (!size) return fail(ReframeCode::usage, size.error().description);
            if (options.sizes.empty()) {
                const Size output{size->width / 2 * 2, size->height / 2 * 2};
                if (auto taken = codecTakes(options, output, shape.output); !taken) return taken;
            }
        }
        // A saved run's frames are not decoded again: its plan does not look for bars.
        Expected<Analysis> analysis = Analysis{};
        if (options.samples) {
            auto saved = savedSamples(*options.samples, options.video, *frames);
            if (!saved) return std::unexpected(std::move(saved.error()));
            analysis->samples = std::move(*saved);
        } else {
            analysis = analyse(environment, options, frames->endSeconds, text);
            if (!analysis) return std::unexpected(std::move(analysis.error()));
            // The detectors' memory, freed, goes back to the system before the render's pictures
            // are made: otherwise the heaps keep it and the render's peak comes on top (about
            // 20 MB of a 4K clip's 570).
            ::malloc_trim(0);
        }
        const std::vector<Sample>* samples = &analysis->samples;

        CropSettings settings;
        settings.fill = options.fill;
        auto cuts = findCutFrames(environment, options, *samples, *frames, settings, text);
        if (!cuts) return std::unexpected(std::move(cuts.error()));
        for (const Shape& shape : shapes) {
            auto plan = planCrop(*samples, frames->upright, shape.aspect, frames->seconds, settings,
                                 *cuts, analysis->bands);
            if (!plan) {
                return fail(ReframeCode::cannotPlan, "cannot plan the crop of " +
                                                         quoted(options.video) + ": " +
                                                         plan.error().description);
            }
            plans.push_back(std::move(*plan));
        }
    }

    // The size asked for, else the plan's; a path given must have the size's shape.
    std::vector<Size> sizes;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (options.sizes.empty()) {
            if (auto taken = codecTakes(options, plans[i].output, shapes[i].output); !taken) {
                return taken;
            }
            sizes.push_back(plans[i].output);
            continue;
        }
        const Size size = options.sizes[i];
        const Size planned = plans[i].output;
        if (options.usePath && !hasShape(planned, shapeOf(size))) {
            return fail(ReframeCode::usage,
                        "size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                            " is not of the shape of " + quoted(*options.usePath) + "'s output " +
                            std::to_string(planned.width) + "x" + std::to_string(planned.height) +
                            " (" + std::to_string(size.width) + "x" +
                            std::to_string(withShape(size.width, planned).height) + " is)");
        }
        sizes.push_back(size);
    }

    RenderJob job;
    job.input = options.video;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        RenderOutput& output = job.outputs.emplace_back();
        output.output = shapes[i].output;
        output.descriptor = (*staged)->descriptor(i);
        output.container = shapes[i].container;
        output.outputSize = sizes[i];
        output.frames = scaledToSize(plans[i].frames, plans[i].output, sizes[i]);
        output.fill = plans[i].fill;
    }
    job.sdr = options.sdr;
    job.encode = options.encode;
    StageProgress progress(environment, text, "rendering");
    const double total = double(frames->seconds.size());
    job.progress = [&](std::size_t done) { progress.update(double(done), total); };
    auto rendered = environment.media.render(job);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    progress.finish();
    for (const std::string& left : *rendered) environment.process.writeStandardError(left + "\n");

    std::expected<void, std::string> written;
    for (std::size_t i = 0; written && options.path && i < shapes.size(); ++i) {
        written = (*staged)->write(shapes.size() + i, encodePlan(plans[i]));
    }
    if (written) written = (*staged)->publish();
    if (!written) return fail(ReframeCode::cannotWrite, std::move(written.error()));
    return {};
}

std::string failureLine(const Error& error) {
    return "Reframe failed: " + error.description + "\n";
}

int finishReframe(const Expected<void>& outcome, Process& process) {
    if (outcome) return 0;
    process.writeStandardError(failureLine(outcome.error()));
    return 1;
}

}  // namespace autoframe::reframe
