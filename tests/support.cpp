/*
 * Test support: it runs programs as child processes with their output captured, a time limit and
 * an optional action fired by a cue; it reads, writes and snapshots files and folders; it builds
 * ffmpeg fixtures cached under a hash of their recipe; and it supplies fakes for frames,
 * detections, rendering, services and staged outputs. runHelper and runProgram narrow to
 * runProgramWithCue, which spawns the child and lets drain poll both pipes until they end or the
 * deadline passes, checking for the cue as standard error grows. The fakes answer from their
 * queues front first, with a fixed default once a queue is empty.
 */
#include "tests/support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

// The test process's own environment; runProgramWithCue copies it into the child's, without the
// names the caller overrides.
extern char** environ;

namespace autoframe::testing {
namespace {

// Reads both pipes to their end; false if the deadline passed first. `onError` sees standard
// error as it grows.
bool drain(int outFd, int errFd, std::string& out, std::string& err,
           std::chrono::steady_clock::time_point deadline,
           const std::function<void(const std::string&)>& onError) {
    // A descriptor set to -1 is skipped by poll and marks that stream as finished.
    std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    // Streams not yet at end of file; the loop ends when both have reached it.
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        // The poll timeout shrinks each round: with a 300 s limit and 299.5 s gone, it is 500 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // On timeout the read ends still open are closed here, so the caller does not close them
        // again.
        if (left.count() <= 0) {
            for (auto& fd : fds) {
                if (fd.fd >= 0) ::close(fd.fd);
            }
            return false;
        }
        // A poll that times out or fails returns 0 or -1; the loop goes round and the deadline
        // check above decides.
        if (::poll(fds.data(), fds.size(), int(left.count())) <= 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // POLLHUP and POLLERR count as readable, so a closed writer is read once more, gets 0
            // and ends that stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
                // Index 1 is standard error; the callback sees everything gathered so far, so a
                // cue split across two reads still matches.
                if (i == 1 && onError) onError(err);
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

HelperRun runHelper(const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment, int limitSeconds) {
    return runProgram(AUTOFRAME_HELPER, arguments, environment, limitSeconds);
}

HelperRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, int limitSeconds) {
    // With no action, the watcher in runProgramWithCue never fires.
    return runProgramWithCue(program, arguments, "", {}, environment, limitSeconds);
}

HelperRun runProgramWithCue(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& cue, const std::function<void(int pid)>& action,
                            const std::map<std::string, std::string>& environment,
                            int limitSeconds) {
    // The program path is both argv[0] and the file posix_spawn runs; it is taken as a path, not
    // looked up in PATH.
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into argvText, which must outlive the spawn below.
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    // A variable's name is its text before the first '='. With environment {"LANG":"C"}, an
    // inherited "LANG=en" is dropped and "LANG=C" is appended below.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!environment.contains(entry.substr(0, entry.find('=')))) envText.push_back(entry);
    }
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // If a pipe cannot be made, the result is a default HelperRun: status -1, not timed out.
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output and error become the pipes' write ends, and the read ends are
    // closed, so only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // Standard input is /dev/null, so a child that reads input gets end of file instead of waiting
    // on the test runner.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The program starts with the usual answers to the signals a person sends, whatever the
    // test runner ignores (a runner started in the background ignores SIGINT).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t usual;
    sigemptyset(&usual);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&usual, s);
    posix_spawnattr_setsigdefault(&attributes, &usual);
    // The default-signal set is applied only when this flag is set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent closed its own write ends just above. Without that, drain would never see end of
    // file.
    HelperRun run;
    // The limit covers the whole drain, from spawn until both pipes close.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    bool acted = false;
    const auto watch = [&](const std::string& err) {
        // The action fires at most once, only for a started child, as soon as the cue appears
        // anywhere in standard error. An empty cue matches at the first standard error output.
        if (action && !acted && spawned == 0 && err.find(cue) != std::string::npos) {
            acted = true;
            action(int(pid));
        }
    };
    run.timedOut = !drain(outPipe[0], errPipe[0], run.out, run.err, deadline, watch);
    // If the spawn failed there is no child to wait for: status stays -1, and the pipes reached
    // end of file at once.
    if (spawned != 0) return run;
    // A timed-out child is killed so that waitpid below returns; its status becomes 128 + SIGKILL.
    if (run.timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Shell style: the exit code, or 128 + signal number; SIGTERM (15) gives 143.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// std::system returns a wait status, which is 0 only when the shell exited with 0.
bool runShell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, which yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> folderContents(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> found;
    // symlink_status describes a link itself, so links are recorded as links and not as what they
    // point at.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Names are relative, such as "sub/a.txt", so two snapshots of the same folder compare
        // equal.
        const std::string name = entry.path().lexically_relative(folder).string();
        const auto kind = entry.symlink_status().type();
        found[name] = kind == fs::file_type::regular     ? readFile(entry.path())
                      : kind == fs::file_type::directory ? "a folder"
                      : kind == fs::file_type::symlink
                          ? "-> " + fs::read_symlink(entry.path()).string()
                          : "kind " + std::to_string(int(kind));
    }
    return found;
}

std::string fixtureDir() {
    const std::string dir = AUTOFRAME_FIXTURE_DIR;
    // This runs on every call; it does nothing when the folder already exists.
    std::filesystem::create_directories(dir);
    return dir;
}

std::string privatePath(const std::string& name) {
    // The process id keeps concurrent test processes apart. The same process and name always give
    // the same path.
    return fixtureDir() + "/" + std::to_string(::getpid()) + "-" + name;
}

std::string fixtureFileName(const std::string& name, const std::string& recipe) {
    // The hash is fixed by its constants, so the same recipe names the same file on every run.
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same on every machine
    for (const unsigned char c : recipe) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    // Sixteen zero-padded hex digits, the full 64 bits.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::filesystem::path path(name);
    // "written/clip.mp4" becomes "written/clip-<16 hex digits>.mp4", keeping the subfolder.
    return (path.parent_path() / (path.stem().string() + "-" + hex + path.extension().string()))
        .string();
}

std::string makeFixture(const std::string& name, const std::string& arguments,
                        const FixtureFinish& finish) {
    // The finish recipe counts only when there is a step to apply, so a bare recipe string alone
    // changes nothing.
    const std::string recipe =
        "ffmpeg " + arguments + (finish.apply ? "; then " + finish.recipe : "");
    const std::string path = fixtureDir() + "/" + fixtureFileName(name, recipe);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A file already made from the same recipe is reused without running ffmpeg.
    if (std::filesystem::exists(path)) return path;
    const std::string partial =
        privatePath("partial-" + std::filesystem::path(name).filename().string());
    // -y overwrites a partial file left by an earlier process with the same id; the path is
    // single-quoted for the shell.
    const bool made =
        runShell("ffmpeg -nostdin -v error -y " + arguments + " '" + partial + "' </dev/null") &&
        (!finish.apply || finish.apply(partial));
    if (!made) {
        std::filesystem::remove(partial);
        return "";
    }
    // The finished file gets its shared name only now, so other processes see it whole or not at
    // all.
    std::filesystem::rename(partial, path);
    return path;
}

Frame grayFrame(int width, int height, std::uint8_t level) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    // Three bytes per pixel. The size is computed in size_t, so width times height cannot overflow
    // int.
    frame.bgr.assign(std::size_t(width) * std::size_t(height) * 3, level);
    return frame;
}

Expected<TimedFrame> FakeFrameSource::frameAt(double seconds) {
    requests.push_back(seconds);
    // Each request is recorded before it is answered, even when the default frame is the answer.
    if (replies.empty()) return TimedFrame{grayFrame(4, 4, 0), seconds};
    auto reply = std::move(replies.front());
    replies.pop_front();
    return reply;
}

Expected<Detections> FakeDetectors::detect(const Frame&) {
    ++calls;
    if (replies.empty()) return Detections{};
    auto reply = std::move(replies.front());
    replies.pop_front();
    return reply;
}

std::optional<std::vector<std::uint8_t>> FakeGrayRenderer::render(const Frame& frame, int width,
                                                                  int height) const {
    if (frame.bgr.empty()) return std::nullopt;
    // The output is width × height bytes, all equal to the frame's first byte.
    return std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), frame.bgr[0]);
}

