/*
 * Turns per-sample goals for one axis of the window into a steady path and reshapes such paths
 * over time. holdTargets applies the dead zone to give a held target at each sample.
 * smoothPositions fits a path to those targets by least squares with penalties on steps and bends,
 * raising the weight of samples the fit leaves outside their range. interpolateMonotone carries
 * sample values to other times without overshoot, limitSpeed caps each step between times, and
 * easeMoves averages over a window of neighbours to soften starts and stops.
 */
#include "planning/path_smoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace autoframe {
namespace {

// The weight of an unseen sample is a thousandth of a seen one's. This lets the penalties, not its
// target, mostly decide that sample, while keeping every diagonal entry positive.
constexpr double unseenWeight = 1e-3;

// Solves A x = b for a symmetric positive definite A with two diagonals either side of the main
// one; band[i][d] holds A(i, i + d). Banded Cholesky: time and memory in proportion to the size.
std::vector<double> solveBanded(const std::vector<std::array<double, 3>>& band,
                                std::vector<double> b) {
    const std::size_t n = b.size();
    // Row i of L has nonzeros only in columns i-2 to i, stored by distance from the diagonal.
    std::vector<std::array<double, 3>> lower(n);  // lower[i][d] = L(i, i - d)
    auto a = [&](std::size_t i, std::size_t j) {  // A(i, j) for j <= i, within the band
        return band[j][i - j];
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= i; ++j) {
            double sum = a(i, j);
            for (std::size_t k = i >= 2 ? i - 2 : 0; k < j; ++k) {
                // Only entries of row j within its band (j - k of 2 or less) enter the sum.
                if (j - k <= 2) sum -= lower[i][i - k] * lower[j][j - k];
            }
            if (i == j) {
                // A pivot at or below zero is raised to 1e-300 before the root, so it gives a huge
                // value rather than a NaN.
                lower[i][0] = std::sqrt(std::max(sum, 1e-300));
            } else {
                lower[i][i - j] = sum / lower[j][0];
            }
        }
    }
    // Forward solve L y = b, in place in b.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t d = 1; d <= 2 && d <= i; ++d) b[i] -= lower[i][d] * b[i - d];
        b[i] /= lower[i][0];
    }
    // Back solve L^T x = y, where L^T(i, i + d) is lower[i + d][d].
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t d = 1; d <= 2 && i + d < n; ++d) b[i] -= lower[i + d][d] * b[i + d];
        b[i] /= lower[i][0];
    }
    return b;
}

std::vector<double> penalised(const std::vector<double>& targets,
                              const std::vector<double>& weights, double step,
                              const CropSettings& settings) {
    const std::size_t n = targets.size();
    // Example: bendSeconds 0.4 at a 0.2 s step gives a bend weight of 2^4 = 16. The default
    // stepSeconds of 0 gives 0, so no step term is added.
    const double bend = std::pow(settings.bendSeconds / step, 4);
    const double move = std::pow(settings.stepSeconds / step, 2);
    std::vector<std::array<double, 3>> band(n, {0.0, 0.0, 0.0});
    std::vector<double> b(n);
    // Minimising the sum of weights[i] (x[i] - targets[i])^2 plus the penalties gives normal
    // equations whose matrix starts as the weights' diagonal and whose right side is weights times
    // targets.
    for (std::size_t i = 0; i < n; ++i) {
        band[i][0] = weights[i];
        b[i] = weights[i] * targets[i];
    }
    // Adds penalty * (sum of coefficients[k] * x[r + k])^2 for every r.
    auto addDifferences = [&](std::initializer_list<double> coefficients, double penalty) {
        const std::size_t width = coefficients.size();
        // Fewer samples than the difference spans add no term.
        if (penalty <= 0 || n < width) return;
        const std::vector<double> c(coefficients);
        // Each term adds penalty * c c^T on rows r to r + width - 1. Only the upper band (q >= p)
        // is stored, since the solver reads the lower half by symmetry. A three-term bend keeps
        // the matrix within two diagonals.
        for (std::size_t r = 0; r + width <= n; ++r) {
            for (std::size_t p = 0; p < width; ++p) {
                for (std::size_t q = p; q < width; ++q) band[r + p][q - p] += penalty * c[p] * c[q];
            }
        }
    };
    addDifferences({-1.0, 1.0}, move);
    addDifferences({1.0, -2.0, 1.0}, bend);
    return solveBanded(band, std::move(b));
}

}  // namespace

std::vector<double> holdTargets(const std::vector<AxisGoal>& goals, double deadZone,
                                std::optional<double> start) {
    std::vector<double> held(goals.size(), 0.0);
    if (!start) {
        const auto firstSeen =
            std::find_if(goals.begin(), goals.end(), [](const AxisGoal& g) { return g.seen; });
        // With no start and no seen goal, the path holds at 0.
        start = firstSeen != goals.end() ? firstSeen->target : 0.0;
    }
    // Example with a deadZone of 18: held at 100, a target of 130 moves it to 112, while one of
    // 110 leaves it at 100.
    double position = std::round(*start);
    for (std::size_t i = 0; i < goals.size(); ++i) {
        const AxisGoal& g = goals[i];
        if (g.seen) {
            if (g.target > position + deadZone) position = g.target - deadZone;
            if (g.target < position - deadZone) position = g.target + deadZone;
            // Clamped into the goal's range (which collapses to low where high is below it) and
            // rounded. Unseen samples keep the last position.
            position = std::round(std::clamp(position, g.low, std::max(g.low, g.high)));
        }
        held[i] = position;
    }
    return held;
}

