// The rule for the files the programs write: what may be written, staging beside the target and
// publishing all outputs together or none.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "platform/posix/output_files.h"
#include "tests/support.h"

namespace autoframe {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// Each test starts from a fresh folder that holds a video and a samples file. reads() names both
// as files a run reads, so prepare can refuse any output that is the same file as one of them.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing the whole folder first lets the refusal test call SetUp again before each case,
        // so links, FIFOs or files one case made are gone before the next.
        fs::remove_all(dir);
        fs::create_directories(dir + "/sub");
        writeFile(video, "the video's bytes");
        writeFile(samples, "[]");
    }
    void TearDown() override {
        // A folder left unwritable by a case must not stop the clean-up.
        std::error_code ignored;
        // The error_code overload keeps this from throwing when no case made the locked folder.
        fs::permissions(dir + "/locked", fs::perms::owner_all, ignored);
        fs::remove_all(dir);
    }

    // Maps each name under dir to its contents, so comparing two snapshots shows that nothing was
    // replaced and no staged file was left behind.
    std::map<std::string, std::string> contents() const { return testing::folderContents(dir); }

    // The labels given here are the words that name these files in error messages, as in "the same
    // file as the video '…'".
    std::vector<RunFile> reads() const { return {{video, "the video"}, {samples, "--samples"}}; }

    const std::string dir = testing::privatePath("output-files");
    const std::string video = dir + "/in.mp4";
    const std::string samples = dir + "/run.json";
    const std::string output = dir + "/out.mp4";
    const std::string path = dir + "/out.path.json";
};

TEST_F(OutputFiles, RefusesEveryOutputThatIsNoPlaceToWrite) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        // make may be empty; the loop calls it only when it is set.
        std::function<void()> make;  // what the case adds to the folder
        std::string output, path;
        std::string error;
    };
    const std::string sub = dir + "/sub";
    const Case cases[] = {
        {"the output is the video",
         {},
         video,
         path,
         "the output '" + video + "' is the same file as the video '" + video + "'"},
        {"the output is the video by another name",
         {},
         sub + "/../in.mp4",
         path,
         "the output '" + sub + "/../in.mp4' is the same file as the video '" + video + "'"},
        {"the output is a link to the video", [&] { fs::create_symlink(video, dir + "/link"); },
         dir + "/link", path,
         "the output '" + dir + "/link' is the same file as the video '" + video + "'"},
        {"the output is a hard link of the video",
         [&] { fs::create_hard_link(video, dir + "/hard"); }, dir + "/hard", path,
         "the output '" + dir + "/hard' is the same file as the video '" + video + "'"},
        {"the path is the samples",
         {},
         output,
         samples,
         "--path '" + samples + "' is the same file as --samples '" + samples + "'"},
        {"the path is the video",
         {},
         output,
         video,
         "--path '" + video + "' is the same file as the video '" + video + "'"},
        {"the path is the output",
         {},
         output,
         output,
         "--path '" + output + "' is the same file as the output '" + output + "'"},
        {"the path is the output, not there yet, by another name",
         {},
         output,
         sub + "/../out.mp4",
         "--path '" + sub + "/../out.mp4' is the same file as the output '" + output + "'"},
        {"the path is the output, there already, by a link",
         [&] {
             writeFile(output, "earlier output");
             // The link is relative, so it resolves against dir and names out.mp4, which exists by
             // then.
             fs::create_symlink("out.mp4", dir + "/alias");
         },
         output, dir + "/alias",
         "--path '" + dir + "/alias' is the same file as the output '" + output + "'"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0); }, dir + "/fifo",
         path, "cannot write '" + dir + "/fifo': it is not a regular file (a FIFO)"},
        {"a folder",
         {},
         sub,
         path,
         "cannot write '" + sub + "': it is not a regular file (a folder)"},
        {"a name ending in a slash",
         {},
         dir + "/new/",
         path,
         "cannot write '" + dir + "/new/': it names a folder, not a file"},
        {"a link to a file that does not exist",
         [&] { fs::create_symlink(dir + "/nowhere", dir + "/dangling"); }, dir + "/dangling", path,
         "cannot write '" + dir +
             "/dangling': it is a symbolic link to a file that does not exist"},
        {"a folder that does not exist",
         {},
         dir + "/missing/out.mp4",
         path,
         "cannot write '" + dir + "/missing/out.mp4': the folder '" + dir +
             "/missing' does not exist"},
        {"the path in a folder that does not exist",
         {},
         output,
         dir + "/missing/p.json",
         "cannot write '" + dir + "/missing/p.json': the folder '" + dir +
             "/missing' does not exist"},
        {"no name", {}, "", path, "cannot write '': no file name given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.make) c.make();
        const auto before = contents();
        // Targets are (file, label) pairs; the label starts or ends the message, so the first
        // refusal found decides the whole error.
        const auto staged =
            PosixStagedOutputs::prepare(reads(), {{c.output, "the output"}, {c.path, "--path"}});
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), c.error);
        // A refused prepare must also leave behind none of the staged files for targets it had
        // already checked.
        EXPECT_EQ(contents(), before);  // every file as it was, nothing staged left
    }

    // Device nodes only root can make; as root, folder permissions do not stop a write.
    SCOPED_TRACE(root ? "as root: a character device" : "not root: an unwritable folder");
    SetUp();
    if (root) {
        const std::string node = dir + "/null";
        // Making a character device node this way needs root, which is why the branch is chosen by
        // root.
        ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        const auto staged = PosixStagedOutputs::prepare(reads(), {{node, "the output"}});
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(),
                  "cannot write '" + node + "': it is not a regular file (a character device)");
        struct stat status {};
        // lstat, not stat, so the check is on the node itself: prepare must leave it a character
        // device, neither replaced nor removed.
        ASSERT_EQ(::lstat(node.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    } else {
        fs::create_directories(dir + "/locked");
        // Read and exec without write: the folder can be listed and entered, but no file can be
        // created in it, so the system's "Permission denied" reaches the message.
        fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
        const auto staged =
            PosixStagedOutputs::prepare(reads(), {{dir + "/locked/out.mp4", "the output"}});
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), "cannot write '" + dir + "/locked/out.mp4': Permission denied");
    }
}

