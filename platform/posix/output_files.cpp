#include "platform/posix/output_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/text.h"

namespace autoframe {
namespace {

namespace fs = std::filesystem;

// --- Staged names known to the signal handlers --------------------------------------------------
//
// A signal may arrive on any thread at any time: a slot's name is written before the slot is
// marked live and is never changed while live, so a handler reads either no name or a whole one.

struct Slot {
    std::atomic<bool> live{false};
    char path[PATH_MAX + 1]{};
};
// A run stages each output and, while publishing, keeps each file it replaces under a name of its
// own: two slots an output. Enough for every shape of a reframe with its crop path.
Slot slots[64];
std::atomic<bool> publishing{false};
std::atomic<int> deferredSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

int registerStaged(const std::string& path) {
    if (path.size() > PATH_MAX) return -1;
    for (int i = 0; i < int(std::size(slots)); ++i) {
        if (slots[i].live.load()) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].live.store(true);
        return i;
    }
    return -1;
}

void unregisterStaged(int slot) {
    if (slot >= 0) slots[slot].live.store(false);
}

void removeStagedAndEnd(int signal) {
    if (publishing.load()) {
        // The targets are being replaced: publish() ends the process once they all are.
        deferredSignal.store(signal);
        return;
    }
    for (Slot& slot : slots) {
        if (slot.live.load()) ::unlink(slot.path);
    }
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    ::sigaction(signal, &original, nullptr);
    ::raise(signal);  // delivered as the handler returns: the process ends by this signal
}

// --- Names and identities -----------------------------------------------------------------------

std::string systemText(int code) { return std::strerror(code); }

std::unexpected<std::string> cannotWrite(const std::string& path, const std::string& reason) {
    return std::unexpected("cannot write " + quoted(path) + ": " + reason);
}

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX + 1];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

// What a file is, where it is not a regular file: "a folder", "a character device"…
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// A file as the run names it and as the system knows it.
struct Identity {
    std::string resolved;  // absolute, links and dots resolved as far as the file exists
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

bool same(const Identity& a, const Identity& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    return a.resolved == b.resolved;
}

Identity identityOfRead(const std::string& path) {
    Identity identity;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
        if (auto resolved = realPath(path)) {
            identity.resolved = *resolved;
            return identity;
        }
    }
    std::error_code ignored;
    identity.resolved = fs::absolute(path, ignored).lexically_normal().string();
    return identity;
}

// An output checked against the rule: where it is written, and its present file if any.
struct Target {
    Identity identity;
    std::optional<struct stat> present;
};

std::expected<Target, std::string> resolveOutput(const std::string& path) {
    if (path.empty()) return cannotWrite(path, "no file name given");
    Target target;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) {
        // The file itself, or the one its symbolic link names (as cp writes through a link).
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                return cannotWrite(path, "it is a symbolic link to a file that does not exist");
            }
            return cannotWrite(path, systemText(errno));
        }
        if (!S_ISREG(status.st_mode)) {
            return cannotWrite(path, "it is not a regular file (" + kindOf(status.st_mode) + ")");
        }
        auto resolved = realPath(path);
        if (!resolved) return cannotWrite(path, systemText(errno));
        target.identity = {*resolved, true, status.st_dev, status.st_ino};
        target.present = status;
        return target;
    }
    if (errno != ENOENT) return cannotWrite(path, systemText(errno));
    const fs::path name(path);
    if (!name.has_filename()) return cannotWrite(path, "it names a folder, not a file");
    const std::string folder = name.has_parent_path() ? name.parent_path().string() : ".";
    auto resolvedFolder = realPath(folder);
    if (!resolvedFolder) {
        if (errno == ENOENT) {
            return cannotWrite(path, "the folder " + quoted(folder) + " does not exist");
        }
        return cannotWrite(path, systemText(errno));
    }
    target.identity.resolved = (fs::path(*resolvedFolder) / name.filename()).string();
    return target;
}

