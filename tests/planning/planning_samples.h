#pragma once

// Samples and frame times for the planner's tests: faces on a 1920 x 1080 picture, sampled 5 a
// second, with scene scores that mark the cuts.

#include <cmath>
#include <functional>
#include <vector>

#include "results/records.h"

namespace autoframe::planning_samples {

// A face of `width` x `width` pixels whose left edge is at `left` (pixels of a 1920 x 1080
// picture), vertically centred.
inline Observation face(double left, double width, double confidence = 0.9) {
    return {left / 1920, (540 - width / 2) / 1080, width / 1920, width / 1080, confidence};
}

// Samples 5 a second over [0, seconds), with the faces `at` gives for each time and a scene
// score of 0.3 at the times in `cuts` (0.01 elsewhere, 0 for the first).
inline std::vector<Sample> samples(double seconds,
                                   const std::function<std::vector<Observation>(double)>& at,
                                   const std::vector<double>& cuts = {}) {
    std::vector<Sample> out;
    for (int i = 0; i / 5.0 < seconds - 1e-9; ++i) {
        const double t = i / 5.0;
        double score = i == 0 ? 0.0 : 0.01;
        for (double c : cuts) {
            if (std::abs(c - t) < 1e-9) score = 0.3;
        }
        out.emplace_back(t, score, at(t), std::vector<Observation>{});
    }
    return out;
}

// The frame times of `seconds` of video at `rate` frames a second.
inline std::vector<double> frames(double seconds, double rate = 30) {
    std::vector<double> out;
    for (int k = 0; k / rate < seconds - 1e-9; ++k) out.push_back(k / rate);
    return out;
}

}  // namespace autoframe::planning_samples
