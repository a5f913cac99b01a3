// SPDX-License-Identifier: MIT
#include "BmpFile.h"

#include "Error.h"
#include "Raster.h"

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

constexpr std::uint32_t kMarked = 0xff123456u; // red 0x12, green 0x34, blue 0x56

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

std::uint32_t fieldAt(const Bytes& bytes, std::size_t offset, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    return value;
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

// The text of the Error a save throws, or "" when it succeeds.
std::string saveError(const sg::Raster& raster, const std::string& path)
{
    try {
        sg::saveBmp(raster, path);
        return "";
    } catch (const sg::Error& error) {
        return error.what();
    }
}

sg::Raster designedPicture()
{
    sg::Raster raster(862, 454);
    raster.setPixel(861, 0, kMarked); // top-right: the last pixel of the file
    return raster;
}

sg::Raster tinyPicture()
{
    sg::Raster raster(3, 2);
    raster.setPixel(0, 0, kMarked); // top-left
    return raster;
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

// ---- Encoding -------------------------------------------------------------

TEST(BmpEncode, TinyAsymmetricPictureByteByByte)
{
    // 3 x 2, white with the top-left pixel marked: a row flip moves the mark
    // to the second stored row, a column flip to the third pixel, a channel
    // swap reorders 56 34 12.
    const Bytes expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, // size, width, height, planes, bits
        0, 0, 0, 0, 24, 0, 0, 0,                        // compression, pixel data size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // resolutions, colours, important colours
        0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, // bottom row
        0x56, 0x34, 0x12, 0, 0xff, 0xff, 0xff, 0, 0xff, 0xff, 0xff, 0, // top row
    };
    EXPECT_EQ(firstDifference(sg::encodeBmp(tinyPicture()), expected), "");
}

struct HeaderField {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::uint32_t expected;
};

TEST(BmpEncode, HeaderFieldsAtDesignedSize)
{
    const Bytes bytes = sg::encodeBmp(designedPicture());
    ASSERT_EQ(bytes.size(), 1565446u);
    const HeaderField fields[] = {
        { "signature \"BM\"", 0, 2, 'B' | 'M' << 8 },
        { "file size", 2, 4, 1565446 },
        { "reserved 1", 6, 2, 0 },
        { "reserved 2", 8, 2, 0 },
        { "pixel data offset", 10, 4, 54 },
        { "information header size", 14, 4, 40 },
        { "width", 18, 4, 862 },
        { "height (positive: bottom-up)", 22, 4, 454 },
        { "planes", 26, 2, 1 },
        { "bits per pixel", 28, 2, 32 },
        { "compression", 30, 4, 0 },
        { "pixel data size", 34, 4, 454 * 3448 },
        { "horizontal resolution", 38, 4, 0 },
        { "vertical resolution", 42, 4, 0 },
        { "colours used", 46, 4, 0 },
        { "important colours", 50, 4, 0 },
    };
    for (const HeaderField& field : fields)
        EXPECT_EQ(fieldAt(bytes, field.offset, field.size), field.expected) << field.name;

    // The top row is stored last, at 54 + 453 rows of 3,448 bytes; its last
    // pixel is the marked top-right one.
    const std::size_t topRight = 54 + 453 * 3448 + 861 * 4;
    EXPECT_EQ(firstDifference(Bytes(bytes.begin() + topRight, bytes.end()), { 0x56, 0x34, 0x12, 0 }), "");
    EXPECT_EQ(firstDifference(Bytes(bytes.begin() + 54, bytes.begin() + 58), { 0xff, 0xff, 0xff, 0 }), "")
        << "bottom-left pixel";
}

TEST(BmpEncode, OnePixelAndEmptyPicturesGiveHeaderSizes)
{
    struct Case {
        int width, height;
        std::size_t fileSize;
    };
    const Case cases[] = { { 1, 1, 58 }, { 0, 0, 54 }, { 0, 3, 54 }, { 4, 0, 54 } };
    for (const Case& c : cases) {
        const Bytes bytes = sg::encodeBmp(sg::Raster(c.width, c.height));
        const std::string which = std::to_string(c.width) + " x " + std::to_string(c.height);
        ASSERT_EQ(bytes.size(), c.fileSize) << which;
        EXPECT_EQ(fieldAt(bytes, 2, 4), c.fileSize) << which << ": file size";
        EXPECT_EQ(fieldAt(bytes, 18, 4), static_cast<std::uint32_t>(c.width)) << which << ": width";
        EXPECT_EQ(fieldAt(bytes, 22, 4), static_cast<std::uint32_t>(c.height)) << which << ": height";
        EXPECT_EQ(fieldAt(bytes, 34, 4), c.fileSize - 54) << which << ": pixel data size";
    }
    const Bytes one = sg::encodeBmp(sg::Raster(1, 1));
    EXPECT_EQ(firstDifference(Bytes(one.begin() + 54, one.end()), { 0xff, 0xff, 0xff, 0 }), "");
}

TEST(BmpMessages, CannotCreateFileNamesPathAndCause)
{
    EXPECT_EQ(sg::cannotCreateFileMessage("/home/a b/graf.bmp", ENOENT),
        "Cannot create file \"/home/a b/graf.bmp\". No such file or directory");
    EXPECT_EQ(sg::cannotCreateFileMessage("graf", EACCES), "Cannot create file \"graf\". Permission denied");
    EXPECT_EQ(sg::kStreamWriteError, "Stream write error");
}

// ---- Writing --------------------------------------------------------------

class BmpFileWrite : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sinegraph-bmp-XXXXXX").string();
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

TEST_F(BmpFileWrite, NewFileGetsTheBytes)
{
    EXPECT_EQ(saveError(tinyPicture(), path("graf")), "");
    EXPECT_EQ(firstDifference(readFile(path("graf")), sg::encodeBmp(tinyPicture())), "");
    EXPECT_EQ(entriesOf(folder()), "graf");
}

TEST_F(BmpFileWrite, ExistingFileIsReplacedWholly)
{
    // The old file is larger, so anything not truncated would show.
    writeFile(path("graf.ico"), sg::encodeBmp(designedPicture()));
    EXPECT_EQ(saveError(tinyPicture(), path("graf.ico")), "");
    EXPECT_EQ(firstDifference(readFile(path("graf.ico")), sg::encodeBmp(tinyPicture())), "");
    EXPECT_EQ(entriesOf(folder()), "graf.ico");
}

TEST_F(BmpFileWrite, LongestFileNameIsSaved)
{
    const std::string name(255, 'g');
    EXPECT_EQ(saveError(tinyPicture(), path(name)), "");
    EXPECT_EQ(firstDifference(readFile(path(name)), sg::encodeBmp(tinyPicture())), "");
    EXPECT_EQ(entriesOf(folder()), name);
}

TEST_F(BmpFileWrite, ReplacedFileKeepsItsMode)
{
    for (const mode_t mode : { 0640, 0604 }) {
        writeFile(path("graf.bmp"), textBytes("previous picture"));
        ASSERT_EQ(::chmod(path("graf.bmp").c_str(), mode), 0);
        EXPECT_EQ(saveError(tinyPicture(), path("graf.bmp")), "");
        struct stat info {};
        ASSERT_EQ(::stat(path("graf.bmp").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << "old mode 0" << mode;
        EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), sg::encodeBmp(tinyPicture())), "");
    }
}

