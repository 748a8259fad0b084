// The descriptor calls over the C runtime's low-level files on Windows, over
// POSIX elsewhere. Large-file safe: offsets are 64-bit whatever the build's
// default.
#define _FILE_OFFSET_BITS 64

#include "qorafile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <share.h>
#include <windows.h>

#include <string>
#else
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");
#endif

namespace qora {

namespace {

std::atomic<bool> gFaultArmed{false};
FileFault gFault;
std::atomic<int64_t> gFaultCount{0};

// Whether this call is the one to fail; errno is set when it is.
bool Faulted(FileCall call) {
    if (!gFaultArmed.load(std::memory_order_relaxed) || (gFault.calls & call) == 0) return false;
    if (gFaultCount.fetch_add(1) + 1 != gFault.failAt) return false;
    errno = gFault.error;
    return true;
}

#if defined(_WIN32)

// The name as the wide calls take it; false when it is not UTF-8.
bool WideName(const char* utf8Name, std::wstring& wide) {
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name, -1, nullptr, 0);
    if (size <= 0) return false;
    wide.resize(size);
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Name, -1, &wide[0], size) == size;
}

// Binary always; the access hints become the runtime's caching hints.
int OpenFlags(const FileAccess& access) {
    int flags = _O_BINARY | _O_NOINHERIT | (access.randomHint ? _O_RANDOM : _O_SEQUENTIAL);
    if (access.shortLived) flags |= _O_SHORT_LIVED;
    if (access.read && access.write) {
        flags |= _O_RDWR;
    } else if (access.write) {
        flags |= _O_WRONLY;
    } else {
        flags |= _O_RDONLY;
    }
    if (access.create) flags |= _O_CREAT;
    if (access.truncate) flags |= _O_TRUNC;
    if (access.append) flags |= _O_APPEND;
    return flags;
}

int SystemOpen(const char* utf8Name, const FileAccess& access) {
    std::wstring name;
    if (!WideName(utf8Name, name)) {
        errno = ENOENT;
        return -1;
    }
    return ::_wsopen(name.c_str(), OpenFlags(access), access.denyNone ? _SH_DENYNO : _SH_DENYWR,
                     _S_IREAD | _S_IWRITE);
}

int64_t SystemRead(int fd, void* buffer, uint32_t count) { return ::_read(fd, buffer, count); }
int64_t SystemWrite(int fd, const void* buffer, uint32_t count) {
    return ::_write(fd, buffer, count);
}
int64_t SystemSeek(int fd, int64_t offset, int whence) { return ::_lseeki64(fd, offset, whence); }
int SystemClose(int fd) { return ::_close(fd); }

int SystemRemove(const char* utf8Name) {
    std::wstring name;
    if (!WideName(utf8Name, name)) {
        errno = ENOENT;
        return -1;
    }
    return ::_wremove(name.c_str());
}

#else

int OpenFlags(const FileAccess& access) {
    int flags = O_CLOEXEC;
    if (access.read && access.write) {
        flags |= O_RDWR;
    } else if (access.write) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (access.create) flags |= O_CREAT;
    if (access.truncate) flags |= O_TRUNC;
    if (access.append) flags |= O_APPEND;
    return flags;
}

int SystemOpen(const char* utf8Name, const FileAccess& access) {
    int fd;
    // Read and write for everyone the umask allows, as any new file gets here.
    do {
        fd = ::open(utf8Name, OpenFlags(access), 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // POSIX knows no sharing modes: denyNone and the deny-write default are
    // both left to the openers. The access hints become read-ahead advice.
    ::posix_fadvise(fd, 0, 0, access.randomHint ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
    return fd;
}

int64_t SystemRead(int fd, void* buffer, uint32_t count) { return ::read(fd, buffer, count); }
int64_t SystemWrite(int fd, const void* buffer, uint32_t count) {
    return ::write(fd, buffer, count);
}
int64_t SystemSeek(int fd, int64_t offset, int whence) {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}
int SystemClose(int fd) { return ::close(fd); }
int SystemRemove(const char* utf8Name) { return ::unlink(utf8Name); }

#endif

}  // namespace

void InjectFileFault(const FileFault& fault) {
    gFaultArmed = false;
    gFault = fault;
    gFaultCount = 0;
    gFaultArmed = fault.failAt > 0;
}

int64_t CountedFileCalls() { return gFaultCount; }

int FileOpen(const char* utf8Name, const FileAccess& access) {
    if (Faulted(kFileOpen)) return -1;
    return SystemOpen(utf8Name, access);
}

int64_t FileRead(int fd, void* buffer, uint32_t count) {
    if (Faulted(kFileRead)) return -1;
    char* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t got = SystemRead(fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

int64_t FileWrite(int fd, const void* buffer, uint32_t count) {
    if (Faulted(kFileWrite)) return gFault.shortWrite ? FileWrite(fd, buffer, count / 2) : -1;
    const char* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const int64_t put = SystemWrite(fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (put == 0) break;
        done += put;
    }
    return done;
}

int64_t FileSeek(int fd, int64_t offset, int origin) {
    if (Faulted(kFileSeek)) return -1;
    return SystemSeek(fd, offset, origin);
}

int FileClose(int fd) {
    // A close interrupted by a signal has still released the descriptor on
    // Linux: retrying could close a descriptor another thread just got.
    int rc = SystemClose(fd);
    return rc < 0 && errno != EINTR ? -1 : 0;
}

int FileRemove(const char* utf8Name) { return SystemRemove(utf8Name); }

}  // namespace qora