// A new file beside `target` whose name no file has: "<target>.autoframe-partial", or with a
// number before the suffix while that name is taken (a killed run's, or another run's).
struct Created {
    std::string path;
    int descriptor = -1;
    int slot = -1;
};

std::expected<Created, std::string> createBeside(const std::string& target,
                                                 const std::string& shown,
                                                 std::string_view suffix) {
    // No signal handler may see the file before its name is registered.
    sigset_t handled, previous;
    sigemptyset(&handled);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&handled, s);
    ::pthread_sigmask(SIG_BLOCK, &handled, &previous);
    std::expected<Created, std::string> result = cannotWrite(shown, systemText(EEXIST));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = attempt == 0 ? target + std::string(suffix)
                                              : target + "." + std::to_string(::getpid()) + "-" +
                                                    std::to_string(attempt) + std::string(suffix);
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            const int slot = registerStaged(path);
            if (slot < 0) {
                ::close(descriptor);
                ::unlink(path.c_str());
                result = cannotWrite(shown, "too many files written at once");
            } else {
                result = Created{path, descriptor, slot};
            }
            break;
        }
        if (errno != EEXIST) {
            result = cannotWrite(shown, systemText(errno));
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

void removeCreated(Created& created) {
    if (created.descriptor >= 0) ::close(created.descriptor);
    created.descriptor = -1;
    if (created.slot >= 0) {
        ::unlink(created.path.c_str());
        unregisterStaged(created.slot);
        created.slot = -1;
    }
}

}  // namespace

struct PosixStagedOutputs::Entry {
    std::string shown;   // as the user named it
    std::string target;  // where it is published
    bool replaces = false;
    Created staged;
};

PosixStagedOutputs::PosixStagedOutputs(std::vector<Entry> entries) : entries_(std::move(entries)) {}

PosixStagedOutputs::PosixStagedOutputs(PosixStagedOutputs&& other) noexcept
    : entries_(std::move(other.entries_)), published_(other.published_) {
    other.entries_.clear();
}

PosixStagedOutputs::~PosixStagedOutputs() { removeAll(); }

void PosixStagedOutputs::removeAll() {
    for (Entry& entry : entries_) removeCreated(entry.staged);
}

std::expected<PosixStagedOutputs, std::string> PosixStagedOutputs::prepare(
    const std::vector<RunFile>& reads, const std::vector<RunFile>& writes) {
    std::vector<Identity> read;
    for (const RunFile& file : reads) read.push_back(identityOfRead(file.path));

    std::vector<Target> targets;
    for (const RunFile& file : writes) {
        auto target = resolveOutput(file.path);
        if (!target) return std::unexpected(std::move(target.error()));
        const auto clash = [&](const RunFile& other) {
            return std::unexpected(file.role + " " + quoted(file.path) + " is the same file as " +
                                   other.role + " " + quoted(other.path));
        };
        for (std::size_t i = 0; i < reads.size(); ++i) {
            if (same(target->identity, read[i])) return clash(reads[i]);
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (same(target->identity, targets[i].identity)) return clash(writes[i]);
        }
        targets.push_back(std::move(*target));
    }

    std::vector<Entry> entries;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        auto created = createBeside(targets[i].identity.resolved, writes[i].path, stagedSuffix);
        if (!created) {
            PosixStagedOutputs made(std::move(entries));  // removes the ones staged so far
            return std::unexpected(std::move(created.error()));
        }
        Entry entry{writes[i].path, targets[i].identity.resolved, bool(targets[i].present),
                    *created};
        if (const auto& present = targets[i].present) {
            // The file replaced keeps its owner where the system lets us, and its permissions.
            if (::fchown(created->descriptor, present->st_uid, present->st_gid) != 0) {
                // Not ours to give away: the new file is the user's own, as any new file.
            }
            ::fchmod(created->descriptor, present->st_mode & 0777);
        }
        entries.push_back(std::move(entry));
    }
    return PosixStagedOutputs(std::move(entries));
}

