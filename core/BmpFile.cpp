// SPDX-License-Identifier: MIT
#include "BmpFile.h"

#include "Error.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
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

[[noreturn]] void throwCannotCreate(const std::string& path, int errnum)
{
    throw Error(cannotCreateFileMessage(path, errnum));
}

[[noreturn]] void throwStreamWriteError()
{
    throw Error(std::string(kStreamWriteError));
}

// open() and openat() go on after a signal: opening a FIFO waits for a
// reader, and a handler may interrupt that wait.
int openRetrying(int folder, const std::string& name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::openat(folder, name.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Returns 0 or the errno of the failure.
int syncRetrying(int fd)
{
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Returns 0 or the errno of a failed close. On Linux the descriptor is gone
// even when close() reports EINTR, and the data was flushed before, so EINTR
// is no failure.
int closeChecked(int fd)
{
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

// An open descriptor, closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
    }

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    // Returns 0 or the errno of a failed close.
    int close()
    {
        const int result = closeChecked(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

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

// Where the bytes go: a name inside a folder, with the links of the last
// component already followed.
struct Target {
    std::string folder;
    std::string name;
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names once symbolic links are followed: saving through a
// link replaces the file it points to, not the link, and a dangling link
// names the file it would point to. Returns 0 or an errno; a loop of links is
// ELOOP, never a reason to replace one of the links.
int followLinks(const std::string& path, std::string& resolved)
{
    // The limit the kernel itself puts on links followed in one lookup.
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return errno;
            resolved = current; // a new name, or one in a missing folder
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = current;
            return 0;
        }
        // st_size is the link's length, but the link may change meanwhile:
        // a result that fills the buffer means read again with a bigger one.
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        for (;;) {
            const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
            if (length < 0)
                return errno;
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.empty())
            return ENOENT;
        if (target.front() != '/' && current.find('/') != std::string::npos) {
            const std::string folder = folderOf(current);
            target = (folder == "/" ? folder : folder + "/") + target;
        }
        current = std::move(target);
    }
    return ELOOP;
}

// Only a folder is named with a trailing "/". The system answers a request to
// create such a name with EISDIR, or with the reason its folder cannot be
// reached; so does this.
[[noreturn]] void refuseFolderName(const std::string& path, std::string name)
{
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    struct stat info {};
    if (name != "/" && ::stat(folderOf(name).c_str(), &info) != 0)
        throwCannotCreate(path, errno);
    throwCannotCreate(path, EISDIR);
}

// Splits the user's path into folder and name, throwing "Cannot create file"
// for paths that can never name a file to create.
Target targetOf(const std::string& path)
{
    if (path.empty())
        throwCannotCreate(path, ENOENT);
    if (path.back() == '/')
        refuseFolderName(path, path);
    std::string resolved;
    if (const int error = followLinks(path, resolved))
        throwCannotCreate(path, error);
    if (resolved.back() == '/') // a link to "folder/"
        refuseFolderName(path, resolved);
    const std::size_t slash = resolved.find_last_of('/');
    return { folderOf(resolved), slash == std::string::npos ? resolved : resolved.substr(slash + 1) };
}

std::uint64_t randomNumber()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value))
        return value;
    // Without the kernel's random numbers a clock still gives distinct names;
    // O_EXCL keeps a guessed name harmless.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(ticks) * 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(::getpid());
}

// The new file in the target's folder that becomes the target by a rename.
// Unless kept, it is closed and removed when it goes out of scope, whatever
// failed, so no temporary file is ever left behind.
class TemporaryFile {
public:
    explicit TemporaryFile(int folder)
        : m_folder(folder)
    {
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        const int saved = errno;
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.empty())
            ::unlinkat(m_folder, m_name.c_str(), 0);
        errno = saved;
    }

    // Creates a file that did not exist, with O_EXCL so that nothing already
    // there (a file, a planted link) is ever opened. The name is short
    // whatever the target's length, so a valid target name never makes the
    // temporary name too long. Returns 0 or the errno of the failure.
    int create(const std::string& targetName, mode_t mode)
    {
        const std::string stem = "." + targetName.substr(0, 40) + ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomNumber()));
            const std::string name = stem + suffix + ".tmp";
            m_fd = openRetrying(m_folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (m_fd >= 0) {
                m_name = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }

    // Returns 0 or the errno of a failed close.
    int close()
    {
        const int result = closeChecked(m_fd);
        m_fd = -1;
        return result;
    }
    void keep() { m_name.clear(); }

private:
    int m_folder;
    int m_fd = -1;
    std::string m_name;
};

// A target that is neither a regular file nor a folder (a device, a FIFO) is
// written in place: replacing it by a regular file would be wrong. Returns
// false, having written nothing, when what was opened turns out to be a
// regular file after all (it was swapped meanwhile), as writing over one in
// place could leave it half old, half new.
bool writeInPlace(const std::string& path, int folder, const std::string& name,
    const std::vector<std::uint8_t>& bytes)
{
    Descriptor file(openRetrying(folder, name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!file.isOpen())
        throwCannotCreate(path, errno);
    struct stat info {};
    if (::fstat(file.fd(), &info) == 0 && S_ISREG(info.st_mode))
        return false;
    if (writeAll(file.fd(), bytes) != 0 || file.close() != 0)
        throwStreamWriteError();
    return true;
}

// Gives the temporary file the owner and mode of the file it replaces. The
// owner first: changing it clears the set-user-ID and set-group-ID bits,
// which the mode then puts back. Failures are not errors: the bytes are what
// matters, and a file left at 0600 is safer, not looser.
void keepOwnerAndMode(int fd, const struct stat& replaced)
{
    if (::geteuid() == 0)
        (void)!::fchown(fd, replaced.st_uid, replaced.st_gid);
    else if (replaced.st_gid != ::getegid())
        (void)!::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid); // allowed when the user is in that group
    (void)!::fchmod(fd, replaced.st_mode & 07777);
}

} // namespace

