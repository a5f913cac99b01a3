// SPDX-License-Identifier: MIT
#include "FileReplacement.h"

#include "Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// "" when equal, otherwise where the first difference is.
std::string firstDifference(const Bytes& actual, const Bytes& expected)
{
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "byte %zu is 0x%02x, expected 0x%02x", i, actual[i], expected[i]);
            return text;
        }
    }
    if (actual.size() != expected.size())
        return std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size());
    return "";
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The sorted names in a folder, hidden ones included: a temporary file left
// behind shows up here.
std::string entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    if (error)
        return "(cannot list: " + error.message() + ")";
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

// The text of the Error a write throws, or "" when it succeeds.
std::string writeError(const std::string& path, const Bytes& bytes)
{
    try {
        sg::writeFileReplacing(path, bytes);
        return "";
    } catch (const sg::Error& error) {
        return error.what();
    }
}

// What the tests write: a few bytes, or enough of them (1.5 MB, no two
// neighbouring kilobytes alike) to outgrow a pipe's buffer, a small disk or
// a file-size limit.
Bytes newBytes()
{
    return textBytes("new picture");
}

Bytes manyBytes()
{
    Bytes bytes(1565446);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 1024);
    return bytes;
}

// ---- Children -------------------------------------------------------------
// Some faults need a process of their own: a file-size limit, a umask, another
// user, a private mount. The child sends back a report through a pipe; the
// test decides what it should have said.

constexpr int kSkipStatus = 77;

struct Skip {
    explicit Skip(std::string why)
        : reason(std::move(why))
    {
    }
    std::string reason;
};

struct ChildResult {
    int status; // exit status, or 128 + signal
    std::string report;
};

ChildResult runInChild(const std::function<std::string()>& body)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return { -1, std::string("pipe: ") + std::strerror(errno) };
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return { -1, std::string("fork: ") + std::strerror(errno) };
    if (pid == 0) {
        ::close(channel[0]);
        int status = 0;
        std::string report;
        try {
            report = body();
        } catch (const Skip& skip) {
            status = kSkipStatus;
            report = skip.reason;
        } catch (const std::exception& error) {
            status = 1;
            report = std::string("unexpected exception: ") + error.what();
        }
        for (std::size_t sent = 0; sent < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + sent, report.size() - sent);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0)
            report.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int wait = 0;
    while (::waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
    }
    const int status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    return { status, report };
}

std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

void writeProcFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw Skip(errnoText("cannot write " + path));
    ::close(fd);
}

// In a child: a mount namespace of its own, as root of a new user namespace
// where the machine allows it, so mounts need no privilege and vanish with
// the child.
void enterPrivateMounts()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        writeProcFile("/proc/self/setgroups", "deny");
        writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        throw Skip(errnoText("this machine allows no private mount namespace (unshare)"));
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw Skip(errnoText("cannot make the mounts private"));
}

void mountTmpfs(const std::string& folder, const std::string& options)
{
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        throw Skip(errnoText("cannot mount a tmpfs"));
}

// In a child running as root: become the unprivileged user 65534, for whom
// permissions hold.
void becomeNobodyIfRoot()
{
    if (::geteuid() != 0)
        return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        throw Skip(errnoText("cannot drop root to uid 65534"));
}

TEST(FileWriteMessages, CannotCreateFileNamesPathAndCause)
{
    EXPECT_EQ(sg::cannotCreateFileMessage("/home/a b/graf.bmp", ENOENT),
        "Cannot create file \"/home/a b/graf.bmp\". No such file or directory");
    EXPECT_EQ(sg::cannotCreateFileMessage("graf", EACCES), "Cannot create file \"graf\". Permission denied");
    EXPECT_EQ(sg::kStreamWriteError, "Stream write error");
}


// ---- Writing --------------------------------------------------------------