std::unique_ptr<FrameSource> FakeServices::openFrameSource(const std::string& path) {
    openedPaths.push_back(path);
    // The fake is moved out, so a second call returns null.
    return std::move(source);
}

std::unique_ptr<Detectors> FakeServices::makeDetectors() { return std::move(detectors); }

namespace {

// Each write target gets an anonymous memory file; the bytes reach the target only at publish().
class MemoryStagedOutputs final : public StagedOutputs {
public:
    explicit MemoryStagedOutputs(const std::vector<RunFile>& writes) {
        for (const RunFile& file : writes) {
            files_.push_back({file.path, ::memfd_create("staged", MFD_CLOEXEC)});
        }
    }
    ~MemoryStagedOutputs() override {
        for (const auto& file : files_) ::close(file.second);
    }
    // at() throws for an index past the staged files.
    int descriptor(std::size_t i) const override { return files_.at(i).second; }
    std::expected<void, std::string> write(std::size_t i, std::string_view bytes) override {
        // A short write counts as a failure.
        if (::write(descriptor(i), bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            return std::unexpected("cannot write '" + files_.at(i).first + "'");
        }
        return {};
    }
    // Each memory file is rewound and read whole, then written to its target through writeFile;
    // the result is always success.
    std::expected<void, std::string> publish() override {
        for (const auto& [target, descriptor] : files_) {
            std::string bytes;
            char buffer[65536];
            ssize_t n = 0;
            ::lseek(descriptor, 0, SEEK_SET);
            while ((n = ::read(descriptor, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
            writeFile(target, bytes);
        }
        return {};
    }

private:
    std::vector<std::pair<std::string, int>> files_;  // target, anonymous file
};

}  // namespace

std::expected<std::unique_ptr<StagedOutputs>, std::string> FakeOutputFiles::stage(
    const std::vector<RunFile>& reads, const std::vector<RunFile>& writes) {
    // The request is recorded before the refusal check, so refused runs are recorded too.
    this->reads = reads;
    this->writes = writes;
    if (refusal) return std::unexpected(*refusal);
    return std::make_unique<MemoryStagedOutputs>(writes);
}

std::unique_ptr<GrayRenderer> FakeServices::makeGrayRenderer() {
    return std::make_unique<FakeGrayRenderer>();
}

}  // namespace autoframe::testing
