// The text of case values, both ways: how a value of a variable is written
// as a CSV field (system-missing empty, strings without their trailing
// blanks, dates as yyyy-mm-dd), and how such a field reads back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictionary.h"

// Print format codes of numbers that hold a date, or a date and a time.
bool IsDateFormat(int code);
bool IsDateTimeFormat(int code);

// The shortest text that reads back as the same double.
std::string NumberText(double value);
std::string TrimBlanks(std::string text);
std::string CsvField(const std::string& text);

// The cases of a file open for reading as CSV lines, a whole case at a time.
class CaseLines {
  public:
    CaseLines(int handle, const std::vector<Variable>& variables);
    // The most bytes a case's line can take, its line feed included.
    size_t LongestLine() const { return fLongest; }
    // Writes the next case's line and its line feed at `out`, which has room
    // for LongestLine() bytes, and returns where it ends; null after the last
    // case. `number` counts cases from 1, for messages.
    char* Next(char* out, long number);

  private:
    int fHandle;
    const std::vector<Variable>& fVariables;
    double fSysmis;
    std::vector<size_t> fOffsets;  // of each variable's value in the case, in bytes
    std::vector<char> fCase;
    size_t fLongest = 1;  // a line with no variables is its line feed
};

// How the cells of a CSV file write numbers and dates.
struct CellDialect {
    char decimal = '.';
    bool dayFirst = false;  // dd/mm/yyyy, else mm/dd/yyyy
};

// A whole field as a number: blanks around it and a leading + allowed, NaN
// (any case) the system-missing value. Infinities are no numbers.
// `decimals` gets the digits after the point of a number without exponent.
bool ParseNumber(std::string_view text, const CellDialect& dialect, double& value,
                 int* decimals = nullptr);
// A field that says infinity: inf or infinity, any case, with a sign or none.
bool IsInfinity(std::string_view text);
// What a field holds as a date: none, a date, or a date and a time of day.
enum DateForm { kNoDate, kDateOnly, kDateAndTime };
// A whole field as a date yyyy-mm-dd, dd.mm.yyyy or mm/dd/yyyy (dd/mm/yyyy
// when dayFirst), blanks around it allowed, and a time hh:mm[:ss[.fff]] after
// a blank or a T. `fraction` gets the digits of the seconds' fraction.
DateForm ParseDate(std::string_view text, const CellDialect& dialect, double& value, int& fraction);
