// SPDX-License-Identifier: MIT
// The floor of a render call: the least any program can do to leave the same
// picture file with the same safety. A static C program that execs, fills one
// buffer with a BMP of the requested size (the header, then white pixels,
// each touched once) and replaces the file the way a save does: a temporary
// beside the target, write, fsync, rename, fsync of the folder.
//
//   sinegraph-floor [--size WxH] [--populate] FILE
//   sinegraph-floor [--size WxH] [--populate] --batch N FOLDER
//
// --populate maps the buffer with its pages in place (MAP_POPULATE), as
// sinegraph's raster is, instead of taking a page fault for each first
// touch: the floor of the same way of allocating.
//
// The batch writes FOLDER/floor-0000.bmp ... as one group commit: N
// temporaries written from the one buffer, one syncfs, N renames, one fsync
// of the folder. Exit status 0 when done, 1 on any failure.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char* what, const char* name)
{
    fprintf(stderr, "sinegraph-floor: %s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

static void put32(uint8_t* at, uint32_t value)
{
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
    at[2] = (uint8_t)(value >> 16);
    at[3] = (uint8_t)(value >> 24);
}

// The whole file in one buffer; *size gets its length.
static uint8_t* makePicture(long width, long height, int populate, size_t* size)
{
    const size_t pixels = (size_t)width * (size_t)height * 4;
    *size = 54 + pixels;
    uint8_t* bytes = populate ? mmap(NULL, *size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                              : malloc(*size);
    if (!bytes || bytes == MAP_FAILED) {
        errno = ENOMEM;
        die("cannot allocate", "the picture");
    }
    memset(bytes, 0, 54);
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes + 2, (uint32_t)*size);
    put32(bytes + 10, 54);
    put32(bytes + 14, 40);
    put32(bytes + 18, (uint32_t)width);
    put32(bytes + 22, (uint32_t)height);
    bytes[26] = 1;
    bytes[28] = 32;
    put32(bytes + 34, (uint32_t)pixels);
    // White with the unused fourth byte 0, one store a pixel.
    uint8_t* next = bytes + 54;
    const uint32_t white = 0x00ffffffu;
    for (size_t i = 0; i < pixels / 4; ++i, next += 4)
        memcpy(next, &white, 4);
    return bytes;
}

static void writeAll(int fd, const uint8_t* bytes, size_t size, const char* name)
{
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            die("cannot write", name);
        bytes += written;
        size -= (size_t)written;
    }
}

static void folderOf(const char* path, char* folder, size_t room)
{
    const char* slash = strrchr(path, '/');
    if (!slash)
        snprintf(folder, room, ".");
    else if (slash == path)
        snprintf(folder, room, "/");
    else
        snprintf(folder, room, "%.*s", (int)(slash - path), path);
}

static void syncFolder(const char* folder)
{
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0)
        die("cannot flush", folder);
    close(fd);
}

// The temporary's name: hidden, beside the target, unique to this process.
static void temporaryName(const char* target, char* name, size_t room)
{
    char folder[4096];
    folderOf(target, folder, sizeof folder);
    const char* base = strrchr(target, '/');
    base = base ? base + 1 : target;
    snprintf(name, room, "%s/.%s.%ld.tmp", folder, base, (long)getpid());
}

static int createTemporary(const char* name)
{
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        die("cannot create", name);
    return fd;
}

static void replaceOne(const char* target, const uint8_t* bytes, size_t size)
{
    char temporary[4200];
    temporaryName(target, temporary, sizeof temporary);
    const int fd = createTemporary(temporary);
    writeAll(fd, bytes, size, temporary);
    if (fsync(fd) != 0 || close(fd) != 0)
        die("cannot flush", temporary);
    if (rename(temporary, target) != 0)
        die("cannot rename", temporary);
    char folder[4096];
    folderOf(target, folder, sizeof folder);
    syncFolder(folder);
}

static void replaceBatch(const char* folder, long count, const uint8_t* bytes, size_t size)
{
    typedef char Name[4200];
    Name* targets = calloc((size_t)count, sizeof *targets);
    if (!targets && count > 0)
        die("cannot allocate", "the names");
    for (long i = 0; i < count; ++i) {
        snprintf(targets[i], sizeof targets[i], "%s/floor-%04ld.bmp", folder, i);
        char temporary[4200];
        temporaryName(targets[i], temporary, sizeof temporary);
        const int fd = createTemporary(temporary);
        writeAll(fd, bytes, size, temporary);
        if (close(fd) != 0)
            die("cannot close", temporary);
    }
    const int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || syncfs(folderFd) != 0)
        die("cannot flush the file system of", folder);
    for (long i = 0; i < count; ++i) {
        char temporary[4200];
        temporaryName(targets[i], temporary, sizeof temporary);
        if (rename(temporary, targets[i]) != 0)
            die("cannot rename", temporary);
    }
    if (fsync(folderFd) != 0)
        die("cannot flush", folder);
    close(folderFd);
    free(targets);
}

static void usage(void)
{
    fprintf(stderr, "usage: sinegraph-floor [--size WxH] [--populate] FILE\n"
                    "       sinegraph-floor [--size WxH] [--populate] --batch N FOLDER\n");
    exit(2);
}

int main(int argc, char** argv)
{
    long width = 862, height = 454, batch = -1;
    int populate = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (sscanf(argv[++i], "%ldx%ld", &width, &height) != 2 || width < 1 || height < 1
                || width > 16384 || height > 16384)
                usage();
        } else if (strcmp(argv[i], "--populate") == 0) {
            populate = 1;
        } else if (strcmp(argv[i], "--batch") == 0 && i + 1 < argc) {
            batch = strtol(argv[++i], NULL, 10);
            if (batch < 1)
                usage();
        } else {
            usage();
        }
    }
    if (i + 1 != argc)
        usage();

    size_t size = 0;
    uint8_t* bytes = makePicture(width, height, populate, &size);
    if (batch < 0)
        replaceOne(argv[i], bytes, size);
    else
        replaceBatch(argv[i], batch, bytes, size);
    if (populate)
        munmap(bytes, size);
    else
        free(bytes);
    return 0;
}
