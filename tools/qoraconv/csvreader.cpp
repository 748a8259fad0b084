/*
 * Reads CSV rows out of a byte buffer refilled from the file, handing out fields as views into
 * that buffer. NextRow asks ScanRow for the row at fPos. When the buffer ends before the row does
 * and the file goes on, Refill keeps the unread tail at the front, reads more, and the row is
 * scanned again from its start. Unquoted cell ends are found 64 bytes at a time as a bitmask of
 * stops; fBlock and fStops carry that mask from cell to cell and are reset whenever buffered bytes
 * move.
 */
#include "csvreader.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "status.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The starting buffer, 1 MiB; Refill doubles it whenever one row fills it.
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
    // Detect looks only at bytes already buffered, so the buffer is filled and any byte order mark
    // skipped before it runs.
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
            // A line with no candidate does not advance, so its counts merge with the next line's
            // and blank lines are skipped.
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
        // Pairs compare alike first, then the first line's count, and a tie keeps the earlier
        // candidate: lines "a,b;c" and "1,2;3" give comma and semicolon both {true, 1}, so the
        // comma wins.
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
    Refill();
    // Spreadsheets often begin UTF-8 text with a byte order mark.
    if (fEnd >= 3 && std::memcmp(fBuffer.data(), "\xEF\xBB\xBF", 3) == 0) fPos = 3;
}

void CsvReader::Refill() {
    const size_t kept = fEnd - fPos;
    if (fPos > 0)
        std::memmove(fBuffer.data(), fBuffer.data() + fPos, kept);
    else if (kept == fBuffer.size())
        fBuffer.resize(2 * fBuffer.size());
    fPos = 0;
    // Moving the bytes shifts every offset, so the known stop block no longer applies.
    fBlock = kNoBlock;
    const size_t read = std::fread(fBuffer.data() + kept, 1, fBuffer.size() - kept, fFile);
    if (std::ferror(fFile)) Refuse(fLine, "reading failed.");
    fEnd = kept + read;
    // Set only once a read returns nothing, so ScanRow may need one more Refill before it knows
    // the buffer holds the rest.
    fAtEnd = read == 0;
}

// Each of four 16-byte compares yields 16 bits, shifted so that bit i stands for p[i]; callers
// leave at least kBlock bytes before end.
uint64_t CsvReader::StopMask(const char* p) const {
#if defined(__SSE2__)
    const __m128i delimiter = _mm_set1_epi8(fDelimiter);
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i nul = _mm_setzero_si128();
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delimiter), _mm_cmpeq_epi8(bytes, lf)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, nul)));
        mask |= uint64_t(uint32_t(_mm_movemask_epi8(stops))) << (16 * i);
    }
    return mask;
#else
    uint64_t mask = 0;
    for (size_t i = 0; i < kBlock; ++i) mask |= uint64_t(IsStop(p[i])) << i;
    return mask;
#endif
}

const char* CsvReader::CellEndAfterBlock(const char* p, const char* end) {
    const char* const data = fBuffer.data();
    // Any stop of the known block at or after p would have been taken by CellEnd, so the scan
    // resumes past that block; when p lies before fBlock, or fBlock is kNoBlock, the unsigned
    // difference wraps high and this is skipped.
    if (size_t(p - data) - fBlock < kBlock) p = data + fBlock + kBlock;
    for (; size_t(end - p) >= kBlock; p += kBlock) {
        fBlock = size_t(p - data);
        fStops = StopMask(p);
        if (fStops != 0) return p + Lowest(fStops);
    }
    while (p < end && !IsStop(*p)) ++p;
    return p;
}

std::string CsvReader::Where() const { return fName + " line " + std::to_string(fRowLine) + ": "; }

