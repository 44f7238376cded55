/*
 * Builds one reframe Environment from the real process, services and FFmpeg media, with a steady
 * clock in seconds. It runs the reframe and turns the outcome into the exit status, writing the
 * failure line first on error.
 */
#include <chrono>
#include <csignal>

#include "platform/ffmpeg/render/ffmpeg_reframe_media.h"
#include "platform/posix/output_files.h"
#include "platform/posix/posix_process.h"
#include "platform/real_services.h"
#include "reframe/reframe_run.h"

int main(int argc, char** argv) {
    // With SIGPIPE ignored, a write to a closed pipe returns an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    autoframe::silenceLibraries();
    autoframe::removeStagedFilesOnSignals();
    autoframe::PosixProcess process(argc, argv);
    autoframe::RealServices services;
    autoframe::reframe::FfmpegReframeMedia media;
    const auto clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const autoframe::reframe::Environment environment{process, services, media, clock};
    return autoframe::reframe::finishReframe(autoframe::reframe::runReframe(environment), process);
}
