#pragma once

namespace autoframe {

// How the FFmpeg frame source decodes. The defaults are what the helper runs with; the other
// values exist so that benchmarks can show what each measure is worth.
struct DecodeSettings {
    // 1: decode on the caller's thread; 0: as many threads as FFmpeg finds useful. Frame threads
    // pay off only for decoding every frame: with seeks and skipped frames one thread measured
    // faster (bench/frame_source_bench.sh).
    int decoderThreads = 1;
    bool skipNonReference = true;  // drop frames nothing refers to that lie before the window
    bool seekForward = true;       // jump to a keyframe when that skips decoding
    // Decode without the deblocking loop filter: blockier pictures, cheaper to make. Only for an
    // analysis that tolerates that (the reframe's framing); the helper's pictures keep it.
    bool skipLoopFilter = false;
};

// How the reframe decodes for its framing analysis: as the helper, so that a plan made in process
// is the plan made from the helper's saved run. Without the loop filter the whole reframe of the
// 60 s 1080p clip took 31.4 s against 31.8 s (analysis 21 s against 22 s): too little to give up
// the same pictures for.
inline constexpr DecodeSettings framingDecodeSettings{};

}  // namespace autoframe
