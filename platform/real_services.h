#pragma once

#include "core/services.h"
#include "platform/posix/output_files.h"

namespace autoframe {

// FFmpeg frame source, ONNX Runtime detectors, OpenCV gray rendering and the files written as
// POSIX stages them.
class RealServices final : public Services {
public:
    std::unique_ptr<FrameSource> openFrameSource(const std::string& path) override;
    std::unique_ptr<Detectors> makeDetectors() override;
    std::unique_ptr<GrayRenderer> makeGrayRenderer() override;
    OutputFiles& outputFiles() override { return outputFiles_; }

private:
    PosixOutputFiles outputFiles_;
};

// FFmpeg and OpenCV log to stderr by default; stderr belongs to the failure line.
void silenceLibraries();

}  // namespace autoframe
