// What a conversion leaves behind: its output files, put in place only when
// complete, and a progress line on a terminal.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// An output file written under a temporary name beside it and renamed when
// complete, so a failed conversion leaves no broken file and an earlier file
// of that name untouched. A symbolic link is written through to its target,
// which it keeps naming; a device or pipe cannot be replaced and is written
// in place. "-" is standard output, which gets the file when complete.
class PendingOutput {
  public:
    // Throws BadInput when path is one of the inputs (the same file by
    // another name too) or its links cannot be followed.
    PendingOutput(const std::string& path, const std::vector<std::string>& inputs);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Where to write.
    const std::string& Temp() const { return fTemp; }
    // Throws BadInput when the file cannot be put in place.
    void Commit();

  private:
    std::string fPath;  // the file the links lead to
    std::string fTemp;
    bool fInPlace = false;
    bool fStdout = false;
    bool fCommitted = false;
};

// Cases done and their rate, shown on a terminal only (a pipe gets nothing
// but errors) and only once a conversion has run for a second.
class Progress {
  public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void CaseDone() {
        if (++fCases % 4096 == 0 && fShown >= 0) Show();
    }

  private:
    void Show();

    using Clock = std::chrono::steady_clock;
    long fCases = 0;
    int fShown;  // lines shown, or -1 when stderr is no terminal
    Clock::time_point fStart;
    Clock::time_point fLast;
};