TEST_F(BmpFileWrite, NewFileFollowsTheUmask)
{
    const ChildResult child = runInChild([&] {
        ::umask(027);
        return saveError(tinyPicture(), path("graf.bmp"));
    });
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "");
    struct stat info {};
    ASSERT_EQ(::stat(path("graf.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << std::oct << "mode 0" << (info.st_mode & 07777);
}

TEST_F(BmpFileWrite, RootKeepsTheOwnerOfAReplacedFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    writeFile(path("graf.bmp"), textBytes("previous picture"));
    ASSERT_EQ(::chown(path("graf.bmp").c_str(), 65534, 65534), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(path("graf.bmp").c_str(), 0640), 0);
    EXPECT_EQ(saveError(tinyPicture(), path("graf.bmp")), "");
    struct stat info {};
    ASSERT_EQ(::stat(path("graf.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u) << std::oct << "mode 0" << (info.st_mode & 07777);
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), sg::encodeBmp(tinyPicture())), "");
}

TEST_F(BmpFileWrite, RelativeNameIsSavedInTheCurrentFolder)
{
    const ChildResult child = runInChild([&] {
        if (::chdir(folder().c_str()) != 0)
            return errnoText("chdir");
        // An empty name is refused before anything is written anywhere.
        return saveError(tinyPicture(), "") + "|" + saveError(tinyPicture(), "graf.bmp");
    });
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Cannot create file \"\". No such file or directory|");
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), sg::encodeBmp(tinyPicture())), "");
    EXPECT_EQ(entriesOf(folder()), "graf.bmp");
}