TEST_F(OutputFiles, StagesBesideTheTargetsAndPublishesThemTogether) {
    // The earlier output's mode 0640 is checked after publishing: the replacement takes the mode
    // of the file it replaces.
    writeFile(output, "earlier output");
    ::chmod(output.c_str(), 0640);
    // The crop path goes where a link points: the link stays a link.
    writeFile(dir + "/sub/real.json", "earlier path");
    // A relative link; prepare follows it, so the staged file and the published file land in sub,
    // beside real.json.
    fs::create_symlink("sub/real.json", dir + "/linked.json");

    auto staged = PosixStagedOutputs::prepare(
        reads(), {{output, "the output"}, {dir + "/linked.json", "--path"}});
    ASSERT_TRUE(staged) << staged.error();
    // The staged name is the resolved target plus stagedSuffix, in the same folder, so publishing
    // is a rename within one folder.
    EXPECT_EQ(staged->stagedPath(0), output + std::string(stagedSuffix));
    EXPECT_EQ(staged->stagedPath(1), dir + "/sub/real.json" + std::string(stagedSuffix));
    // write takes the index of the target in the order given to prepare.
    ASSERT_TRUE(staged->write(0, "new output"));
    ASSERT_TRUE(staged->write(1, "new path"));
    // Nothing replaced before publishing.
    EXPECT_EQ(readFile(output), "earlier output");
    EXPECT_EQ(readFile(dir + "/sub/real.json"), "earlier path");

    ASSERT_TRUE(staged->publish());
    EXPECT_EQ(readFile(output), "new output");
    EXPECT_EQ(readFile(dir + "/sub/real.json"), "new path");
    EXPECT_TRUE(fs::is_symlink(dir + "/linked.json"));
    EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::map<std::string, std::string> expected{
        {"in.mp4", "the video's bytes"},     {"run.json", "[]"},  {"out.mp4", "new output"},
        {"linked.json", "-> sub/real.json"}, {"sub", "a folder"}, {"sub/real.json", "new path"}};
    // folderContents shows a link as "-> target" and a folder as "a folder"; no name ends in the
    // staged suffix, so publish left nothing staged.
    EXPECT_EQ(contents(), expected);
}

TEST_F(OutputFiles, AFailedRunReplacesNothingAndLeavesNoStagedFile) {
    writeFile(output, "earlier output");
    writeFile(path, "earlier path");
    const auto before = contents();
    {
        // Given up before publishing (an error in the run, an exception).
        auto staged =
            PosixStagedOutputs::prepare(reads(), {{output, "the output"}, {path, "--path"}});
        ASSERT_TRUE(staged) << staged.error();
        // Leaving the block without publish destroys staged, and the check below shows this
        // removes its staged files and touches no target.
        ASSERT_TRUE(staged->write(0, "half an output"));
    }
    EXPECT_EQ(contents(), before);

    // The second target cannot take its file (here its staged file is gone): the first, already
    // renamed into place, is put back.
    auto staged = PosixStagedOutputs::prepare(reads(), {{output, "the output"}, {path, "--path"}});
    ASSERT_TRUE(staged) << staged.error();
    ASSERT_TRUE(staged->write(0, "new output"));
    // With the second staged file gone, its rename fails after the first target has already been
    // replaced.
    ASSERT_EQ(::unlink(staged->stagedPath(1).c_str()), 0);
    const auto published = staged->publish();
    ASSERT_FALSE(published);
    // The message names the target, not the staged file that was missing.
    EXPECT_EQ(published.error(), "cannot write '" + path + "': No such file or directory");
    EXPECT_EQ(contents(), before);

    // A staged name taken already (a killed run's file) is left alone; another is used.
    writeFile(output + std::string(stagedSuffix), "a killed run's");
    auto again = PosixStagedOutputs::prepare(reads(), {{output, "the output"}});
    ASSERT_TRUE(again) << again.error();
    // prepare picks another name that still ends in stagedSuffix, rather than overwriting or
    // reusing the existing file.
    EXPECT_NE(again->stagedPath(0), output + std::string(stagedSuffix));
    EXPECT_TRUE(again->stagedPath(0).ends_with(stagedSuffix));
    ASSERT_TRUE(again->publish());
    // Nothing was written, yet publish succeeds and the output becomes empty, so a staged file
    // starts out empty.
    EXPECT_EQ(readFile(output), "");
    // The killed run's file is still there, unchanged.
    EXPECT_EQ(readFile(output + std::string(stagedSuffix)), "a killed run's");
}

}  // namespace
}  // namespace autoframe
