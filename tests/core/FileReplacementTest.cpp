// SPDX-License-Identifier: MIT
#include "io/FileDescriptor.h"
#include "io/FileReplacement.h"
#include "io/RealPlace.h"
#include "io/TemporaryNames.h"

#include "Error.h"
#include "Children.h"
#include "Differences.h"
#include "Encoded.h"
#include "Errno.h"
#include "KnownValues.h"
#include "LeavingReader.h"
#include "PrivateMount.h"
#include "ScratchFolder.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <climits>
#include <cstddef>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using sg::testing::byteDifference;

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
        sg::testing::writeFileReplacing(path, bytes);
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
    Bytes bytes(sg::known::kDesignedFileBytes); // as large as a picture
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 1024);
    return bytes;
}

// ---- Children -------------------------------------------------------------
// Some faults need a process of their own: a file-size limit, a umask, another
// user, a private mount. The child sends back a report through a pipe; the
// test decides what it should have said.

using sg::testing::ChildResult;
using sg::testing::errnoText;
using sg::testing::kSkipStatus;
using sg::testing::refuseUnnamedFiles;
using sg::testing::runInChild;
using sg::testing::Skip;

// PrivateMount.h says why it cannot do what it is asked; that is a skip here.
void skipIf(const std::string& why)
{
    if (!why.empty())
        throw Skip(why);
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
}

// Runs a shell command of the test's own setting up; its output when it fails.
std::string shell(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return errnoText("popen");
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    return status == 0 ? "" : "`" + command + "` failed: " + output;
}

// ---- Writing --------------------------------------------------------------

class FileWrite : public testing::Test {
protected:
    // Tests lock folders and files; the scratch folder opens them again
    // so that everything goes.
    void SetUp() override { ASSERT_TRUE(m_scratch.made()) << m_scratch.error(); }

    std::string path(const std::string& name) const { return m_scratch.path(name); }
    const std::string& folder() const { return m_scratch.folder(); }

    void makeFolder(const std::string& name, mode_t mode)
    {
        ASSERT_EQ(::mkdir(path(name).c_str(), 0700), 0) << std::strerror(errno);
        ASSERT_EQ(::chmod(path(name).c_str(), mode), 0) << std::strerror(errno);
    }

    // A file system image that mkfs (given the image's path last) makes, of
    // size, for mountDisk() to mount on disk/, which it makes: "" or why it
    // cannot be had here.
    std::string makeDisk(const std::string& size, const std::string& mkfs)
    {
        if (::geteuid() != 0)
            return "mounting an image needs root";
        if (::chmod(folder().c_str(), 0755) != 0 || ::mkdir(path("disk").c_str(), 0755) != 0)
            return errnoText("make the folder disk");
        const std::string image = "'" + path("disk.img") + "'";
        const std::string made = shell("truncate -s " + size + " " + image + " && " + mkfs + " " + image);
        return made.empty() ? "" : "cannot make the image here: " + made;
    }

    // In a child: the image of makeDisk() mounted on disk/, in mounts of the
    // child's own; throws Skip where that cannot be.
    void mountDisk() const
    {
        if (const std::string why = sg::testing::enterPrivateMounts(); !why.empty())
            throw Skip(why);
        if (const std::string mounted = shell("mount -o loop '" + path("disk.img") + "' '" + path("disk") + "'");
            !mounted.empty())
            throw Skip("cannot mount an image here: " + mounted);
    }

private:
    sg::testing::ScratchFolder m_scratch { "sinegraph-write" };
};

TEST_F(FileWrite, NewFileGetsTheBytes)
{
    EXPECT_EQ(writeError(path("graf"), newBytes()), "");
    EXPECT_EQ(byteDifference(readFile(path("graf")), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), "graf");
}

TEST_F(FileWrite, ExistingFileIsReplacedWholly)
{
    // The old file is larger, so anything not truncated would show.
    writeFile(path("graf.ico"), manyBytes());
    EXPECT_EQ(writeError(path("graf.ico"), newBytes()), "");
    EXPECT_EQ(byteDifference(readFile(path("graf.ico")), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), "graf.ico");
}

TEST_F(FileWrite, LongestFileNameIsSaved)
{
    const std::string name(255, 'g');
    EXPECT_EQ(writeError(path(name), newBytes()), "");
    EXPECT_EQ(byteDifference(readFile(path(name)), newBytes()), "");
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
        EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), newBytes()), "");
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
    EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), newBytes()), "");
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
    EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), "graf.bmp");
}

TEST_F(FileWrite, RelativeLinkReplacesTheFileItPointsTo)
{
    makeFolder("pictures", 0755);
    writeFile(path("pictures/graf.bmp"), textBytes("previous picture"));
    ASSERT_EQ(::symlink("pictures/graf.bmp", path("link.bmp").c_str()), 0);

    EXPECT_EQ(writeError(path("link.bmp"), newBytes()), "");
    EXPECT_EQ(byteDifference(readFile(path("pictures/graf.bmp")), newBytes()), "");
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
    EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), newBytes()), "");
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

TEST_F(FileWrite, FifoIsWrittenThrough)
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
    EXPECT_EQ(byteDifference(received, bytes), "");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(entriesOf(folder()), "pipe.bmp");
}

TEST(FileWriteDevice, DevicesAreWrittenThrough)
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
        sg::testing::FileSizeLimit limit;
        skipIf(limit.apply(100000));
        return writeError(path("graf.bmp"), manyBytes());
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error");
    EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), previous), "");
    EXPECT_EQ(entriesOf(folder()), "graf.bmp");
}

TEST_F(FileWrite, FullDiskKeepsThePreviousFile)
{
    makeFolder("small", 0755);
    const std::string small = path("small");
    const ChildResult child = runInChild([&] {
        skipIf(sg::testing::enterPrivateMounts());
        skipIf(sg::testing::mountTmpfs(small, "size=256k"));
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
        skipIf(sg::testing::enterPrivateMounts());
        skipIf(sg::testing::mountTmpfs(mounted, "size=256k"));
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
            + "Cannot create file \"" + mounted + "/new.bmp\". Read-only file system\n"
            + "folder: graf.bmp");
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
            + "Cannot create file \"" + path("open/graf.bmp") + "\". Permission denied");
    EXPECT_EQ(entriesOf(path("locked")), "");
    EXPECT_EQ(entriesOf(path("open")), "graf.bmp");
    EXPECT_EQ(readFile(path("open/graf.bmp")), previous);
}

// ---- What a plain write would do --------------------------------------------
// The faults below are those of a save that resolved links itself and always
// renamed a new file over the old one: each case is what a shell's ">" gets
// right.

