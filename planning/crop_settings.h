#pragma once

#include "core/pixel_rect.h"

namespace autoframe {

// Every setting of the crop planner. Sizes are fractions of the window's side along the axis in
// question (so a setting means the same on screen for every source and target shape); times are
// seconds. The defaults were chosen on the moving-people benchmark of ../shared/bench (its pan
// video, 1920 x 1080, analysed at 5 samples a second, planned by bench/plan_path, scored by
// evaluate_path.py); the figures quoted were measured with the other settings as they stood then.
struct CropSettings {
    // --- Shots ---------------------------------------------------------------------------------
    // A sample opens a new shot when its scene score stands out: at least `cutMinScore`, and at
    // least `cutSpikeRatio` times the calmer of its two neighbours' scores (each counted as at
    // least `cutNoiseFloor`). A fixed threshold alone cannot work: a picture gliding a screen
    // width in two seconds scores up to 0.30 between samples 0.2 s apart, a hard cut as little as
    // 0.16. Motion raises the scores of the samples around it smoothly, a cut raises one sample:
    // measured, cuts stand 16 or more times above their calmer neighbour, motion 3.1 at most;
    // 7 sits about halfway (by factor) between. 0.08 is half the weakest cut measured.
    double cutMinScore = 0.08;
    double cutSpikeRatio = 7.0;
    double cutNoiseFloor = 0.01;

    // --- Subjects ------------------------------------------------------------------------------
    // Boxes below these confidences are not followed. The helper already drops faces below 0.52
    // and bodies below 0.46 (its precision near 0.87); the planner asks a little more, because a
    // followed false box moves the picture where a missed true one only leaves it still.
    double minFaceConfidence = 0.6;
    double minHumanConfidence = 0.5;
    // A face's weight (its area times its confidence) is multiplied by this before it is
    // compared with a body's: a face box covers about a tenth of its person's body box, so a face
    // ranks with a body about as large as its person's, and a much larger body (someone nearer,
    // whose face was not found) outranks a small face. (Lending a face the area of the body
    // holding it was tried: kept fell from 0.91 to 0.81 at 9:16, larger bodies with smaller
    // faces taking the window from the largest face.)
    double faceWeight = 10.0;
    // Room kept around a face (of the face's width, each side, and of its height above and
    // below), so a face is not framed touching the edge and the detector's loose fit is covered.
    double facePadding = 0.3;
    // Room kept around a whole body (of its width and height, each side).
    double humanPadding = 0.05;
    // The main subject of the previous sample stays the main one while its weight (area times
    // confidence) is at least this share of the heaviest: two people of about the same size do
    // not make the window swing between them sample by sample.
    double keepMainShare = 0.6;
    // A heavier subject takes over from the main one only after outweighing it (by more than
    // keepMainShare allows) for this long: the window does not swing between close candidates.
    // Measured on the pan videos (9:16 and 1:1, on and off the sampling grid), reversals a minute
    // went from 3.1 / 1.9 / 3.2 / 5.0 (0 s) to 0.6 / 0.6 / 0.6 / 2.5 at 0.6 s; 0.4 s and 1.0 s
    // kept fewer frames or reversed more. (Holding a missed main subject where it was for as long
    // was tried too: kept rose by up to 0.03 but the window reversed more and with --fill blur
    // showed fewer groups whole, a held box standing where the person no longer was.)
    double switchSeconds = 0.6;
    // Other subjects join the main one's region while the region fills at most this share of the
    // window's sides, leaving the window room to follow the main one (a view widened for a group
    // holds all of it). 0.9 against 1.0: kept at 1:1 0.946 / 0.948 against 0.939 / 0.933, off the
    // grid 1.3 reversals a minute against 2.5, every face shown as often; 0.8 showed whole groups
    // in 0.30 of frames against 0.39 at 9:16.
    double regionShare = 0.9;