TEST_F(BmpFileWrite, RelativeLinkReplacesTheFileItPointsTo)
{
    makeFolder("pictures", 0755);
    writeFile(path("pictures/graf.bmp"), textBytes("previous picture"));
    ASSERT_EQ(::symlink("pictures/graf.bmp", path("link.bmp").c_str()), 0);

    EXPECT_EQ(saveError(tinyPicture(), path("link.bmp")), "");
    EXPECT_EQ(firstDifference(readFile(path("pictures/graf.bmp")), sg::encodeBmp(tinyPicture())), "");
    struct stat info {};
    ASSERT_EQ(::lstat(path("link.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    EXPECT_EQ(std::filesystem::read_symlink(path("link.bmp")).string(), "pictures/graf.bmp");
    EXPECT_EQ(entriesOf(folder()), "link.bmp pictures");
    EXPECT_EQ(entriesOf(path("pictures")), "graf.bmp");
}

TEST_F(BmpFileWrite, DanglingLinkCreatesTheFileItNames)
{
    ASSERT_EQ(::symlink("graf.bmp", path("link.bmp").c_str()), 0);
    EXPECT_EQ(saveError(tinyPicture(), path("link.bmp")), "");
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), sg::encodeBmp(tinyPicture())), "");
    struct stat info {};
    ASSERT_EQ(::lstat(path("link.bmp").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    EXPECT_EQ(entriesOf(folder()), "graf.bmp link.bmp");
}

TEST_F(BmpFileWrite, LoopOfLinksIsRefusedAndKept)
{
    ASSERT_EQ(::symlink("b", path("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", path("b").c_str()), 0);
    EXPECT_EQ(saveError(tinyPicture(), path("a")),
        "Cannot create file \"" + path("a") + "\". Too many levels of symbolic links");
    for (const char* name : { "a", "b" }) {
        struct stat info {};
        ASSERT_EQ(::lstat(path(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << name << " was replaced";
    }
    EXPECT_EQ(entriesOf(folder()), "a b");
}

TEST_F(BmpFileWrite, FifoIsWrittenInPlace)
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
    const sg::Raster picture = designedPicture();
    const std::string error = saveError(picture, fifo);
    saveDone = true;
    drain.join();
    ::close(reader);

    EXPECT_EQ(error, "");
    EXPECT_EQ(firstDifference(received, sg::encodeBmp(picture)), "");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(entriesOf(folder()), "pipe.bmp");
}

TEST(BmpFileDevice, DevicesAreWrittenInPlace)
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
        EXPECT_EQ(saveError(tinyPicture(), c.path), c.error) << c.path;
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

TEST_F(BmpFileWrite, PathsThatNameNoFileAreRefused)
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
        EXPECT_EQ(saveError(tinyPicture(), c.path), "Cannot create file \"" + c.path + "\". " + c.cause);
    EXPECT_EQ(entriesOf(folder()), "graf.bmp pictures");
    EXPECT_EQ(entriesOf(path("pictures")), "");
    EXPECT_EQ(readFile(path("graf.bmp")), textBytes("previous picture"));
}

TEST_F(BmpFileWrite, WriteCutByFileSizeLimitKeepsThePreviousFile)
{
    const Bytes previous = sg::encodeBmp(tinyPicture());
    writeFile(path("graf.bmp"), previous);
    const ChildResult child = runInChild([&] {
        // Past the limit write() fails with EFBIG instead of killing us.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 100000, 100000 };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            throw Skip(errnoText("setrlimit"));
        return saveError(designedPicture(), path("graf.bmp"));
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error");
    EXPECT_EQ(firstDifference(readFile(path("graf.bmp")), previous), "");
    EXPECT_EQ(entriesOf(folder()), "graf.bmp");
}

TEST_F(BmpFileWrite, FullDiskKeepsThePreviousFile)
{
    makeFolder("small", 0755);
    const std::string small = path("small");
    const ChildResult child = runInChild([&] {
        enterPrivateMounts();
        mountTmpfs(small, "size=256k");
        const Bytes previous = textBytes("previous picture");
        writeFile(small + "/graf.bmp", previous);
        std::string report = saveError(designedPicture(), small + "/graf.bmp");
        if (readFile(small + "/graf.bmp") != previous)
            report += "; the previous file changed";
        return report + "; folder: " + entriesOf(small);
    });
    if (child.status == kSkipStatus)
        GTEST_SKIP() << child.report;
    ASSERT_EQ(child.status, 0) << child.report;
    EXPECT_EQ(child.report, "Stream write error; folder: graf.bmp");
}

TEST_F(BmpFileWrite, ReadOnlyFileSystemIsRefused)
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
        std::string report = saveError(tinyPicture(), mounted + "/graf.bmp") + "\n"
            + saveError(tinyPicture(), mounted + "/new.bmp");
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

TEST_F(BmpFileWrite, UserWithoutWriteAccessIsRefused)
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
        return saveError(tinyPicture(), path("locked/graf.bmp")) + "\n"
            + saveError(tinyPicture(), path("open/graf.bmp"));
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

TEST_F(BmpFileWrite, ImageViewerReadsTheDesignedSize)
{
    if (std::system("command -v identify >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    ASSERT_EQ(saveError(designedPicture(), path("graf.bmp")), "");
    const std::string command = "identify -format '%w x %h' '" + path("graf.bmp") + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "862 x 454");
}

} // namespace