// Every extended attribute of a file, the ACL among them, with its mode: what
// a replaced file must keep.
std::string metadataOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errnoText("stat " + path);
    char mode[32];
    std::snprintf(mode, sizeof mode, "mode %04o owner %u:%u", info.st_mode & 07777,
        static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid));
    std::string text = mode;
    std::vector<char> names(65536);
    const ssize_t size = ::llistxattr(path.c_str(), names.data(), names.size());
    std::vector<std::string> sorted;
    for (ssize_t start = 0; start < size;) {
        const std::string name(names.data() + start);
        sorted.push_back(name);
        start += static_cast<ssize_t>(name.size()) + 1;
    }
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
        std::vector<char> value(65536);
        const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        text += "; " + name + "=";
        for (ssize_t i = 0; i < length; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(value[i]));
            text += hex;
        }
    }
    return text;
}

// One of the kernel's protections of shared folders (fs.protected_symlinks,
// protected_regular, protected_fifos) switched on for the lifetime of the
// object where this machine allows it, and put back as it was afterwards.
// The setting is the whole machine's, and other test programs (another
// build's, run at the same time) switch it too: the object holds a lock on
// the setting's file all the while, so none of them puts it back under
// another's feet.
class KernelProtection {
public:
    explicit KernelProtection(const std::string& name)
        : m_path("/proc/sys/fs/" + name)
        , m_lock(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (m_lock.isOpen()) {
            while (::flock(m_lock.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        std::ifstream in(m_path);
        std::getline(in, m_before);
        if (!m_before.empty() && m_before != "0") {
            m_on = true;
            return;
        }
        std::ofstream out(m_path);
        out << "1\n";
        out.close();
        std::ifstream check(m_path);
        std::string now;
        std::getline(check, now);
        m_on = now == "1";
        m_changed = m_on;
    }
    ~KernelProtection()
    {
        if (m_changed) {
            std::ofstream out(m_path);
            out << m_before << "\n";
        }
    }
    bool on() const { return m_on; }

private:
    std::string m_path;
    sg::FileDescriptor m_lock; // closing it lets the others go on
    std::string m_before;
    bool m_on = false;
    bool m_changed = false;
};

TEST_F(FileWrite, LinkPlantedByAnotherUserInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a link as another user (uid 65534) needs root";
    const KernelProtection protection("protected_symlinks");
    if (!protection.on())
        GTEST_SKIP() << "fs.protected_symlinks is off and cannot be switched on here";
    // A private file of the saving user, and a sticky folder everybody may
    // write, as /tmp is, where uid 65534 plants a link to that file.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    makeFolder("shared", 01777);
    const Bytes previous = textBytes("private notes");
    writeFile(path("private"), previous);
    ASSERT_EQ(::chmod(path("private").c_str(), 0600), 0);
    const ChildResult planted = runInChild([&] {
        becomeNobodyIfRoot();
        return ::symlink(path("private").c_str(), path("shared/graf.bmp").c_str()) == 0 ? "" : errnoText("symlink");
    });
    ASSERT_EQ(planted.status, 0) << planted.report;
    ASSERT_EQ(planted.report, "");

    EXPECT_EQ(writeError(path("shared/graf.bmp"), newBytes()),
        "Cannot create file \"" + path("shared/graf.bmp") + "\". Permission denied");
    EXPECT_EQ(byteDifference(readFile(path("private")), previous), "") << "the private file was written";
    struct stat info {};
    ASSERT_EQ(::lstat(path("shared/graf.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the planted link was replaced";
    EXPECT_EQ(entriesOf(path("shared")), "graf.bmp");
}

TEST_F(FileWrite, ReplacedFileKeepsItsAclAndAttributes)
{
    struct Case {
        const char* what;
        std::string setUp; // shell commands on $F, the file, and $D, its folder
    };
    const Case cases[] = {
        // The group may do nothing; the mask, which the mode's group bits
        // show, allows the named user to read and write.
        { "an ACL whose mask is above the group's bits, and a user attribute",
            "setfacl -m u:65534:rw-,g::---,m::rw- \"$F\" && setfattr -n user.origin -v camera \"$F\"" },
        { "no ACL, in a folder whose default ACL a new file would inherit",
            "chmod 0640 \"$F\" && setfacl -d -m u:65534:rwx,g::rwx,o::rwx \"$D\"" },
        // Last, as only a privileged process may set it (the others skip).
        { "a trusted attribute", "setfattr -n trusted.origin -v camera \"$F\"" },
    };
    for (const Case& c : cases) {
        makeFolder("pictures", 0755);
        const std::string file = path("pictures/graf.bmp");
        writeFile(file, textBytes("previous picture"));
        const std::string failed = shell("F='" + file + "' D='" + path("pictures") + "'; " + c.setUp);
        if (!failed.empty())
            GTEST_SKIP() << "cannot give the file an ACL or attribute here: " << failed;
        const std::string before = metadataOf(file);

        EXPECT_EQ(writeError(file, newBytes()), "") << c.what;
        EXPECT_EQ(metadataOf(file), before) << c.what;
        EXPECT_EQ(byteDifference(readFile(file), newBytes()), "") << c.what;
        EXPECT_EQ(entriesOf(path("pictures")), "graf.bmp") << c.what;
        std::filesystem::remove_all(path("pictures"));
    }
}

TEST_F(FileWrite, FileWithHardLinksIsReplacedAndItsOtherNamesKeepTheOldFile)
{
    // The old bytes are more than the new, so a file written in place and
    // not truncated would show.
    const Bytes previous = manyBytes();
    writeFile(path("graf.bmp"), previous);
    ASSERT_EQ(::link(path("graf.bmp").c_str(), path("copy.bmp").c_str()), 0) << std::strerror(errno);
    struct stat before {};
    ASSERT_EQ(::stat(path("graf.bmp").c_str(), &before), 0);

    EXPECT_EQ(writeError(path("graf.bmp"), newBytes()), "");
    EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), newBytes()), "");
    EXPECT_EQ(byteDifference(readFile(path("copy.bmp")), previous), "") << "the other name lost the old file";
    struct stat saved {};
    struct stat copy {};
    ASSERT_EQ(::stat(path("graf.bmp").c_str(), &saved), 0);
    ASSERT_EQ(::stat(path("copy.bmp").c_str(), &copy), 0);
    EXPECT_NE(saved.st_ino, before.st_ino) << "the saved name is still the old file";
    EXPECT_EQ(copy.st_ino, before.st_ino) << "the other name is no longer the old file";
    EXPECT_EQ(saved.st_nlink, 1u);
    EXPECT_EQ(copy.st_nlink, 1u);
    EXPECT_EQ(entriesOf(folder()), "copy.bmp graf.bmp");
}

TEST_F(FileWrite, WritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace)
{
    // Root ignores permissions, so as root the child becomes uid 65534.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    makeFolder("pictures", 0755);
    writeFile(path("pictures/graf.bmp"), manyBytes());
    ASSERT_EQ(::chmod(path("pictures/graf.bmp").c_str(), 0666), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path("pictures/graf.bmp").c_str(), &before), 0);

    const ChildResult child = runInChild([&] {
        becomeNobodyIfRoot();
        if (::access(path("pictures").c_str(), W_OK) == 0)
            throw Skip("uid 65534 may write the folder here; nothing to show");
        return writeError(path("pictures/graf.bmp"), newBytes());
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "");
    EXPECT_EQ(byteDifference(readFile(path("pictures/graf.bmp")), newBytes()), "");
    struct stat after {};
    ASSERT_EQ(::stat(path("pictures/graf.bmp").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(entriesOf(path("pictures")), "graf.bmp");
}

TEST_F(FileWrite, InPlaceWriteOnAFullDiskLeavesTheFileAsItWas)
{
    // The whole size is reserved before a byte is written, so a disk too
    // small for the new file refuses it while the old one is still whole.
    // Written in place because uid 65534 may write the file but not its
    // folder.
    makeFolder("small", 0755);
    const std::string small = path("small");
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    const ChildResult child = runInChild([&] {
        skipIf(sg::testing::enterPrivateMounts());
        skipIf(sg::testing::mountTmpfs(small, "size=512k,mode=0755"));
        const Bytes previous(300000, 'p');
        writeFile(small + "/graf.bmp", previous);
        if (::chmod((small + "/graf.bmp").c_str(), 0666) != 0)
            return errnoText("chmod");
        becomeNobodyIfRoot();
        if (::access(small.c_str(), W_OK) == 0)
            throw Skip("uid 65534 may write the folder here; nothing to show");
        std::string report = writeError(small + "/graf.bmp", manyBytes());
        if (readFile(small + "/graf.bmp") != previous)
            report += "; the file changed";
        return report + "; folder: " + entriesOf(small);
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error; folder: graf.bmp");
}

TEST_F(FileWrite, FifoWithoutAReaderOrWhoseReaderLeavesIsAnError)
{
    const std::string fifo = path("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    struct Case {
        const char* what;
        bool reader;
        std::string error;
    };
    const Case cases[] = {
        { "no reader", false, "Cannot create file \"" + fifo + "\". No such device or address" },
        { "a reader that leaves after 100 bytes", true, "Stream write error" },
    };
    for (const Case& c : cases) {
        const ChildResult child = runInChild([&] {
            // Waiting for a reader that never comes would hang here: the
            // watchdog ends the child instead, with the status of SIGALRM.
            const sg::testing::Watchdog watchdog(std::chrono::seconds(20),
                sg::testing::Watchdog::endProcess("the write to the FIFO hung", 128 + SIGALRM));
            sg::ignoreSignalsOfFailedWrites(); // as both programs do at start
            if (!c.reader)
                return writeError(fifo, manyBytes());
            const LeavingReader reader(fifo, 100);
            if (!reader.isOpen())
                return errnoText("open the reading end");
            return writeError(fifo, manyBytes());
        });
        EXPECT_EQ(child.status, 0) << c.what << " (128 + 14: hung; 128 + 13: killed by SIGPIPE): " << child.report;
        EXPECT_EQ(child.report, c.error) << c.what;
        struct stat info {};
        ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << c.what << ": the FIFO was replaced";
    }
    EXPECT_EQ(entriesOf(folder()), "pipe.bmp");
}

TEST_F(FileWrite, StandardOutputByAnyNameIsWrittenAsItWasOpened)
{
    // Standard output (or error) opened to append to a log, as ">>" does:
    // whatever the name that leads to the log, the bytes are appended, and
    // the log stays the file it was.
    struct Case {
        std::string path; // "PID" stands for the child's process id
        int fd;
    };
    const Case cases[] = {
        { "/dev/stdout", 1 },
        { "//dev/stdout", 1 },
        { "/dev/./stdout", 1 },
        { "/dev/fd/../fd/1", 1 },
        { "/proc/self/fd/1", 1 },
        { "/proc/thread-self/fd/1", 1 },
        { "/proc/PID/fd/1", 1 },
        { path("log"), 1 },
        { "/dev/stderr", 2 },
        { path("log"), 2 },
    };
    for (const Case& c : cases) {
        const Bytes log = textBytes("earlier lines\n");
        writeFile(path("log"), log);
        struct stat before {};
        ASSERT_EQ(::stat(path("log").c_str(), &before), 0);
        const ChildResult child = runInChild([&] {
            const int fd = ::open(path("log").c_str(), O_WRONLY | O_APPEND);
            if (fd < 0 || ::dup2(fd, c.fd) < 0)
                return errnoText("open the log");
            // As a program started with its output so.
            sg::noteStandardFilesAsAtStart();
            std::string name = c.path;
            if (const std::size_t pid = name.find("PID"); pid != std::string::npos)
                name.replace(pid, 3, std::to_string(::getpid()));
            return writeError(name, newBytes());
        });
        ASSERT_EQ(child.status, 0) << c.path << ": " << child.report;
        EXPECT_EQ(child.report, "") << c.path;
        Bytes expected = log;
        const Bytes appended = newBytes();
        expected.insert(expected.end(), appended.begin(), appended.end());
        EXPECT_EQ(byteDifference(readFile(path("log")), expected), "") << c.path << " as descriptor " << c.fd;
        struct stat after {};
        ASSERT_EQ(::stat(path("log").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.path << ": the log was replaced";
        EXPECT_EQ(entriesOf(folder()), "log") << c.path;
    }
}

TEST_F(FileWrite, AnotherDescriptorNamesItsFileAsAPlainWriteFindsIt)
{
    // Only standard output and errors are written as they were opened; any
    // other descriptor's name reaches its file as a shell's ">" would, and
    // the file is replaced whole.
    writeFile(path("log"), textBytes("earlier lines\n"));
    const ChildResult child = runInChild([&] {
        const int fd = ::open(path("log").c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || ::dup2(fd, 7) < 0)
            return errnoText("open the log");
        return writeError("/dev/fd/7", newBytes());
    });
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "");
    EXPECT_EQ(byteDifference(readFile(path("log")), newBytes()), "");
    EXPECT_EQ(entriesOf(folder()), "log");
}

TEST_F(FileWrite, ADescriptorsLinkThatAppearsAfterTheOpenIsNoNewName)
{
    // A save finds nothing at "/dev/fd/N", and before it looks for the
    // name's folder, N becomes another save's unnamed file. The link's text
    // ("FOLDER/#123 (deleted)") is no name to make: the open is made again.
    const sg::FileDescriptor unnamed(::open(folder().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    ASSERT_TRUE(unnamed.isOpen()) << std::strerror(errno);
    for (const std::string link : { "/dev/fd/", "/proc/self/fd/" }) {
        sg::RealPlace place;
        bool same = false;
        EXPECT_EQ(sg::findRealPlace(link + std::to_string(unnamed.get()), nullptr, place, same), EEXIST)
            << link << " led to the new name '" << place.name << "'";
    }
    EXPECT_EQ(entriesOf(folder()), "");
}

TEST_F(FileWrite, ShortNameInAFolderDeeperThanPathMax)
{
    const ChildResult child = runInChild([&] {
        if (::chdir(folder().c_str()) != 0)
            return errnoText("chdir");
        const std::string step(200, 'd');
        for (std::size_t depth = 0; depth * (step.size() + 1) <= PATH_MAX; ++depth) {
            if (::mkdir(step.c_str(), 0700) != 0 || ::chdir(step.c_str()) != 0)
                return errnoText("mkdir and chdir");
        }
        if (::symlink("graf.bmp", "link.bmp") != 0)
            return errnoText("symlink");
        std::string report = writeError("link.bmp", newBytes()) + "|";
        report += writeError("graf.bmp", textBytes("again"));
        if (readFile("graf.bmp") != textBytes("again"))
            report += "|graf.bmp holds " + std::to_string(readFile("graf.bmp").size()) + " bytes";
        return report + "|" + entriesOf(".");
    });
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "||graf.bmp link.bmp");
}

// Every kind of signal that ends a program by default and comes from
// outside it: a user's ^C, kill, a hang-up, a quit, the two a program's
// users send it, a timer's, and a real-time one.
std::vector<int> terminatingSignals()
{
    return { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 2 };
}

// In a child about to be ended by a signal: no core file for SIGQUIT.
void noCoreFiles()
{
    const rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
}

TEST_F(FileWrite, NamedTemporaryGoesWithTheSignalThatEndsTheProgram)
{
    const Bytes previous = textBytes("previous picture");
    for (const int signal : terminatingSignals()) {
        writeFile(path("graf.bmp"), previous);
        const ChildResult child = runInChild([&] {
            refuseUnnamedFiles();
            noCoreFiles();
            sg::cleanUpOnTerminatingSignals();
            const Bytes bytes = manyBytes();
            sg::FileReplacement file(path("graf.bmp"), bytes.size());
            file.write(bytes.data(), bytes.size() / 2);
            const std::string during = entriesOf(folder());
            if (during.find(".tmp") == std::string::npos)
                return "no named temporary file during the save: " + during;
            // In the middle of the save, as a user's ^C or kill.
            ::kill(::getpid(), signal);
            ::sleep(10);
            return std::string("lived on after the signal");
        });
        if (child.status == kSkipStatus)
            GTEST_SKIP() << child.report;
        EXPECT_EQ(child.status, 128 + signal) << strsignal(signal) << ": " << child.report;
        EXPECT_EQ(entriesOf(folder()), "graf.bmp") << strsignal(signal);
        EXPECT_EQ(readFile(path("graf.bmp")), previous) << strsignal(signal);
    }
}

TEST_F(FileWrite, NewNameComesOnlyWithTheWholeNewFile)
{
    // Nothing is made at a new name before the finished file is linked
    // there, so a signal at any point leaves either nothing or the whole
    // picture, and no temporary file.
    struct Point {
        const char* what;
        std::vector<sg::testing::SystemCallAnswer> calls;
        bool unnamedFiles;
    };
    using sg::testing::kSignalHere;
    const Point points[] = {
        { "at the first write", { { __NR_writev, kSignalHere }, { __NR_pwritev, kSignalHere }, { __NR_pwritev2, kSignalHere } }, true },
        { "at the flush", { { __NR_fsync, kSignalHere } }, true },
        { "at the first write, without unnamed files", { { __NR_writev, kSignalHere } }, false },
        { "at the flush, without unnamed files", { { __NR_fsync, kSignalHere } }, false },
    };
    for (const Point& point : points) {
        for (const int signal : terminatingSignals()) {
            const ChildResult child = runInChild([&] {
                if (!point.unnamedFiles)
                    refuseUnnamedFiles();
                noCoreFiles();
                sg::cleanUpOnTerminatingSignals();
                sg::FileReplacement file(path("graf.bmp"), newBytes().size());
                const std::string opened = entriesOf(folder());
                if (point.unnamedFiles && !opened.empty())
                    return "the open made a name: " + opened;
                sg::testing::signalAtSystemCalls(signal);
                sg::testing::answerSystemCalls(point.calls);
                file.write(newBytes().data(), newBytes().size());
                file.commit();
                return std::string("not stopped");
            });
            if (child.status == kSkipStatus)
                GTEST_SKIP() << child.report;
            EXPECT_EQ(child.status, 128 + signal) << point.what << ", " << strsignal(signal) << ": " << child.report;
            EXPECT_EQ(entriesOf(folder()), "") << point.what << ", " << strsignal(signal);
        }
    }
}

TEST_F(FileWrite, SignalWaitsForTheLinkOrRenameUnderWay)
{
    // A link or a rename is made under TemporaryNames::hold(): a signal that
    // comes meanwhile ends the program only once it is done, so that the
    // clean-up finds each name either listed or in its place.
    writeFile(path("graf.bmp"), textBytes("previous picture"));
    const ChildResult child = runInChild([&] {
        refuseUnnamedFiles();
        sg::cleanUpOnTerminatingSignals();
        sg::FileReplacement file(path("graf.bmp"), newBytes().size());
        file.write(newBytes().data(), newBytes().size());
        file.flush();
        if (sg::TemporaryNames::count() != 1)
            return std::string("the named temporary is not listed");
        {
            const auto held = sg::TemporaryNames::hold();
            ::kill(::getpid(), SIGTERM);
            ::usleep(200000);
            writeFile(path("alive while held"), {});
        }
        ::sleep(10);
        return std::string("lived on after the signal");
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.status, 128 + SIGTERM) << child.report;
    EXPECT_EQ(entriesOf(folder()), "alive while held graf.bmp");
    EXPECT_EQ(readFile(path("graf.bmp")), textBytes("previous picture"));
}

TEST_F(FileWrite, SignalLeavesWhatOthersPutAtTheNameAlone)
{
    // The clean-up after a signal takes away only the save's own temporary
    // names: not an empty file another program renamed to the new name
    // meanwhile, nor one it wrote there.
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        Bytes left;
    };
    const Case cases[] = {
        { "another file renamed over it",
            [&] { ::rename(path("other.bmp").c_str(), path("graf.bmp").c_str()); }, {} },
        { "written into by another program", [&] { writeFile(path("graf.bmp"), textBytes("theirs")); },
            textBytes("theirs") },
    };
    for (const Case& c : cases) {
        writeFile(path("other.bmp"), {});
        struct stat other {};
        ASSERT_EQ(::stat(path("other.bmp").c_str(), &other), 0);
        const ChildResult child = runInChild([&] {
            sg::cleanUpOnTerminatingSignals();
            sg::FileReplacement file(path("graf.bmp"), newBytes().size());
            c.meanwhile();
            ::kill(::getpid(), SIGTERM);
            ::sleep(10);
            return std::string("lived on after the signal");
        });
        EXPECT_EQ(child.status, 128 + SIGTERM) << c.what << ": " << child.report;
        ASSERT_EQ(readFile(path("graf.bmp")), c.left) << c.what;
        struct stat left {};
        ASSERT_EQ(::stat(path("graf.bmp").c_str(), &left), 0) << c.what;
        if (c.left.empty()) {
            EXPECT_EQ(left.st_ino, other.st_ino) << c.what << ": not the file renamed there";
        }
        std::filesystem::remove(path("graf.bmp"));
        std::filesystem::remove(path("other.bmp"));
    }
}

TEST_F(FileWrite, NamedTemporaryKeepsTheGuarantees)
{
    // Where the file system has no unnamed files: a replacement still keeps
    // the mode, a failed one leaves nothing behind.
    const Bytes previous = textBytes("previous picture");
    writeFile(path("graf.bmp"), previous);
    ASSERT_EQ(::chmod(path("graf.bmp").c_str(), 0604), 0);
    const ChildResult child = runInChild([&] {
        refuseUnnamedFiles();
        std::string report = writeError(path("graf.bmp"), newBytes()) + "|";
        report += writeError(path("new.bmp"), newBytes()) + "|";
        sg::testing::FileSizeLimit limit;
        skipIf(limit.apply(100000));
        report += writeError(path("big.bmp"), manyBytes());
        return report;
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "||Stream write error");
    EXPECT_EQ(entriesOf(folder()), "graf.bmp new.bmp");
    EXPECT_EQ(readFile(path("graf.bmp")), newBytes());
    struct stat info {};
    ASSERT_EQ(::stat(path("graf.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

// ---- Kills and failures part-way --------------------------------------------
// A save stopped at a chosen system call: killed there (as by kill -9), or
// the call failing. Whatever happens, the name holds the old file or the new
// one, whole, and nothing else is left in the folder.

using sg::testing::answerSystemCalls;
using sg::testing::kKillHere;
using sg::testing::SystemCallAnswer;

// Every system call with which a save writes its bytes: the vectored ones.
// A plain write() still goes through, as the child's report needs it.
std::vector<SystemCallAnswer> everyWrite(int error)
{
    return { { __NR_writev, error }, { __NR_pwritev, error }, { __NR_pwritev2, error } };
}

TEST_F(FileWrite, KillOrWriteErrorPartWayLeavesTheOldFileWhole)
{
    struct Case {
        const char* what;
        std::vector<SystemCallAnswer> answers;
        int status; // of the child
    };
    const Case cases[] = {
        { "killed at the second write", everyWrite(kKillHere), 128 + SIGSYS },
        { "the second write fails", everyWrite(EIO), 0 },
        { "killed before the flush", { { __NR_fsync, kKillHere }, { __NR_fdatasync, kKillHere }, { __NR_ftruncate, kKillHere } },
            128 + SIGSYS },
    };
    // The old file is larger than the new one, and has another name, as a
    // backup tool's copy has.
    Bytes previous = manyBytes();
    std::reverse(previous.begin(), previous.end());
    const Bytes bytes = manyBytes();
    for (const Case& c : cases) {
        writeFile(path("graf.bmp"), previous);
        ASSERT_EQ(::link(path("graf.bmp").c_str(), path("copy.bmp").c_str()), 0) << std::strerror(errno);
        const ChildResult child = runInChild([&] {
            sg::FileReplacement file(path("graf.bmp"), bytes.size() / 2);
            file.write(bytes.data(), bytes.size() / 4);
            answerSystemCalls(c.answers);
            try {
                file.write(bytes.data() + bytes.size() / 4, bytes.size() / 4);
                file.commit();
            } catch (const sg::Error& error) {
                return std::string(error.what());
            }
            return std::string("not stopped");
        });
        if (child.status == kSkipStatus)
            GTEST_SKIP() << child.report;
        EXPECT_EQ(child.status, c.status) << c.what << ": " << child.report;
        EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), previous), "") << c.what << ": the saved name";
        EXPECT_EQ(byteDifference(readFile(path("copy.bmp")), previous), "") << c.what << ": the other name";
        EXPECT_EQ(entriesOf(folder()), "copy.bmp graf.bmp") << c.what;
        std::filesystem::remove(path("copy.bmp"));
    }
}

TEST_F(FileWrite, KillBetweenTheLinkAndTheRenameLeavesTheWholeNewFileUnderTheTemporaryName)
{
    // The one instant a kill leaves something behind: the new file is
    // complete, under its temporary name, and the old one is untouched.
    const Bytes previous = textBytes("previous picture");
    writeFile(path("graf.bmp"), previous);
    const Bytes bytes = manyBytes();
    const ChildResult child = runInChild([&] {
        // renameat() may be made as renameat2() by the C library.
        answerSystemCalls({ { sg::testing::kRenameAtCall, kKillHere }, { __NR_renameat2, kKillHere } });
        sg::testing::writeFileReplacing(path("graf.bmp"), bytes);
        return std::string("not stopped");
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.status, 128 + SIGSYS) << child.report;
    EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), previous), "");
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        if (entry.path().filename() != "graf.bmp")
            others.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(others.size(), 1u) << entriesOf(folder());
    const std::string& name = others.front();
    EXPECT_EQ(name.size(), std::string(".graf.bmp.").size() + 16 + 4) << name;
    EXPECT_EQ(name.rfind(".graf.bmp.", 0), 0u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 10), name.size() - 4) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_EQ(byteDifference(readFile(path(name)), bytes), "") << name << " does not hold the new file";
}

// ---- The ways, and no other ---------------------------------------------------

TEST_F(FileWrite, LackOfResourcesEndsTheSaveAndKeepsTheOldFile)
{
    // Neither is a reason to write in place: the save fails, and says why.
    struct Case {
        const char* what;
        std::function<std::string(const std::string& small)> exhaust; // "" or why it cannot
        const char* cause;
    };
    const Case cases[] = {
        { "no descriptor left after the file's own",
            [](const std::string&) {
                const int lowest = ::dup(0);
                if (lowest < 0)
                    return errnoText("dup");
                ::close(lowest);
                rlimit limit {};
                if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
                    return errnoText("getrlimit");
                limit.rlim_cur = static_cast<rlim_t>(lowest) + 1;
                return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::string() : errnoText("setrlimit");
            },
            "Too many open files" },
        { "no inode left on the file system",
            [](const std::string& small) {
                for (int i = 0; i < 100; ++i) {
                    const int fd = ::open((small + "/filler" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0600);
                    if (fd < 0)
                        return errno == ENOSPC ? std::string() : errnoText("open a filler");
                    ::close(fd);
                }
                return std::string("the inodes never ran out");
            },
            "No space left on device" },
    };
    makeFolder("small", 0755);
    const std::string small = path("small");
    std::string skipped;
    for (const Case& c : cases) {
        const ChildResult child = runInChild([&] {
            skipIf(sg::testing::enterPrivateMounts());
            skipIf(sg::testing::mountTmpfs(small, "size=1m,nr_inodes=8"));
            const Bytes previous = manyBytes();
            writeFile(small + "/graf.bmp", Bytes(previous.begin(), previous.begin() + 200000));
            // The undefined-behaviour sanitizer checks an object's type the
            // first time through a pipe of its own; an error made now spares
            // the save's error that check when no descriptor is left.
            (void)sg::Error("", EMFILE).cause();
            const std::string exhausted = c.exhaust(small);
            if (!exhausted.empty())
                throw Skip(exhausted);
            std::string report;
            try {
                sg::testing::writeFileReplacing(small + "/graf.bmp", newBytes());
            } catch (const sg::Error& error) {
                // The descriptors back first: the sanitizers' checks need some.
                rlimit limit {};
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = limit.rlim_max;
                ::setrlimit(RLIMIT_NOFILE, &limit);
                report = error.what();
            }
            if (readFile(small + "/graf.bmp") != Bytes(previous.begin(), previous.begin() + 200000))
                report += "; the old file changed";
            return report;
        });
        if (child.status == kSkipStatus) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.what + ": " + child.report;
            continue;
        }
        ASSERT_EQ(child.status, 0) << c.what << ": " << child.report;
        EXPECT_EQ(child.report, "Cannot create file \"" + small + "/graf.bmp\". " + c.cause) << c.what;
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST_F(FileWrite, RootIsRefusedAPlantedFileOrFifoWhereAPlainWriteIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting files as another user (uid 65534) needs root";
    const KernelProtection regular("protected_regular");
    const KernelProtection fifos("protected_fifos");
    if (!regular.on() || !fifos.on())
        GTEST_SKIP() << "fs.protected_regular or protected_fifos is off and cannot be switched on here";
    // A sticky folder everybody may write, as /tmp is, where uid 65534
    // plants a file and a FIFO under the names root then saves to.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    makeFolder("shared", 01777);
    const Bytes planted = textBytes("planted");
    const ChildResult plant = runInChild([&] {
        becomeNobodyIfRoot();
        ::umask(0);
        writeFile(path("shared/graf.bmp"), planted);
        if (::chmod(path("shared/graf.bmp").c_str(), 0666) != 0 || ::mkfifo(path("shared/pipe.bmp").c_str(), 0666) != 0)
            return errnoText("plant");
        return std::string();
    });
    ASSERT_EQ(plant.status, 0) << plant.report;
    ASSERT_EQ(plant.report, "");
    // A reader on the FIFO, so that only the protection can refuse it.
    const int reader = ::open(path("shared/pipe.bmp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);

    for (const char* name : { "shared/graf.bmp", "shared/pipe.bmp" }) {
        EXPECT_EQ(writeError(path(name), newBytes()), "Cannot create file \"" + path(name) + "\". Permission denied")
            << name;
    }
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "the planted FIFO received the picture";
    ::close(reader);
    EXPECT_EQ(byteDifference(readFile(path("shared/graf.bmp")), planted), "") << "the planted file was written";
    struct stat info {};
    ASSERT_EQ(::stat(path("shared/graf.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u) << "the planted file changed hands";
    EXPECT_EQ(entriesOf(path("shared")), "graf.bmp pipe.bmp");
}

TEST_F(FileWrite, ReplacedFileKeepsItsInodeFlags)
{
    struct Case {
        const char* chattr;
        int flags;
    };
    const Case cases[] = {
        { "+dSA", FS_NODUMP_FL | FS_SYNC_FL | FS_NOATIME_FL }, // no-dump, synchronous, no-atime
        { "+t", FS_NOTAIL_FL },                                // no tail merging
        { "+x", FS_DAX_FL },                                   // direct access
    };
    const auto flagsOf = [](const std::string& file, int mask) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        const bool read = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (fd >= 0)
            ::close(fd);
        return read ? flags & mask : -1;
    };
    std::string skipped;
    for (const Case& c : cases) {
        writeFile(path("graf.bmp"), textBytes("previous picture"));
        const std::string failed = shell(std::string("chattr ") + c.chattr + " '" + path("graf.bmp") + "'");
        if (!failed.empty() || flagsOf(path("graf.bmp"), c.flags) != c.flags) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.chattr + ": this file system keeps no such flags here " + failed;
            std::filesystem::remove(path("graf.bmp"));
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::stat(path("graf.bmp").c_str(), &before), 0);

        EXPECT_EQ(writeError(path("graf.bmp"), newBytes()), "") << c.chattr;
        EXPECT_EQ(flagsOf(path("graf.bmp"), c.flags), c.flags) << c.chattr;
        EXPECT_EQ(byteDifference(readFile(path("graf.bmp")), newBytes()), "") << c.chattr;
        EXPECT_EQ(entriesOf(folder()), "graf.bmp") << c.chattr;
        struct stat after {};
        ASSERT_EQ(::stat(path("graf.bmp").c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << c.chattr << ": written in place, not replaced";
        std::filesystem::remove(path("graf.bmp"));
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

TEST_F(FileWrite, ReplacedFileKeepsWhatAWriteTakesAway)
{
    // The kernel takes file capabilities (from anybody) and the set-id bits
    // (from a writer without CAP_FSETID) away at a write; the new file has
    // them again once its bytes are written.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file capabilities, and another user's set-id bits, needs root";
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    // cap_net_raw+ep, as setcap writes it.
    vfs_cap_data capability {};
    capability.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    capability.data[0].permitted = 1u << CAP_NET_RAW;
    writeFile(path("root.bmp"), textBytes("previous picture"));
    ASSERT_EQ(::chmod(path("root.bmp").c_str(), 04755), 0);
    if (::setxattr(path("root.bmp").c_str(), "security.capability", &capability, sizeof capability, 0) != 0)
        GTEST_SKIP() << errnoText("cannot give a file capabilities here");
    makeFolder("users", 0755);
    ASSERT_EQ(::chown(path("users").c_str(), 65534, 65534), 0);
    writeFile(path("users/own.bmp"), textBytes("previous picture"));
    ASSERT_EQ(::chown(path("users/own.bmp").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path("users/own.bmp").c_str(), 06755), 0);
    const std::string before = metadataOf(path("root.bmp"));

    EXPECT_EQ(writeError(path("root.bmp"), manyBytes()), "");
    EXPECT_EQ(metadataOf(path("root.bmp")), before) << "root's save";
    const ChildResult child = runInChild([&] {
        becomeNobodyIfRoot();
        return writeError(path("users/own.bmp"), manyBytes());
    });
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "");
    struct stat own {};
    ASSERT_EQ(::stat(path("users/own.bmp").c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 07777, 06755u) << std::oct << "a user's own save: mode 0" << (own.st_mode & 07777);
    EXPECT_EQ(byteDifference(readFile(path("users/own.bmp")), manyBytes()), "");
}

TEST_F(FileWrite, AppendOnlyFolderTakesNewNamesAndWritesOldFilesInPlace)
{
    // A folder such as a log folder (chattr +a) takes new names but lets
    // none be replaced or removed: an old file there is written in place,
    // a new name is linked whole, and nothing is left behind.
    makeFolder("log", 0755);
    writeFile(path("log/graf.bmp"), manyBytes());
    const std::string failed = shell("chattr +a '" + path("log") + "'");
    if (!failed.empty())
        GTEST_SKIP() << "cannot make a folder append-only here: " << failed;
    struct stat before {};
    ASSERT_EQ(::stat(path("log/graf.bmp").c_str(), &before), 0);
    std::string way;
    try {
        sg::FileReplacement file(path("log/graf.bmp"), newBytes().size());
        way = file.way() == sg::FileReplacement::Way::InPlace ? "in place" : "not in place";
        file.write(newBytes().data(), newBytes().size());
        file.commit();
    } catch (const sg::Error& error) {
        way += std::string(" and failed: ") + error.what();
    }
    const std::string fresh = writeError(path("log/new.bmp"), newBytes());
    const std::string entries = entriesOf(path("log"));
    const Bytes saved = readFile(path("log/graf.bmp"));
    const Bytes made = readFile(path("log/new.bmp"));
    struct stat after {};
    const int stated = ::stat(path("log/graf.bmp").c_str(), &after);
    shell("chattr -a '" + path("log") + "'");

    EXPECT_EQ(way, "in place");
    EXPECT_EQ(fresh, "");
    EXPECT_EQ(entries, "graf.bmp new.bmp");
    EXPECT_EQ(byteDifference(saved, newBytes()), "");
    EXPECT_EQ(byteDifference(made, newBytes()), "");
    ASSERT_EQ(stated, 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FileWrite, FailureToReadWhatTheOldFileCarriesEndsTheSave)
{
    // Neither a lack of memory listing the attributes nor an error reading
    // the flags is taken for a file that has none: the save fails, says
    // why, and the old file stays as it was, with all it carries.
    writeFile(path("graf.bmp"), textBytes("previous picture"));
    const std::string failed = shell("setfattr -n user.origin -v camera '" + path("graf.bmp") + "'");
    if (!failed.empty())
        GTEST_SKIP() << "cannot give the file an attribute here: " << failed;
    const std::string before = metadataOf(path("graf.bmp"));
    struct Case {
        const char* what;
        long call;
        int error;
    };
    const Case cases[] = {
        { "the attributes' list", __NR_flistxattr, ENOMEM },
        { "the flags", __NR_ioctl, EIO },
    };
    for (const Case& c : cases) {
        const ChildResult child = runInChild([&] {
            answerSystemCalls({ { c.call, c.error } });
            return writeError(path("graf.bmp"), newBytes());
        });
        if (child.status == kSkipStatus)
            GTEST_SKIP() << child.report;
        ASSERT_EQ(child.status, 0) << c.what << ": " << child.report;
        EXPECT_EQ(child.report, sg::cannotCreateFileMessage(path("graf.bmp"), c.error)) << c.what;
        EXPECT_EQ(readFile(path("graf.bmp")), textBytes("previous picture")) << c.what;
        EXPECT_EQ(metadataOf(path("graf.bmp")), before) << c.what;
        EXPECT_EQ(entriesOf(folder()), "graf.bmp") << c.what;
    }
}

TEST_F(FileWrite, InPlaceWriteWhereNothingCanBeReservedLeavesAFullDisksFileAsItWas)
{
    // ext3 has no fallocate(): the growth past the old end is written first,
    // which takes every block (data and indirect) the new bytes need, so a
    // disk too small fails before a byte of the old file changes.
    if (const std::string why = makeDisk("4M", "mkfs.ext3 -q -F -b 1024 -m 0"); !why.empty())
        GTEST_SKIP() << "ext3: " << why;
    const std::string disk = path("disk");
    const ChildResult child = runInChild([&] {
        mountDisk();
        const Bytes previous(900000, 'p');
        writeFile(disk + "/graf.bmp", previous);
        // The rest taken but for room for the new file's growth and no
        // more: none for the indirect blocks that address it.
        if (::chmod((disk + "/graf.bmp").c_str(), 0666) != 0 || ::chmod(disk.c_str(), 0755) != 0)
            return errnoText("set up the disk");
        const std::uint64_t growth = manyBytes().size() - previous.size();
        const auto freeSpace = [&] {
            struct statvfs space {};
            ::statvfs(disk.c_str(), &space);
            return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        };
        if (freeSpace() > growth + 65536)
            writeFile(disk + "/filler", Bytes(freeSpace() - growth - 65536, 'f'));
        {
            std::ofstream more(disk + "/more", std::ios::binary);
            while (freeSpace() > growth + 1024 && more.write("0123456789abcdef", 16).flush()) {
            }
        }
        if (freeSpace() < growth)
            return "the disk could not be filled to the point wanted: " + std::to_string(freeSpace()) + " bytes free";
        becomeNobodyIfRoot();
        std::string report = writeError(disk + "/graf.bmp", manyBytes());
        if (readFile(disk + "/graf.bmp") != previous)
            report += "; the file changed (" + std::to_string(readFile(disk + "/graf.bmp").size()) + " bytes)";
        return report;
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error");
}

TEST_F(FileWrite, OnACopyOnWriteFileSystemAFullDiskCanLeaveAFileWrittenInPlaceIncomplete)
{
    // The limit of the reservation: btrfs writes every overwritten block
    // anew, and reserves nothing for blocks the file has already, so a disk
    // with less room than the file fails part-way through a write in place.
    // The save says so, as a write error that leaves the file incomplete.
    if (const std::string why = makeDisk("128M", "mkfs.btrfs -q -f"); !why.empty())
        GTEST_SKIP() << "btrfs: " << why;
    const std::string disk = path("disk");
    const ChildResult child = runInChild([&] {
        mountDisk();
        const Bytes previous(manyBytes().size(), 'p');
        writeFile(disk + "/graf.bmp", previous);
        if (::chmod((disk + "/graf.bmp").c_str(), 0666) != 0 || ::chmod(disk.c_str(), 0755) != 0)
            return errnoText("set up the disk");
        // Full, but for 600 KB: less than the file, more than any growth.
        if (const std::string filled = shell("sync; dd if=/dev/zero of='" + disk + "/filler' bs=64k >/dev/null 2>&1;"
                + " sync; truncate -s -600K '" + disk + "/filler' && sync");
            !filled.empty())
            return filled;
        becomeNobodyIfRoot();
        const Bytes bytes = manyBytes();
        try {
            sg::FileReplacement file(disk + "/graf.bmp", bytes.size());
            if (file.way() != sg::FileReplacement::Way::InPlace)
                return std::string("not written in place");
            file.write(bytes.data(), bytes.size());
            file.commit();
        } catch (const sg::WriteError& error) {
            return std::string(error.what()) + " (" + sg::causeText(error.cause()) + ")"
                + (error.leftIncomplete() ? ", incomplete" : ", as it was");
        }
        return std::string("saved whole");
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error (No space left on device), incomplete");
}

TEST_F(FileWrite, BindMountedFileIsWrittenInPlace)
{
    // No rename can replace a mount point; a plain write can write it.
    const Bytes previous = manyBytes();
    writeFile(path("real.bmp"), previous);
    writeFile(path("graf.bmp"), textBytes("under the mount"));
    const ChildResult child = runInChild([&] {
        skipIf(sg::testing::enterPrivateMounts());
        if (::mount(path("real.bmp").c_str(), path("graf.bmp").c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw Skip(errnoText("cannot bind a file here"));
        std::string report = writeError(path("graf.bmp"), newBytes());
        if (readFile(path("graf.bmp")) != newBytes())
            report += "; the mounted name does not hold the new file";
        return report + "; folder: " + entriesOf(folder());
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "; folder: graf.bmp real.bmp");
    EXPECT_EQ(byteDifference(readFile(path("real.bmp")), newBytes()), "") << "the mounted file";
    EXPECT_EQ(readFile(path("graf.bmp")), textBytes("under the mount"));
}

TEST_F(FileWrite, ConcurrentSavesToOneNameAllSucceedAndTheLastWins)
{
    // Eight saves at once, over and over, to a name that exists and to one
    // that does not: none fails, and the name ends with one of them, whole.
    constexpr int kSavers = 8;
    std::vector<Bytes> pictures;
    for (int i = 0; i < kSavers; ++i)
        pictures.push_back(Bytes(65536 + 1000 * static_cast<std::size_t>(i), static_cast<std::uint8_t>('a' + i)));
    for (const bool exists : { true, false }) {
        const char* what = exists ? "a name that exists" : "a new name";
        std::vector<std::string> errors;
        std::mutex lock;
        for (int round = 0; round < 20; ++round) {
            if (exists)
                writeFile(path("graf.bmp"), textBytes("previous picture"));
            else
                std::filesystem::remove(path("graf.bmp"));
            std::atomic<int> ready { 0 };
            std::vector<std::thread> savers;
            for (int i = 0; i < kSavers; ++i) {
                savers.emplace_back([&, i] {
                    ++ready;
                    while (ready.load() < kSavers) {
                    }
                    for (int again = 0; again < (exists ? 3 : 1); ++again) {
                        const std::string error = writeError(path("graf.bmp"), pictures[static_cast<std::size_t>(i)]);
                        if (!error.empty()) {
                            const std::lock_guard<std::mutex> guard(lock);
                            errors.push_back(error);
                        }
                    }
                });
            }
            for (std::thread& saver : savers)
                saver.join();
            const Bytes result = readFile(path("graf.bmp"));
            EXPECT_TRUE(std::find(pictures.begin(), pictures.end(), result) != pictures.end())
                << what << ", round " << round << ": " << result.size() << " bytes, none of the pictures whole";
            EXPECT_EQ(entriesOf(folder()), "graf.bmp") << what << ", round " << round;
        }
        EXPECT_EQ(errors.size(), 0u) << what << ": " << errors.size() << " saves failed, the first: "
                                     << (errors.empty() ? "" : errors.front());
    }
}

// ---- Write errors: the cause -------------------------------------------------

TEST_F(FileWrite, WriteErrorGivesItsCauseAndWhetherTheFileIsIncomplete)
{
    // A file-size limit ends a replacement (the old file whole); an error
    // part-way through a file written in place (uid 65534 may write it but
    // not its folder) leaves it incomplete, and says so.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    makeFolder("locked", 0755);
    writeFile(path("graf.bmp"), textBytes("previous picture"));
    writeFile(path("locked/graf.bmp"), manyBytes());
    ASSERT_EQ(::chmod(path("locked/graf.bmp").c_str(), 0666), 0);
    const Bytes bytes = manyBytes();
    const auto described = [](const sg::WriteError& error) {
        return std::string(error.what()) + " (" + sg::causeText(error.cause()) + ")"
            + (error.leftIncomplete() ? ", incomplete " : ", ") + error.file();
    };
    const ChildResult child = runInChild([&] {
        std::string report;
        {
            sg::testing::FileSizeLimit limit;
            skipIf(limit.apply(100000));
            try {
                sg::FileReplacement file(path("graf.bmp"), 200000, "shown name");
                file.write(bytes.data(), 200000);
            } catch (const sg::WriteError& error) {
                report += described(error);
            }
        }
        becomeNobodyIfRoot();
        if (::access(path("locked").c_str(), W_OK) == 0)
            throw Skip("uid 65534 may write the folder here; nothing to show");
        sg::FileReplacement file(path("locked/graf.bmp"), bytes.size(), "locked one");
        if (file.way() != sg::FileReplacement::Way::InPlace || file.reason() != sg::FileReplacement::Reason::FolderRefuses)
            return report + "|not written in place for its folder";
        file.write(bytes.data(), bytes.size() / 2);
        answerSystemCalls(everyWrite(EIO));
        try {
            file.write(bytes.data() + bytes.size() / 2, bytes.size() / 2);
        } catch (const sg::WriteError& error) {
            report += "|" + described(error);
        }
        return report;
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error (File too large), shown name"
                            "|Stream write error (Input/output error), incomplete locked one");
    EXPECT_EQ(readFile(path("graf.bmp")), textBytes("previous picture"));
    EXPECT_EQ(entriesOf(folder()), "graf.bmp locked");
}

} // namespace
