#include "BmpFile.h"

#include "Error.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sg {

namespace {

void putU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    putU16(out, value & 0xffffu);
    putU16(out, value >> 16);
}

void putI32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    putU32(out, static_cast<std::uint32_t>(value));
}

// Closes a descriptor and, unless released, removes the temporary file it wrote.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::string path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }

    // Closes the descriptor; returns 0 or the errno of a failed close.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }
    void keep() { m_path.clear(); }

private:
    int m_fd;
    std::string m_path;
};

[[noreturn]] void throwCannotCreate(const std::string& path, int errnum)
{
    throw Error(cannotCreateFileMessage(path, errnum));
}

[[noreturn]] void throwStreamWriteError()
{
    throw Error(std::string(kStreamWriteError));
}

// Writes every byte or reports the errno of the failure; a write that makes no
// progress is a failure too, never a success.
int writeAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

// The file a path names once symbolic links are followed: saving through a
// link replaces the file it points to, not the link. A dangling link names
// the file it would point to.
std::string followLinks(const std::string& path)
{
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(PATH_MAX), '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() != '/') {
            const std::size_t slash = current.find_last_of('/');
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    return current; // a loop of links: opening it reports ELOOP
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new file beside the target with O_EXCL, so nothing that already
// exists (or a link planted there) is ever opened. Mode 0666 lets the umask
// decide, as for any new file. Returns -1 with errno set on failure.
int createTemporaryBeside(const std::string& target, std::string& tempPath)
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::string stem = folderOf(target) + "/." + fileNameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        tempPath = stem + suffix + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A target that is not a regular file (a device, a FIFO) is written in place:
// replacing it by a regular file would be wrong.
void writeInPlace(const std::string& userPath, const std::string& target, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throwCannotCreate(userPath, errno);
    const int writeError = writeAll(fd, bytes);
    const int closeResult = ::close(fd);
    if (writeError != 0 || closeResult != 0)
        throwStreamWriteError();
}

} // namespace

std::vector<std::uint8_t> encodeBmp(const Raster& raster)
{
    const auto width = static_cast<std::uint32_t>(raster.width());
    const auto height = static_cast<std::uint32_t>(raster.height());
    const std::uint32_t rowBytes = width * 4; // 32-bit rows need no padding to 4 bytes
    const std::uint32_t pixelBytes = rowBytes * height;

    std::vector<std::uint8_t> out;
    out.reserve(kBmpHeaderSize + static_cast<std::size_t>(pixelBytes));
    out.push_back('B');
    out.push_back('M');
    putU32(out, kBmpHeaderSize + pixelBytes); // file size
    putU16(out, 0);                           // reserved
    putU16(out, 0);                           // reserved
    putU32(out, kBmpHeaderSize);              // offset of the pixel data

    putU32(out, 40);                               // information header size
    putI32(out, static_cast<std::int32_t>(width)); // width
    putI32(out, static_cast<std::int32_t>(height)); // positive: rows stored bottom-up
    putU16(out, 1);                                // planes
    putU16(out, 32);                               // bits per pixel
    putU32(out, 0);                                // compression: none
    putU32(out, pixelBytes);                       // size of the pixel data
    putI32(out, 0);                                // horizontal resolution
    putI32(out, 0);                                // vertical resolution
    putU32(out, 0);                                // colours used: none above 8 bits per pixel
    putU32(out, 0);                                // important colours

    for (int y = raster.height() - 1; y >= 0; --y) {
        const std::uint32_t* row = raster.data() + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            out.push_back(static_cast<std::uint8_t>(pixel));       // blue
            out.push_back(static_cast<std::uint8_t>(pixel >> 8));  // green
            out.push_back(static_cast<std::uint8_t>(pixel >> 16)); // red
            out.push_back(0);                                      // unused
        }
    }
    return out;
}

std::string cannotCreateFileMessage(std::string_view path, int errnum)
{
    std::string cause = std::strerror(errnum);
    while (!cause.empty() && (cause.back() == ' ' || cause.back() == '\n' || cause.back() == '\r' || cause.back() == '.'))
        cause.pop_back();
    return "Cannot create file \"" + std::string(path) + "\". " + cause;
}

void writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::string target = followLinks(path);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        throwCannotCreate(path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode)) {
        writeInPlace(path, target, bytes);
        return;
    }
    if (exists) {
        // The file is replaced, not written, so check first that the user may
        // write it: a file they may not change must stay refused.
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0)
            throwCannotCreate(path, errno);
        ::close(probe);
    }

    std::string tempPath;
    const int fd = createTemporaryBeside(target, tempPath);
    if (fd < 0)
        throwCannotCreate(path, errno);
    TemporaryFile temp(fd, tempPath);

    if (exists) {
        // A replaced file keeps its mode and, where we may set it, its owner.
        ::fchmod(temp.fd(), existing.st_mode & 07777);
        if (::geteuid() == 0)
            (void)!::fchown(temp.fd(), existing.st_uid, existing.st_gid);
    }
    if (writeAll(temp.fd(), bytes) != 0 || ::fsync(temp.fd()) != 0 || temp.close() != 0)
        throwStreamWriteError();
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        throwCannotCreate(path, errno);
    temp.keep();

    // Make the rename itself durable; the new file is complete either way.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void saveBmp(const Raster& raster, const std::string& path)
{
    writeFileReplacing(path, encodeBmp(raster));
}

} // namespace sg
