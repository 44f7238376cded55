// Renders a crop path (as encodePlan writes it: windows, placements and fill) into a video of the
// given size, and prints the frames per second of the render (frame times and render, wall
// clock); bench/fill_bench.sh compares paths with views placed over a fill with plain crops.
//
//   render_path <video> <crop path.json> <width>x<height> <output.mp4>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "planning/crop_path_reader.h"
#include "platform/ffmpeg/render/ffmpeg_reframe_media.h"
#include "platform/real_services.h"
#include "reframe/output_container.h"

using namespace autoframe;
using namespace autoframe::reframe;

namespace {

int failed(const std::string& why) {
    std::fprintf(stderr, "render_path: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: render_path <video> <crop path.json> <width>x<height> <output.mp4>\n");
        return 2;
    }
    silenceLibraries();
    std::ifstream file(argv[2]);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) return failed(std::string("cannot read ") + argv[2]);
    auto plan = decodePlan(text.str());
    if (!plan) return failed(plan.error().description);
    Size size;
    if (std::sscanf(argv[3], "%dx%d", &size.width, &size.height) != 2) {
        return failed(std::string("not a size: ") + argv[3]);
    }
    const auto container = outputContainerFor(argv[4]);
    if (!container) return failed(container.error().description);

    const auto started = std::chrono::steady_clock::now();
    FfmpegReframeMedia media;
    RenderJob job;
    job.input = argv[1];
    RenderOutput& output = job.outputs.emplace_back();
    output.output = argv[4];
    output.container = *container;
    output.outputSize = size;
    output.frames = plan->frames;
    output.fill = plan->fill;
    output.descriptor = ::open(argv[4], O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output.descriptor < 0) {
        return failed(std::string("cannot write ") + argv[4] + ": " + std::strerror(errno));
    }
    const auto rendered = media.render(job);
    ::close(output.descriptor);
    if (!rendered) return failed(rendered.error().description);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%zu frames %.3f s %.1f frames/s\n", output.frames.size(), seconds,
                double(output.frames.size()) / seconds);
    return 0;
}
