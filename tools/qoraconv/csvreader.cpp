#include "csvreader.h"

#include <array>
#include <cstring>
#include <utility>

#include "status.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;

}  // namespace

CsvReader::CsvReader(const std::string& path, const std::string& name, char delimiter,
                     char notDelimiter)
    : fName(name),
      fDelimiter(delimiter),
      fFile(std::fopen(path.c_str(), "rb")),
      fBuffer(kBufferSize) {
    if (!fFile)
        throw BadInput{name + ": the file cannot be opened (" + std::strerror(errno) + ")."};
    Rewind();
    if (fDelimiter == 0) fDelimiter = Detect(notDelimiter);
}

// Over the first lines in the buffer, outside quotes, the count of each
// candidate per line: the one that splits every line alike and most often
// wins, else the one the first line has most of, else a comma (a semicolon
// where the comma is the decimal point).
char CsvReader::Detect(char notDelimiter) const {
    const char candidates[] = {',', ';', '\t', '|'};
    constexpr int kLines = 20;
    std::array<std::array<int, 4>, kLines> counts{};
    int lines = 0;
    bool quoted = false;
    for (size_t i = fPos; i < fEnd && lines < kLines; ++i) {
        const char c = fBuffer[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') {
            if (counts[size_t(lines)] != std::array<int, 4>{}) ++lines;
            continue;
        }
        for (size_t k = 0; k < 4; ++k) counts[size_t(lines)][k] += c == candidates[k];
    }
    char best = notDelimiter == ',' ? ';' : ',';
    std::pair<bool, int> bestScore{false, 0};
    for (size_t k = 0; k < 4; ++k) {
        if (candidates[k] == notDelimiter) continue;
        bool alike = true;
        for (int line = 1; line < lines; ++line) alike &= counts[size_t(line)][k] == counts[0][k];
        const std::pair<bool, int> score{alike, counts[0][k]};
        if (score.second > 0 && score > bestScore) {
            best = candidates[k];
            bestScore = score;
        }
    }
    return best;
}

CsvReader::~CsvReader() { std::fclose(fFile); }

void CsvReader::Rewind() {
    if (std::fseek(fFile, 0, SEEK_SET) != 0) Refuse(0, "the file cannot be read twice.");
    fPos = fEnd = 0;
    fLine = 1;
    // Spreadsheets often begin UTF-8 text with a byte order mark.
    if (Peek() == 0xEF && fEnd - fPos >= 3 && std::memcmp(&fBuffer[fPos], "\xEF\xBB\xBF", 3) == 0)
        fPos += 3;
}

bool CsvReader::Refill() {
    fPos = 0;
    fEnd = std::fread(fBuffer.data(), 1, fBuffer.size(), fFile);
    if (std::ferror(fFile)) Refuse(fLine, "reading failed.");
    return fEnd > 0;
}

int CsvReader::Get() {
    if (fPos == fEnd && !Refill()) return EOF;
    return static_cast<unsigned char>(fBuffer[fPos++]);
}

int CsvReader::Peek() {
    if (fPos == fEnd && !Refill()) return EOF;
    return static_cast<unsigned char>(fBuffer[fPos]);
}

std::string CsvReader::Where() const { return fName + " line " + std::to_string(fRowLine) + ": "; }

void CsvReader::Refuse(long line, const std::string& sentence) const {
    throw BadInput{fName + (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " +
                   sentence};
}

void CsvReader::Append(std::string& field, const char* bytes, size_t count) {
    if (count > kWidestCell - field.size())
        Refuse(fLine, "a cell is wider than any string can be (32767 bytes).");
    // A value ends at its first NUL byte on its way into the file.
    if (std::memchr(bytes, '\0', count) != nullptr)
        Refuse(fLine, "a cell holds a NUL byte, which no value can keep.");
    field.append(bytes, count);
}

int CsvReader::TakeQuoted(std::string& field) {
    const long quoteLine = fLine;
    Get();  // the opening quote
    for (int c = Get();; c = Get()) {
        if (c == EOF) Refuse(quoteLine, "a quoted cell has no closing quote.");
        if (c == '"' && (c = Get()) != '"') {
            if (c == '\r') c = LineEnd();
            if (c != fDelimiter && c != '\n' && c != EOF)
                Refuse(fLine, "a quoted cell goes on after its closing quote.");
            return c;
        }
        if (c == '\n' || (c == '\r' && Peek() != '\n')) ++fLine;
        const char byte = char(c);
        Append(field, &byte, 1);
    }
}

int CsvReader::TakeUnquoted(std::string& field) {
    for (;;) {
        const char* start = fBuffer.data() + fPos;
        const char* end = fBuffer.data() + fEnd;
        const char* stop = start;
        while (stop < end && *stop != fDelimiter && *stop != '\n' && *stop != '\r') ++stop;
        Append(field, start, size_t(stop - start));
        fPos += size_t(stop - start);
        if (stop == end) {
            if (!Refill()) return EOF;
            continue;
        }
        const int c = Get();
        return c == '\r' ? LineEnd() : c;
    }
}

int CsvReader::LineEnd() {
    if (Peek() == '\n') Get();
    return '\n';
}

bool CsvReader::NextRow(std::vector<std::string>& fields) {
    if (Peek() == EOF) return false;
    fRowLine = fLine;
    size_t count = 0;
    int c;
    do {
        if (count == fields.size()) fields.emplace_back();
        std::string& field = fields[count++];
        field.clear();
        c = Peek() == '"' ? TakeQuoted(field) : TakeUnquoted(field);
    } while (c == fDelimiter);
    if (c == '\n') ++fLine;
    fields.resize(count);
    return true;
}