class FileWrite : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sinegraph-write-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        m_folder = pattern;
    }

    void TearDown() override
    {
        // Tests lock folders and files; open them again so everything goes.
        std::error_code error;
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
            std::filesystem::perm_options::add, error);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder, error)) {
            if (entry.is_directory(error) && !entry.is_symlink(error))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                    std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(m_folder, error);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& folder() const { return m_folder; }

    void makeFolder(const std::string& name, mode_t mode)
    {
        ASSERT_EQ(::mkdir(path(name).c_str(), 0700), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(path(name).c_str(), mode), 0) << std::strerror(errno);
    }

private:
    std::string m_folder;
};

TEST_F(FileWrite, NewFileGetsTheBytes)
{
    EXPECT_EQ(writeError(path("graf"), newBytes()), "");
    EXPECT_EQ(firstDifference(readFile(path("graf")), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), "graf");
}

TEST_F(FileWrite, ExistingFileIsReplacedWholly)
{
    // The old file is larger, so anything not truncated would show.
    writeFile(path("graf.ico"), manyBytes());
    EXPECT_EQ(writeError(path("graf.ico"), newBytes()), "");
    EXPECT_EQ(firstDifference(readFile(path("graf.ico")), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), "graf.ico");
}

TEST_F(FileWrite, LongestFileNameIsSaved)
{
    const std::string name(255, 'g');
    EXPECT_EQ(writeError(path(name), newBytes()), "");
    EXPECT_EQ(firstDifference(readFile(path(name)), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), name);
}

TEST_F(FileWrite, ReplacedFileKeepsItsMode)
{
    for (const mode_t mode : { 0640, 0604 }) {
        writeFile(path("graf.bmp"), textBytes("previous picture"));
        ASSERT_EQ(::chmod(path("graf.bmp").c_str(), mode), 0);
        EXPECT_EQ(writeError(path("graf.bmp"), newBytes()), "");
        struct stat info {};
        ASSERT_EQ(::stat(path("graf.bmp").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << "old mode 0" << mode;
        EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), newBytes()), "");
    }
}

TEST_F(FileWrite, NewFileFollowsTheUmask)
{
    const ChildResult child = runInChild([&] {
        ::umask(027);
        return writeError(path("graf.bmp"), newBytes());
    });
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "");
    struct stat info {};
    ASSERT_EQ(::stat(path("graf.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << std::oct << "mode 0" << (info.st_mode & 07777);
}

TEST_F(FileWrite, RootKeepsTheOwnerOfAReplacedFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    writeFile(path("graf.bmp"), textBytes("previous picture"));
    ASSERT_EQ(::chown(path("graf.bmp").c_str(), 65534, 65534), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(path("graf.bmp").c_str(), 0640), 0);
    EXPECT_EQ(writeError(path("graf.bmp"), newBytes()), "");
    struct stat info {};
    ASSERT_EQ(::stat(path("graf.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << std::oct << "mode 0" << (info.st_mode & 07777);
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), newBytes()), "");
}

TEST_F(FileWrite, RelativeNameIsSavedInTheCurrentFolder)
{
    const ChildResult child = runInChild([&] {
        if (::chdir(folder().c_str()) != 0)
            return errnoText("chdir");
        // An empty name is refused before anything is written anywhere.
        return writeError("", newBytes()) + "|" + writeError("graf.bmp", newBytes());
    });
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Cannot create file \"\". No such file or directory|");
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), "graf.bmp");
}