std::vector<std::uint8_t> encodeBmp(const Raster& raster)
{
    const auto width = static_cast<std::uint64_t>(raster.width());
    const auto height = static_cast<std::uint64_t>(raster.height());
    const std::uint64_t rowBytes = width * 4; // 32-bit rows need no padding to 4 bytes
    const std::uint64_t pixelBytes = rowBytes * height;
    if (pixelBytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize)
        throw Error(std::strerror(EFBIG));

    std::vector<std::uint8_t> out;
    out.reserve(kBmpHeaderSize + static_cast<std::size_t>(pixelBytes));
    out.push_back('B');
    out.push_back('M');
    putU32(out, static_cast<std::uint32_t>(kBmpHeaderSize + pixelBytes)); // file size
    putU16(out, 0);                                                       // reserved
    putU16(out, 0);                                                       // reserved
    putU32(out, kBmpHeaderSize);                                          // offset of the pixel data

    putU32(out, 40);                                // information header size
    putI32(out, raster.width());                    // width
    putI32(out, raster.height());                   // positive: rows stored bottom-up
    putU16(out, 1);                                 // planes
    putU16(out, 32);                                // bits per pixel
    putU32(out, 0);                                 // compression: none
    putU32(out, static_cast<std::uint32_t>(pixelBytes)); // size of the pixel data
    putI32(out, 0);                                 // horizontal resolution
    putI32(out, 0);                                 // vertical resolution
    putU32(out, 0);                                 // colours used: none above 8 bits per pixel
    putU32(out, 0);                                 // important colours

    // Sized once and filled a pixel at a time: a push_back a byte costs more
    // than everything else in a save. In memory a pixel's bytes are already
    // blue, green, red, 0xff on this little-endian machine; the file wants 0
    // in the unused byte.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are copied as little-endian words");
    const std::size_t headerEnd = out.size();
    out.resize(headerEnd + static_cast<std::size_t>(pixelBytes));
    std::uint8_t* next = out.data() + headerEnd;
    for (int y = raster.height() - 1; y >= 0; --y) {
        const std::uint32_t* row = raster.data() + static_cast<std::size_t>(y) * width;
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x] & 0x00ffffffu;
            std::memcpy(next, &pixel, sizeof pixel);
            next += sizeof pixel;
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
    const Target target = targetOf(path);

    // Every later step names the file relative to this descriptor, so they
    // all act in the one folder even if its path is renamed meanwhile. O_PATH
    // needs no read permission: a folder the user may write and enter will do.
    const Descriptor folder(openRetrying(AT_FDCWD, target.folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        throwCannotCreate(path, errno);

    struct stat existing {};
    bool exists = ::fstatat(folder.fd(), target.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        throwCannotCreate(path, errno);
    if (exists && S_ISLNK(existing.st_mode))
        throwCannotCreate(path, ELOOP); // a link that appeared after the links were followed
    if (exists && S_ISDIR(existing.st_mode))
        throwCannotCreate(path, EISDIR);
    if (exists && !S_ISREG(existing.st_mode) && writeInPlace(path, folder.fd(), target.name, bytes))
        return;

    if (exists) {
        // The file is replaced, not written, so check first that the user may
        // write it: a file they may not change must stay refused. Opening it
        // asks the system itself (permissions, ACLs, a read-only mount, an
        // immutable or running file), and its fstat describes what is replaced.
        const Descriptor probe(openRetrying(folder.fd(), target.name,
            O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        if (!probe.isOpen())
            throwCannotCreate(path, errno);
        if (::fstat(probe.fd(), &existing) != 0)
            throwCannotCreate(path, errno);
    }

    // A replacement starts private and takes the old file's mode below; a new
    // file asks for 0666 and gets what the umask leaves.
    TemporaryFile temp(folder.fd());
    if (const int error = temp.create(target.name, exists ? 0600 : 0666))
        throwCannotCreate(path, error);
    if (exists)
        keepOwnerAndMode(temp.fd(), existing);
    if (writeAll(temp.fd(), bytes) != 0 || syncRetrying(temp.fd()) != 0 || temp.close() != 0)
        throwStreamWriteError();
    if (::renameat(folder.fd(), temp.name().c_str(), folder.fd(), target.name.c_str()) != 0)
        throwCannotCreate(path, errno);
    temp.keep();

    // Make the rename itself durable; the new file is complete either way.
    const Descriptor readable(openRetrying(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.isOpen())
        syncRetrying(readable.fd());
}

void saveBmp(const Raster& raster, const std::string& path)
{
    writeFileReplacing(path, encodeBmp(raster));
}

} // namespace sg
