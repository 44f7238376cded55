#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "analysis/face_checks.h"
#include "analysis/network_boxes.h"
#include "core/detectors.h"
#include "platform/onnx/runtime.h"

namespace autoframe {

// The settings the helper runs with, chosen with the helper itself on the people-in-video
// benchmark (README, "Detection quality"; bench/sweep_thresholds.py): the largest inputs that keep
// both networks near 60 ms a 960 x 540 frame, and the lowest thresholds keeping precision at 0.87
// or more on landscape, portrait and turned video. Faces on the frame enlarged by 1.5 (1440 x 832
// after padding), which finds more of the faces 15 to 36 pixels tall; faces under 13 pixels tall
// are mostly false. Humans on the frame enlarged by 1.1 (1056 x 608), which finds the smaller
// people of portrait video (AP 0.64 -> 0.71 there against the frame's own size); suppressing
// overlaps from an IoU of 0.35, not the 0.45 usual with this network, leaves fewer second boxes
// on one person.
inline constexpr NetSettings faceSettings{
    .inputScale = 1.5, .scoreThreshold = 0.52f, .nmsThreshold = 0.25f, .minHeight = 13.0};
// The checks of a face beyond that threshold are those of analysis/face_checks.h as they stand,
// chosen there on the same benchmark; they start from this threshold.
inline constexpr FaceChecks faceChecks{};
static_assert(faceChecks.bySize.smallScore == faceSettings.scoreThreshold);
inline constexpr NetSettings humanSettings{
    .inputScale = 1.1, .scoreThreshold = 0.46f, .nmsThreshold = 0.35f, .minHeight = 0.0};

// The reframe analyses with these settings too. Smaller inputs were measured for it and lose
// subjects that decide a window. On the people-in-video benchmark, boxes at least
// 5 % of the canvas height (bench/evaluate_detection.sh, then evaluate.py --min-face-px 36
// --min-human-px 36, landscape), against the helper's faces AP 0.910 (recall 0.915, precision
// 0.863) and humans recall 0.749 (0.656 for people 36 to 120 pixels tall): faces at 1.0 AP 0.902
// (0.907, 0.830), at 0.75 recall 0.894 (precision 0.796); humans at 0.9 recall 0.694 (0.573), at
// 0.6 0.508 (0.250). Faces at 1.0 cost the pan video (bench/pan_figures.sh, 9:16 on the grid)
// every face kept in 0.374 of the frames against 0.392.

// How the two networks run: each one's operator threads, and whether they run at the same time
// (faces on the caller's thread, humans on a thread of the detectors' own) or faces first, then
// humans. The threads wait, not spin, between operators: each network has its own pool, so a
// spinning thread of one takes a core from the other network and from the decoding ahead
// (bench/pipeline_bench.cpp, 60 s 1080p clip at fps 4, two threads each one after the other:
// 6.2 s waiting, 11.3 s spinning).
struct DetectorThreads {
    onnx::Threads faces;
    onnx::Threads humans;
    bool sideBySide = false;
};

// The threads the helper runs with: the cores this process may use, shared by shareThreads
// (platform/onnx/thread_shares.h).
DetectorThreads helperDetectorThreads();

// Faces (YuNet) and whole human bodies (YOLOX, person class) with ONNX Runtime, on the models
// built into the binary and helperDetectorThreads(). Models load at the first detection; a load
// failure is that detection's error, and the next detection tries again.
std::unique_ptr<Detectors> makeOnnxDetectors();

// The same on the given model bytes (which must outlive the detectors), settings and threads.
// The face model is a YuNet ONNX graph, the human model a YOLOX ONNX graph of the 80 COCO classes
// without its input slicing (PlaneOrder::parityBgr, platform/onnx/input_planes.h), both with
// inputs of any height and width. Side by side or not, the detections are the same, and a
// failure of the face network is the one reported when both fail.
std::unique_ptr<Detectors> makeOnnxDetectors(
    std::span<const std::byte> faceModel, std::span<const std::byte> humanModel,
    const NetSettings& faces = faceSettings, const NetSettings& humans = humanSettings,
    const DetectorThreads& threads = helperDetectorThreads(),
    const FaceChecks& checks = faceChecks);

}  // namespace autoframe