    // --- Path ----------------------------------------------------------------------------------
    // Dead zone: the target moves only when the subjects' centre leaves a band this wide (of the
    // window's side, each way) around it, and then only to the band's edge. Detector jitter on a
    // still face is a few pixels; this is 18 px on a 608 px window. (Still shots are still
    // whatever the zone: they get one window. Measured 0.03 / 0.05 / 0.08 at 9:16: kept 0.92 /
    // 0.91 / 0.89, the same 3.1 reversals a minute.)
    double deadZone = 0.03;
    // A following window's path is smoothed by least squares with penalties on the path's steps
    // and bends (one banded solve per shot): the time over which the path is stiff against bending
    // (its weight on second differences is (bendSeconds / sample step)^4) and against moving at all
    // (weight on first differences (stepSeconds / sample step)^2). Measured 0.2 / 0.4 / 0.8 s:
    // reversals a minute (9:16 + 1:1) 5.6 / 5.0 / 4.4, kept at 9:16 0.945 / 0.922 / 0.923. A
    // polynomial in time per shot (degree 2 / 3 / 4) kept 0.80 / 0.85 / 0.87 at 9:16: one curve
    // cannot follow a subject going out and back within a shot without swinging elsewhere.
    double bendSeconds = 0.4;
    double stepSeconds = 0.0;
    // Where the smoothed path would leave a subject out of the window at a sample, that sample's
    // weight is multiplied by `constraintBoost` and the shot solved again, up to this many times.
    int constraintPasses = 8;
    double constraintBoost = 8.0;
    // The fastest the window moves, in window sides per second (24 px a frame for 608 px at 30
    // frames a second). The benchmark's fastest glide moves 1.5 window widths a second at its
    // peak, briefly: the window's slack around the subject absorbs it. 1.2 kept as many frames as
    // 1.6 (0.921 against 0.922 at 9:16) with fewer reversals (2.5 against 3.1 a minute).
    double maxSpeed = 1.2;
    // After the speed limit, each frame's window is the mean of the windows over this time
    // around it: the window then changes speed by at most 2 * maxSpeed / easeSeconds (window
    // sides per second, per second) where the speed limit alone let it start and stop at once.
    // 0 / 0.3 / 0.5 / 0.8 s measured at 9:16: the hardest change of speed 49 / 12 / 5.9 / 5.9
    // window widths per second per second, reversals 5.6 / 5.6 / 3.1 / 3.8 a minute, kept 0.91
    // at 0.5 s and 0.90 at 0.8 s.
    double easeSeconds = 0.5;

    // --- Groups that do not fit ----------------------------------------------------------------
    // With Fill::blur, a shot whose group (every subject weighing at least `groupShare` of the
    // heaviest in its sample) does not fit the window at some sample gets a wider view, one size
    // for the whole shot: the window grown (its shape kept, up to the source's sides) until the
    // padded group fits at every sample. The view is scaled into the output and the rest filled.
    // With Fill::none the crop is as it always was. A share of 0.01 takes in a face a tenth as
    // wide as the main one: on the pan videos (9:16, shots with two or more faces) every face was
    // shown in 0.91 / 0.94 of frames (on / off the sampling grid) at 0.01, 0.81 / 0.94 at 0.025,
    // 0.76 / 0.88 at 0.15 (the smaller faces of a family or a band left out).
    Fill fill = Fill::none;
    double groupShare = 0.01;

    // --- Two people apart (Fill::split) --------------------------------------------------------
    // The sides of a split are the subjects weighing at least `splitShare` of the heaviest in their
    // sample (a twentieth of its area: a face about a fifth as wide), parted at the widest gap
    // between their centres along the window's narrow way; they are apart where no window holds
    // both (unpadded). Smaller subjects (a face in the crowd behind) neither start a split nor
    // stop it. On the pairs video the second person's face weighs as little as 0.09 of the
    // first's: at 0.25 three of its six two-shots were never split (both shown in 0.50 of frames
    // at 9:16, against 0.83 at 0.05).
    double splitShare = 0.05;
    // A layout (one window, or a panel a side) once taken lasts at least this long inside a shot:
    // two people leaning together for a moment, or a detection missed for a sample or two, do not
    // make the output jump between one picture and two. At a cut the layout changes at once. Two
    // seconds is ten samples at the default rate, longer than any such moment on the pairs video.
    // A shot where no layout lasts this long keeps the one it is in longer: a crowd found apart
    // at 4 scattered samples of 20 (1:1, the pan video) is not split for them.
    double layoutHoldSeconds = 2.0;
};

}  // namespace autoframe