int PosixStagedOutputs::descriptor(std::size_t i) const { return entries_.at(i).staged.descriptor; }

const std::string& PosixStagedOutputs::stagedPath(std::size_t i) const {
    return entries_.at(i).staged.path;
}

const std::string& PosixStagedOutputs::target(std::size_t i) const { return entries_.at(i).target; }

std::expected<void, std::string> PosixStagedOutputs::write(std::size_t i, std::string_view bytes) {
    const Entry& entry = entries_.at(i);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(entry.staged.descriptor, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return cannotWrite(entry.shown, systemText(n < 0 ? errno : EIO));
        done += std::size_t(n);
    }
    return {};
}

std::expected<void, std::string> PosixStagedOutputs::publish() {
    if (published_) return {};
    // On disk first: a crash just after the rename must not leave an empty file in place of the
    // one replaced. A failed close can be the first report of a failed write.
    for (Entry& entry : entries_) {
        const int descriptor = entry.staged.descriptor;
        entry.staged.descriptor = -1;
        const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
        const int syncError = errno;
        if (::close(descriptor) != 0 || !synced) {
            const int error = synced ? errno : syncError;
            removeAll();
            return cannotWrite(entry.shown, systemText(error));
        }
    }

    // A signal now waits until every target is replaced or every one is back as it was.
    publishing.store(true);
    struct Moved {
        Entry* entry;
        Created previous;  // the replaced file under a name of its own; path empty when none
    };
    std::vector<Moved> moved;
    const auto undo = [&] {
        for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
            if (m->previous.slot >= 0) {
                ::rename(m->previous.path.c_str(), m->entry->target.c_str());
                unregisterStaged(m->previous.slot);
            } else {
                ::unlink(m->entry->target.c_str());
            }
        }
    };
    std::expected<void, std::string> outcome;
    for (std::size_t i = 0; i < entries_.size() && outcome; ++i) {
        Entry& entry = entries_[i];
        Moved step{&entry, {}};
        // Every target but the last keeps its earlier file under another name until the rest
        // are in place; the last is one atomic rename.
        if (entry.replaces && i + 1 < entries_.size()) {
            auto kept = createBeside(entry.target, entry.shown, ".autoframe-previous");
            if (!kept) {
                outcome = std::unexpected(kept.error());
                break;
            }
            ::close(kept->descriptor);
            kept->descriptor = -1;
            if (::rename(entry.target.c_str(), kept->path.c_str()) != 0) {
                outcome = cannotWrite(entry.shown, systemText(errno));
                removeCreated(*kept);
                break;
            }
            step.previous = *kept;
        }
        if (::rename(entry.staged.path.c_str(), entry.target.c_str()) != 0) {
            outcome = cannotWrite(entry.shown, systemText(errno));
            if (step.previous.slot >= 0) {
                ::rename(step.previous.path.c_str(), entry.target.c_str());
                unregisterStaged(step.previous.slot);
            }
            break;
        }
        unregisterStaged(entry.staged.slot);
        entry.staged.slot = -1;
        moved.push_back(step);
    }
    if (outcome) {
        for (Moved& m : moved) {
            if (m.previous.slot >= 0) removeCreated(m.previous);
        }
        published_ = true;
    } else {
        undo();
        removeAll();
    }
    publishing.store(false);
    if (const int signal = deferredSignal.exchange(0)) removeStagedAndEnd(signal);
    return outcome;
}

std::expected<std::unique_ptr<StagedOutputs>, std::string> PosixOutputFiles::stage(
    const std::vector<RunFile>& reads, const std::vector<RunFile>& writes) {
    auto staged = PosixStagedOutputs::prepare(reads, writes);
    if (!staged) return std::unexpected(std::move(staged.error()));
    return std::make_unique<PosixStagedOutputs>(std::move(*staged));
}

void removeStagedFilesOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;  // as nohup asked: still ignored
        struct sigaction handler {};
        handler.sa_handler = &removeStagedAndEnd;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

}  // namespace autoframe
