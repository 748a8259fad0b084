// Runs a command-line tool as a user would and collects what it says.
#pragma once

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace fixture {

struct ToolRun {
    int exitCode;
    std::string output;  // stdout and stderr
};

// Tests written as POSIX shell lines (variables, pipes, links, /dev/full)
// skip where the command interpreter is the Windows one.
#if defined(_WIN32)
#define QORA_SKIP_WITHOUT_POSIX_SHELL() \
    GTEST_SKIP() << "shell lines need a POSIX shell, which this system does not have"
#else
#define QORA_SKIP_WITHOUT_POSIX_SHELL() (void)0
#endif

inline ToolRun RunTool(const std::string& command) {
    ToolRun run{-1, {}};
#if defined(_WIN32)
    // Text mode, as the tools write: line ends come back as "\n".
    std::FILE* pipe = _popen((command + " 2>&1").c_str(), "r");
#else
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
#endif
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
#if defined(_WIN32)
    run.exitCode = _pclose(pipe);
#else
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

}  // namespace fixture