TEST_F(FileWrite, RelativeLinkReplacesTheFileItPointsTo)
{
    makeFolder("pictures", 0755);
    writeFile(path("pictures/graf.bmp"), textBytes("previous picture"));
    ASSERT_EQ(::symlink("pictures/graf.bmp", path("link.bmp").c_str()), 0);

    EXPECT_EQ(writeError(path("link.bmp"), newBytes()), "");
    EXPECT_EQ(firstDifference(readFile(path("pictures/graf.bmp")), newBytes()), "");
    struct stat info {};
    ASSERT_EQ(::lstat(path("link.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    EXPECT_EQ(std::filesystem::read_symlink(path("link.bmp")).string(), "pictures/graf.bmp");
    EXPECT_EQ(entriesOf(folder()), "link.bmp pictures");
    EXPECT_EQ(entriesOf(path("pictures")), "graf.bmp");
}

TEST_F(FileWrite, DanglingLinkCreatesTheFileItNames)
{
    ASSERT_EQ(::symlink("graf.bmp", path("link.bmp").c_str()), 0);
    EXPECT_EQ(writeError(path("link.bmp"), newBytes()), "");
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), newBytes()), "");
    struct stat info {};
    ASSERT_EQ(::lstat(path("link.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    EXPECT_EQ(entriesOf(folder()), "graf.bmp link.bmp");
}

TEST_F(FileWrite, LoopOfLinksIsRefusedAndKept)
{
    ASSERT_EQ(::symlink("b", path("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", path("b").c_str()), 0);
    EXPECT_EQ(writeError(path("a"), newBytes()),
        "Cannot create file \"" + path("a") + "\". Too many levels of symbolic links");
    for (const char* name : { "a", "b" }) {
        struct stat info {};
        ASSERT_EQ(::lstat(path(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << name << " was replaced";
    }
    EXPECT_EQ(entriesOf(folder()), "a b");
}

TEST_F(FileWrite, FifoIsWrittenInPlace)
{
    const std::string fifo = path("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // The reading end is open before the save starts, so the save's open
    // finds a reader and never waits.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);

    std::atomic<bool> saveDone { false };
    Bytes received;
    std::thread drain([&] {
        for (;;) {
            pollfd ready { reader, POLLIN, 0 };
            ::poll(&ready, 1, 100);
            std::uint8_t buffer[65536];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                received.insert(received.end(), buffer, buffer + n);
            else if (n == 0 && saveDone) // no writer and the save is over: all is read
                break;
        }
    });
    const Bytes bytes = manyBytes();
    const std::string error = writeError(fifo, bytes);
    saveDone = true;
    drain.join();
    ::close(reader);

    EXPECT_EQ(error, "");
    EXPECT_EQ(firstDifference(received, bytes), "");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(entriesOf(folder()), "pipe.bmp");
}

TEST(FileWriteDevice, DevicesAreWrittenInPlace)
{
    struct Case {
        const char* path;
        const char* error; // /dev/full fails every write with ENOSPC
    };
    for (const Case& c : { Case { "/dev/null", "" }, Case { "/dev/full", "Stream write error" } }) {
        struct stat before {};
        if (::stat(c.path, &before) != 0 || !S_ISCHR(before.st_mode)) {
            ADD_FAILURE() << c.path << " is not a character device here";
            continue;
        }
        EXPECT_EQ(writeError(c.path, newBytes()), c.error) << c.path;
        struct stat after {};
        ASSERT_EQ(::lstat(c.path, &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode) && after.st_rdev == before.st_rdev) << c.path << " was replaced";
    }
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name.rfind(".null.", 0), 0u) << "left in /dev: " << name;
        EXPECT_NE(name.rfind(".full.", 0), 0u) << "left in /dev: " << name;
    }
}

TEST_F(FileWrite, PathsThatNameNoFileAreRefused)
{
    makeFolder("pictures", 0755);
    writeFile(path("graf.bmp"), textBytes("previous picture"));
    struct Case {
        std::string path;
        const char* cause;
    };
    const Case cases[] = {
        { path("missing/graf.bmp"), "No such file or directory" },
        { folder(), "Is a directory" },
        { path("pictures/"), "Is a directory" },
        { path("new/"), "Is a directory" },
        { path("graf.bmp/"), "Is a directory" },
        { path("missing/new/"), "No such file or directory" },
        { path("graf.bmp/inside.bmp"), "Not a directory" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(writeError(c.path, newBytes()), "Cannot create file \"" + c.path + "\". " + c.cause);
    EXPECT_EQ(entriesOf(folder()), "graf.bmp pictures");
    EXPECT_EQ(entriesOf(path("pictures")), "");
    EXPECT_EQ(readFile(path("graf.bmp")), textBytes("previous picture"));
}

TEST_F(FileWrite, WriteCutByFileSizeLimitKeepsThePreviousFile)
{
    const Bytes previous = textBytes("previous picture");
    writeFile(path("graf.bmp"), previous);
    const ChildResult child = runInChild([&] {
        // Past the limit write() fails with EFBIG instead of killing us.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 100000, 100000 };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw Skip(errnoText("setrlimit"));
        return writeError(path("graf.bmp"), manyBytes());
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error");
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), previous), "");
    EXPECT_EQ(entriesOf(folder()), "graf.bmp");
}

TEST_F(FileWrite, FullDiskKeepsThePreviousFile)
{
    makeFolder("small", 0755);
    const std::string small = path("small");
    const ChildResult child = runInChild([&] {
        enterPrivateMounts();
        mountTmpfs(small, "size=256k");
        const Bytes previous = textBytes("previous picture");
        writeFile(small + "/graf.bmp", previous);
        std::string report = writeError(small + "/graf.bmp", manyBytes());
        if (readFile(small + "/graf.bmp") != previous)
            report += "; the previous file changed";
        return report + "; folder: " + entriesOf(small);
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error; folder: graf.bmp");
}

TEST_F(FileWrite, ReadOnlyFileSystemIsRefused)
{
    makeFolder("mounted", 0755);
    const std::string mounted = path("mounted");
    const ChildResult child = runInChild([&] {
        enterPrivateMounts();
        mountTmpfs(mounted, "size=256k");
        const Bytes previous = textBytes("previous picture");
        writeFile(mounted + "/graf.bmp", previous);
        if (::mount(nullptr, mounted.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            throw Skip(errnoText("cannot make the tmpfs read-only"));
        std::string report = writeError(mounted + "/graf.bmp", newBytes()) + "\n"
            + writeError(mounted + "/new.bmp", newBytes());
        if (readFile(mounted + "/graf.bmp") != previous)
            report += "\nthe previous file changed";
        return report + "\nfolder: " + entriesOf(mounted);
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report,
        "Cannot create file \"" + mounted + "/graf.bmp\". Read-only file system\n"
        "Cannot create file \"" + mounted + "/new.bmp\". Read-only file system\n"
        "folder: graf.bmp");
}

TEST_F(FileWrite, UserWithoutWriteAccessIsRefused)
{
    // Root ignores permissions, so as root the child becomes uid 65534; the
    // folders and the file belong to the test's user, who is not allowed in
    // either case: a folder nobody may write, and a file nobody may write in
    // a folder everybody may.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    makeFolder("locked", 0555);
    makeFolder("open", 0777);
    const Bytes previous = textBytes("previous picture");
    writeFile(path("open/graf.bmp"), previous);
    ASSERT_EQ(::chmod(path("open/graf.bmp").c_str(), 0444), 0);

    const ChildResult child = runInChild([&] {
        becomeNobodyIfRoot();
        if (::access(folder().c_str(), X_OK) != 0)
            throw Skip(errnoText("the test folder cannot be reached by uid 65534 (" + folder() + ")"));
        return writeError(path("locked/graf.bmp"), newBytes()) + "\n"
            + writeError(path("open/graf.bmp"), newBytes());
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report,
        "Cannot create file \"" + path("locked/graf.bmp") + "\". Permission denied\n"
        "Cannot create file \"" + path("open/graf.bmp") + "\". Permission denied");
    EXPECT_EQ(entriesOf(path("locked")), "");
    EXPECT_EQ(entriesOf(path("open")), "graf.bmp");
    EXPECT_EQ(readFile(path("open/graf.bmp")), previous);
}

} // namespace
