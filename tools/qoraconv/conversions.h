// The two directions of qoraconv. Each throws BadInput for input it refuses
// and Failure for a library call that fails; either way no output is left.
#pragma once

#include <string>
#include <vector>

#include "casetext.h"

struct Options {
    bool compress = false;
    std::string dict;       // the JSON dictionary side file, or empty
    std::string input;      // a file the library can open
    std::string inputName;  // the input as messages show it
    std::string output;
    // Of the CSV being read.
    char delimiter = 0;  // 0: found from the first lines
    CellDialect dialect;
    std::vector<std::string> missing;  // cells that mean "missing", besides empty ones
    bool quiet = false;                // no summary of the columns
    std::string encoding;              // of the CSV's bytes, or empty for the interface's
};

// CSV (and a side file to read) to a system file.
void CsvToFile(const Options& options);
// A system file to CSV (and a side file to write).
void FileToCsv(const Options& options);