void CsvReader::Refuse(long line, const std::string& sentence) const {
    throw BadInput{fName + (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " +
                   sentence};
}

bool CsvReader::ScanRow(std::vector<std::string_view>& fields, size_t& next, long& line) {
    static const char* const kTooWide = "a cell is wider than any string can be (32767 bytes).";
    static const char* const kNul = "a cell holds a NUL byte, which no value can keep.";
    const char* const data = fBuffer.data();
    const char* const end = data + fEnd;
    const char* p = data + fPos;
    fields.clear();
    fEscaped.clear();
    for (;;) {
        const char* begin = p;
        if (p < end && *p == '"') {
            const long quoteLine = line;
            begin = ++p;
            size_t width = 0;
            for (;; ++p) {
                // False makes NextRow refill and rescan the whole row from its first byte, with
                // the line count reset.
                if (p == end && !fAtEnd) return false;
                if (p == end) Refuse(quoteLine, "a quoted cell has no closing quote.");
                // What a quote or a CR is depends on the byte after it.
                const bool last = p + 1 == end;
                if (last && !fAtEnd) return false;
                if (*p == '"') {
                    if (last || p[1] != '"') break;
                    ++p;  // of a doubled quote, one is kept
                    if (fEscaped.empty() || fEscaped.back() != fields.size())
                        fEscaped.push_back(fields.size());
                } else if (*p == '\n' || (*p == '\r' && (last || p[1] != '\n'))) {
                    ++line;
                }
                // A doubled quote adds one to the width, as it keeps one byte.
                if (++width > kWidestCell) Refuse(line, kTooWide);
                if (*p == '\0') Refuse(line, kNul);
            }
            fields.emplace_back(begin, size_t(p - begin));
            ++p;  // the closing quote
            // Stops found earlier inside the quoted cell lie behind p, so CellEnd must not return
            // them.
            PassTo(p);
            if (p == end && !fAtEnd) return false;
            if (p < end && *p != fDelimiter && *p != '\n' && *p != '\r')
                Refuse(line, "a quoted cell goes on after its closing quote.");
        } else {
            bool nul = false;
            for (;; ++p) {
                p = CellEnd(p, end);
                // A NUL stops the search only so that it is seen; the cell goes on past it and is
                // refused once the cell is known to end within the buffer.
                if (p == end || *p != '\0') break;
                PassStop();
                nul = true;
            }
            if (size_t(p - begin) > kWidestCell) Refuse(line, kTooWide);
            if (p == end && !fAtEnd) return false;
            if (nul) Refuse(line, kNul);
            fields.emplace_back(begin, size_t(p - begin));
        }
        if (p == end) break;
        const char c = *p++;
        PassStop();
        if (c == fDelimiter) continue;
        // A CR as the last buffered byte may begin a CRLF, so the bytes after it decide.
        if (c == '\r' && p == end && !fAtEnd) return false;
        if (c == '\r' && p < end && *p == '\n') {
            ++p;
            PassStop();
        }
        ++line;
        break;
    }
    next = size_t(p - data);
    // Quotes are undone only after the last possible false return, since the buffer is edited in
    // place and a rescan would find them halved; every quote in the view opens a pair, so a""b
    // becomes a"b.
    for (const size_t index : fEscaped) {
        char* const begin = fBuffer.data() + (fields[index].data() - data);
        char* out = begin;
        for (const char* in = begin; in < begin + fields[index].size(); ++in) {
            *out++ = *in;
            if (*in == '"') ++in;  // the other of the pair
        }
        fields[index] = std::string_view(begin, size_t(out - begin));
    }
    return true;
}

bool CsvReader::NextRow(std::vector<std::string_view>& fields) {
    // Leftover bytes are scanned first; ScanRow asks for more only if the row runs past them.
    if (fPos == fEnd) Refill();
    if (fPos == fEnd) return false;
    size_t next = 0;
    long line = fLine;
    while (!ScanRow(fields, next, line)) {
        Refill();
        line = fLine;
    }
    // The row began on fLine; line has counted the breaks within it and after it, so it is where
    // the next row begins.
    fRowLine = fLine;
    fLine = line;
    fPos = next;
    return true;
}
