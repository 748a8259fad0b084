// Reads a CSV file row by row, with the line on which each row begins.
// Fields are separated by one delimiter byte (a comma unless told); a field in double quotes may
// hold commas, line breaks and doubled quotes; rows end with LF, CRLF or CR, in any mix.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The widest string a variable can hold, so the widest cell worth reading.
constexpr size_t kWidestCell = 32767;

class CsvReader {
  public:
    // Throws BadInput when the file cannot be opened; messages call it name.
    // A delimiter of 0 is taken from the first lines: the one of , ; tab |
    // (but not `notDelimiter`) that splits them alike into the most cells.
    CsvReader(const std::string& path, const std::string& name, char delimiter, char notDelimiter);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // The next row's fields, or false at the end of the file. Throws BadInput
    // on an unclosed quote, a cell wider than kWidestCell or a NUL byte.
    bool NextRow(std::vector<std::string>& fields);
    // The line on which the last row read begins, counted from 1.
    long RowLine() const { return fRowLine; }
    // "FILE line N: " for the last row read.
    std::string Where() const;
    char Delimiter() const { return fDelimiter; }
    // Back to the first row, for a second pass.
    void Rewind();

  private:
    int Get();
    int Peek();
    bool Refill();
    char Detect(char notDelimiter) const;
    // Each takes one cell and the byte that ends it: the delimiter, a line feed
    // (for any line end) or EOF.
    int TakeQuoted(std::string& field);
    int TakeUnquoted(std::string& field);
    // After a carriage return: takes a line feed that follows it.
    int LineEnd();
    void Append(std::string& field, const char* bytes, size_t count);
    [[noreturn]] void Refuse(long line, const std::string& sentence) const;

    std::string fName;
    char fDelimiter;
    std::FILE* fFile;
    std::vector<char> fBuffer;
    size_t fPos = 0;
    size_t fEnd = 0;
    long fLine = 1;
    long fRowLine = 0;
};
