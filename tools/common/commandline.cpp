/*
 * Helpers both tools share for the command line: answering help, version and wrong-usage requests
 * with an exit status, naming "-" in messages, making temporary files, keeping standard input in
 * one so the library can seek it, and copying a result file to standard output. Each failure is
 * thrown as BadInput, with the system's reason from errno at the end of its message.
 */
#include "commandline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qoraio32.h"
#include "status.h"

namespace {

// Reads errno when called, so it has to run before any later call that may change errno.
std::string Reason() { return std::string(" (") + std::strerror(errno) + ")."; }

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Copies `from` to `to` to its end; false when reading or writing failed.
bool Copy(std::FILE* from, std::FILE* to) {
    // One 1 MiB buffer per copy; fread returning 0 ends the loop, at end of file or on an error.
    std::vector<char> buffer(1 << 20);
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), from)) > 0;)
        if (std::fwrite(buffer.data(), 1, n, to) != n) return false;
    // A short final read is either end of file or a read error; ferror tells the two apart.
    return !std::ferror(from);
}

}  // namespace

int Answer(Action action, const char* tool, const char* usage) {
    if (action == kHelp) std::fputs(usage, stdout);
    if (action == kVersion) std::printf("%s (qoraio32) %s\n", tool, QORAIO32_VERSION_STRING);
    if (action == kWrongUsage) std::fputs(usage, stderr);
    // kRun gives -1, so the caller goes on to do the work; kWrongUsage gives kExitUsage; kHelp and
    // kVersion give kExitDone.
    return action == kRun ? -1 : action == kWrongUsage ? kExitUsage : kExitDone;
}

std::string ShownName(const std::string& path) { return path == "-" ? "(standard input)" : path; }

std::string NewTempFile() {
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkstemp replaces the six X characters in place,
    // which is why the name's own buffer is passed.
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/qoraio-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) throw BadInput{"a temporary file cannot be made in " + name + Reason()};
    // Only the name is kept; the empty file stays for later code to open by path.
    close(fd);
    return name;
}

InputFile::InputFile(const std::string& path) : fPath(path) {
    // Any name other than "-" is used as it stands, without being opened here.
    if (path != "-") return;
    fPath = NewTempFile();
    fTemporary = true;
    std::unique_ptr<std::FILE, FileCloser> spool(std::fopen(fPath.c_str(), "wb"));
    // The file is closed through release so that a failing fclose is noticed, and the deleter does
    // not close it a second time.
    if (!spool || !Copy(stdin, spool.get()) || std::fclose(spool.release()) != 0) {
        // Taken before remove, which could change errno.
        const std::string why = Reason();
        std::remove(fPath.c_str());
        throw BadInput{"standard input cannot be kept in " + fPath + why};
    }
}

InputFile::~InputFile() {
    if (fTemporary) std::remove(fPath.c_str());
}

TemporaryFile::~TemporaryFile() { std::remove(path.c_str()); }

void CopyToStdout(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || !Copy(file.get(), stdout))
        throw BadInput{"standard output: writing failed" + Reason()};
    FinishStdout();
}

void FinishStdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw BadInput{"standard output: writing failed" + Reason()};
}
