// What both tools do alike on the command line: the version line, "-" for
// standard input and output, and a failed write to standard output noticed.
#pragma once

#include <string>

// Exit statuses of both tools.
enum ExitStatus { kExitDone = 0, kExitFailed = 1, kExitUsage = 2 };

// What a command line asks for.
enum Action { kRun, kHelp, kVersion, kWrongUsage };

// Prints the usage (to standard output when asked for, else to standard
// error) or "TOOL (qoraio32) 1.2.3"; returns the exit status, or -1 for a
// run.
int Answer(Action action, const char* tool, const char* usage);

// How a file named on the command line is shown in messages.
std::string ShownName(const std::string& path);

// A file the library can open for a name given as input: the file itself,
// or for "-" a copy of standard input in a temporary file, removed with
// this, since the library seeks and a pipe cannot.
class InputFile {
  public:
    // Throws BadInput when standard input cannot be copied.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
    bool fTemporary = false;
};

// A new empty file in the temporary directory; throws BadInput when none can
// be made.
std::string NewTempFile();

// A new empty file in the temporary directory, removed with this.
struct TemporaryFile {
    TemporaryFile() : path(NewTempFile()) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string path;
};

// Copies the file's bytes to standard output; throws BadInput when they do
// not all arrive.
void CopyToStdout(const std::string& path);

// Flushes standard output; throws BadInput when anything written to it was
// lost (a full disk, a closed pipe).
void FinishStdout();
