// The only place of the tools that asks the system about files.
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commandline.h"
#include "status.h"

namespace {

namespace fs = std::filesystem;

std::string Reason() { return std::string(" (") + std::strerror(errno) + ")."; }

// The file a path leads to through its symbolic links, also when the last
// link names a file yet to be made.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        const std::string link = fs::read_symlink(path, error).string();
        if (error || link.empty())
            throw BadInput{path + ": the link cannot be followed (" + error.message() + ")."};
        const size_t slash = path.rfind('/');
        path =
            link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    throw BadInput{path + ": the links lead round in a circle."};
}

// A name beside the file that no file has, taken at once, so that no other
// file is ever written over.
std::string ReserveTemp(const std::string& path) {
    for (int n = 0;; ++n) {
        const std::string name = path + ".part" + (n ? std::to_string(n) : "");
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) throw BadInput{path + ": the file cannot be written" + Reason()};
    }
}

}  // namespace

PendingOutput::PendingOutput(const std::string& path, const std::vector<std::string>& inputs) {
    if (path == "-") {
        fStdout = true;
        fTemp = NewTempFile();
        return;
    }
    std::error_code error;
    const fs::file_status output = fs::status(path, error);
    const bool exists = fs::exists(output);
    for (const std::string& name : inputs) {
        if (exists && fs::equivalent(name, path, error))
            throw BadInput{path + " is the input " + name + "; the output must be another file."};
    }
    fInPlace = exists && !fs::is_regular_file(output) && !fs::is_directory(output);
    fPath = fInPlace ? path : FollowLinks(path);
    fTemp = fInPlace ? path : ReserveTemp(fPath);
}

PendingOutput::~PendingOutput() {
    if ((!fCommitted || fStdout) && !fInPlace) std::remove(fTemp.c_str());
}

void PendingOutput::Commit() {
    if (fStdout)
        CopyToStdout(fTemp);
    else if (!fInPlace) {
        // Replaces an existing file on every system, unlike std::rename.
        std::error_code error;
        fs::rename(fTemp, fPath, error);
        if (error)
            throw BadInput{fPath + ": the finished file cannot be put in place (" +
                           error.message() + ")."};
    }
    fCommitted = true;
}

Progress::Progress()
    : fShown(isatty(STDERR_FILENO) ? 0 : -1), fStart(Clock::now()), fLast(fStart) {}

Progress::~Progress() {
    if (fShown > 0) std::fprintf(stderr, "\r%ld cases\033[K\n", fCases);
}

void Progress::Show() {
    const Clock::time_point now = Clock::now();
    if (now - fStart < std::chrono::seconds(1) || now - fLast < std::chrono::milliseconds(500))
        return;
    fLast = now;
    const double seconds = std::chrono::duration<double>(now - fStart).count();
    std::fprintf(stderr, "\r%ld cases, %.0f a second\033[K", fCases, fCases / seconds);
    ++fShown;
}