std::vector<double> smoothPositions(const std::vector<AxisGoal>& goals,
                                    const std::vector<double>& targets, double step,
                                    const CropSettings& settings) {
    std::vector<double> weights(goals.size());
    for (std::size_t i = 0; i < goals.size(); ++i) weights[i] = goals[i].seen ? 1.0 : unseenWeight;
    std::vector<double> path;
    // The fit is solved at most constraintPasses + 1 times, and only once when constraintPasses is
    // 0 or less.
    for (int pass = 0;; ++pass) {
        path = penalised(targets, weights, step, settings);
        if (pass >= settings.constraintPasses) break;
        bool outside = false;
        for (std::size_t i = 0; i < goals.size(); ++i) {
            const AxisGoal& g = goals[i];
            // Up to half a unit outside low or high is let pass. Each pass that a sample is still
            // out multiplies its weight again, up to 8^8 (about 16.8 million) with the defaults.
            if (g.seen && (path[i] < g.low - 0.5 || path[i] > g.high + 0.5)) {
                weights[i] *= settings.constraintBoost;
                outside = true;
            }
        }
        if (!outside) break;
    }
    return path;
}

std::vector<double> interpolateMonotone(const std::vector<double>& times,
                                        const std::vector<double>& values,
                                        const std::vector<double>& at) {
    const std::size_t n = times.size();
    std::vector<double> out(at.size(), 0.0);
    // With one sample, every query returns its value through the two clamps below.
    if (n == 0) return out;
    // Slopes at the samples: zero at a peak or a flat piece, else the weighted harmonic mean of
    // the neighbouring secants (Fritsch-Butland), which keeps each piece monotone.
    std::vector<double> secant(n > 1 ? n - 1 : 0), slope(n, 0.0);
    // The secants divide by time differences, so times must strictly rise.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        secant[i] = (values[i + 1] - values[i]) / (times[i + 1] - times[i]);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double a = secant[i - 1], b = secant[i];
        if (a * b <= 0) continue;
        const double ha = times[i] - times[i - 1], hb = times[i + 1] - times[i];
        const double wa = 2 * hb + ha, wb = hb + 2 * ha;
        // Example at even spacing: secants of 1 and 3 give 2 / (1/1 + 1/3) = 1.5. The two end
        // slopes stay 0.
        slope[i] = (wa + wb) / (wa / a + wb / b);
    }
    for (std::size_t q = 0; q < at.size(); ++q) {
        const double t = at[q];
        if (t <= times.front()) {
            out[q] = values.front();
            continue;
        }
        if (t >= times.back()) {
            out[q] = values.back();
            continue;
        }
        // upper_bound finds the first time after t. Since t lies strictly inside, i falls in 0 to
        // n - 2 with times[i] <= t < times[i + 1].
        const std::size_t i =
            std::size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
        const double h = times[i + 1] - times[i];
        const double s = (t - times[i]) / h;
        // Cubic Hermite basis in s from 0 to 1, with slopes scaled by the interval h.
        const double h00 = (1 + 2 * s) * (1 - s) * (1 - s), h10 = s * (1 - s) * (1 - s);
        const double h01 = s * s * (3 - 2 * s), h11 = s * s * (s - 1);
        out[q] =
            h00 * values[i] + h10 * h * slope[i] + h01 * values[i + 1] + h11 * h * slope[i + 1];
    }
    return out;
}

void limitSpeed(std::vector<double>& positions, const std::vector<double>& times, double maxSpeed) {
    const std::size_t n = positions.size();
    if (n < 2) return;
    // Each pass caps the step from its previous value, one running forward and one backward.
    // Example: positions 0, 0, 10 one second apart at speed 2 give forward 0, 0, 2 and backward 6,
    // 8, 10.
    std::vector<double> forward(positions), backward(positions);
    for (std::size_t i = 1; i < n; ++i) {
        const double most = maxSpeed * (times[i] - times[i - 1]);
        forward[i] = forward[i - 1] + std::clamp(positions[i] - forward[i - 1], -most, most);
    }
    for (std::size_t i = n - 1; i-- > 0;) {
        const double most = maxSpeed * (times[i + 1] - times[i]);
        backward[i] = backward[i + 1] + std::clamp(positions[i] - backward[i + 1], -most, most);
    }
    // The mean of the two passes, 3, 4, 6 in the example, still steps no more than the limit, and
    // neither direction's lag wins.
    for (std::size_t i = 0; i < n; ++i) positions[i] = (forward[i] + backward[i]) / 2;
}

void easeMoves(std::vector<double>& positions, int span) {
    const std::ptrdiff_t n = std::ptrdiff_t(positions.size());
    // Integer halving: a span of 1 or less does nothing, and a span of 4 or 5 averages 5 samples.
    const std::ptrdiff_t half = std::max(span, 1) / 2;
    if (n < 2 || half == 0) return;
    // The copy makes each mean read the unsmoothed positions, not ones already averaged.
    const std::vector<double> in(positions);
    auto at = [&](std::ptrdiff_t i) {
        // Past either end the end value is repeated, so the ends are not pulled toward zero.
        return in[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, n - 1))];
    };
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        double sum = 0;
        for (std::ptrdiff_t k = -half; k <= half; ++k) sum += at(i + k);
        positions[std::size_t(i)] = sum / double(2 * half + 1);
    }
}

}  // namespace autoframe
