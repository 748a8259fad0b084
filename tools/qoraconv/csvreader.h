// Reads a CSV file row by row, with the line on which each row begins.
// Fields are separated by one delimiter byte (a comma unless told); a field in double quotes may
// hold commas, line breaks and doubled quotes; rows end with LF, CRLF or CR, in any mix.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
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

    // The next row's fields, or false at the end of the file. They lie in
    // the reader's buffer and last until the next call. Throws BadInput on an
    // unclosed quote, a cell wider than kWidestCell or a NUL byte.
    bool NextRow(std::vector<std::string_view>& fields);
    // The line on which the last row read begins, counted from 1.
    long RowLine() const { return fRowLine; }
    // "FILE line N: " for the last row read.
    std::string Where() const;
    char Delimiter() const { return fDelimiter; }
    // Back to the first row, for a second pass.
    void Rewind();

  private:
    // Keeps the bytes not yet taken, moved to the front of the buffer, and
    // reads more after them; the buffer grows when one row fills it.
    void Refill();
    char Detect(char notDelimiter) const;
    // Finds the fields of the row at fPos and where the next row begins.
    // False when the buffer ends before the row does and the file goes on.
    bool ScanRow(std::vector<std::string_view>& fields, size_t& next, long& line);
    // The first byte from p on that ends an unquoted cell or is NUL, or end.
    // The stops are found a block at a time, and kept for the cells after;
    // each is dropped as the row passes it, so that the next is found
    // without waiting for p, the end of the cell before.
    const char* CellEnd(const char* p, const char* end) {
        if (size_t(p - fBuffer.data()) - fBlock < kBlock && fStops != 0)
            return fBuffer.data() + fBlock + Lowest(fStops);
        return CellEndAfterBlock(p, end);
    }
    // Drops the stop just passed, the first of those kept.
    void PassStop() { fStops &= fStops - 1; }
    // Drops the stops before p, which a quoted cell passed over.
    void PassTo(const char* p) {
        const size_t offset = size_t(p - fBuffer.data()) - fBlock;
        fStops = offset < kBlock ? fStops & (~uint64_t(0) << offset) : 0;
    }
    // CellEnd past the block whose stops are known.
    const char* CellEndAfterBlock(const char* p, const char* end);
    // A bit for each of the kBlock bytes from p that is a stop.
    uint64_t StopMask(const char* p) const;
    bool IsStop(char c) const { return c == fDelimiter || c == '\n' || c == '\r' || c == '\0'; }
    static int Lowest(uint64_t bits) {
#if defined(__GNUC__)
        return __builtin_ctzll(bits);
#else
        int n = 0;
        for (; (bits & 1) == 0; bits >>= 1) ++n;
        return n;
#endif
    }
    [[noreturn]] void Refuse(long line, const std::string& sentence) const;

    std::string fName;
    char fDelimiter;
    std::FILE* fFile;
    std::vector<char> fBuffer;
    std::vector<size_t> fEscaped;  // fields of the row being read with doubled quotes
    static constexpr size_t kBlock = 64;
    static constexpr size_t kNoBlock = size_t(-1) / 2;
    size_t fBlock = kNoBlock;  // where the block whose stops are known begins in the buffer
    uint64_t fStops = 0;       // of that block, those not yet passed
    size_t fPos = 0;
    size_t fEnd = 0;
    bool fAtEnd = false;  // the buffer holds the rest of the file
    long fLine = 1;
    long fRowLine = 0;
};
