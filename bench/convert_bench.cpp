// Converting a 1 GB CSV of mixed columns to a compressed system file and
// back with qoraconv, beside `cat` of the same CSV (the floor of reading it)
// and beside the least work any converter of it does, done here on one
// thread. Figures are bytes of CSV per second and the converter's peak
// memory, which must not grow with the file; the closing table sets the
// medians of the rates beside cat's and the floors'.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <fast_float/fast_float.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_files.h"

extern char** environ;

namespace {

constexpr int64_t kCsvBytes = int64_t(1) << 30;
constexpr int kColumns = 50;

std::string CsvPath() { return gBenchDirectory + "/mixed.csv"; }
std::string SystemFilePath() { return gBenchDirectory + "/mixed.qsf"; }

// One cell of column `column`: whole numbers, decimals, words (some quoted),
// dates and numbers with gaps, in turn.
void AppendCell(std::string& row, int column, Random& random) {
    static const char* const kWords[] = {"London", "Paris", "\"New York, NY\"", "Rome", ""};
    const uint32_t r = random.Next();
    char cell[32];
    switch (column % 5) {
        case 0:
            std::snprintf(cell, sizeof cell, "%u", 1 + r % 150);
            break;
        case 1:
            std::snprintf(cell, sizeof cell, "%u.%03u", r % 100000, r / 7 % 1000);
            break;
        case 2:
            std::snprintf(cell, sizeof cell, "%s", kWords[r % 5]);
            break;
        case 3:
            std::snprintf(cell, sizeof cell, "%u-%02u-%02u", 1950 + r % 70, 1 + r / 70 % 12,
                          1 + r / 840 % 28);
            break;
        default:
            std::snprintf(cell, sizeof cell, r % 10 ? "%d" : "", int(r % 11) - 5);
    }
    row += cell;
}

// The CSV, made once for all benchmarks.
int64_t CsvBytes() {
    static const int64_t bytes = [] {
        std::FILE* file = std::fopen(CsvPath().c_str(), "wb");
        std::string row;
        for (int c = 0; c < kColumns; ++c) row += (c ? ",v" : "v") + std::to_string(c);
        Random random;
        int64_t written = 0;
        while (written < kCsvBytes) {
            row += '\n';
            written += int64_t(std::fwrite(row.data(), 1, row.size(), file));
            row.clear();
            for (int c = 0; c < kColumns; ++c) {
                if (c) row += ',';
                AppendCell(row, c, random);
            }
        }
        std::fclose(file);
        return written;
    }();
    return bytes;
}

// Runs a command; false when it fails. `peakKb` gets its peak memory and
// `cpuSeconds` its user and system time as GNU time reports them. A child spawned from here would
// be charged with this process's own high-water mark, which exec hands on; time starts the command
// from a process of its own size.
bool Run(const std::vector<std::string>& arguments, long& peakKb, double& cpuSeconds,
         bool quiet = false) {
    const std::string peakFile = gBenchDirectory + "/peak_kb";
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M %U %S", "-o", peakFile};
    timed.insert(timed.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : timed) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);  // O_WRONLY
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!spawned || waitpid(pid, &status, 0) != pid) return false;
    std::FILE* const peak = std::fopen(peakFile.c_str(), "r");
    if (peak == nullptr) return false;
    double user = 0, system = 0;
    const bool read = std::fscanf(peak, "%ld %lf %lf", &peakKb, &user, &system) == 3;
    cpuSeconds = user + system;
    std::fclose(peak);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunEach(benchmark::State& state, const std::vector<std::string>& arguments) {
    const int64_t bytes = CsvBytes();
    long peakKb = 0;
    double cpuSeconds = 0, allCpuSeconds = 0;
    for (auto _ : state) {
        if (!Run(arguments, peakKb, cpuSeconds)) state.SkipWithError("the command failed");
        allCpuSeconds += cpuSeconds;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_MB"] = double(peakKb) / 1024;
    // By the command's own time, which other work on the machine disturbs
    // less than the elapsed time.
    state.counters["cpu_bytes_per_second"] = double(state.iterations() * bytes) / allCpuSeconds;
}

void CatCsv(benchmark::State& state) { RunEach(state, {"cat", CsvPath()}); }

void CsvToCompressedFile(benchmark::State& state) {
    RunEach(state, {QORACONV_PATH, "--quiet", "--compress", CsvPath(), SystemFilePath()});
}

// With a JSON dictionary that gives every column's type and format, read in
// one pass.
void TypedCsvToCompressedFile(benchmark::State& state) {
    long peakKb = 0;
    double cpuSeconds = 0;
    const std::string dict = gBenchDirectory + "/mixed.json";
    CsvBytes();
    if (!Run({QORACONV_PATH, "--quiet", "--compress", CsvPath(), SystemFilePath()}, peakKb,
             cpuSeconds) ||
        !Run({QORACONV_PATH, "--dict", dict, SystemFilePath(), gBenchDirectory + "/back.csv"},
             peakKb, cpuSeconds))
        state.SkipWithError("the dictionary cannot be made");
    RunEach(state,
            {QORACONV_PATH, "--quiet", "--compress", "--dict", dict, CsvPath(), SystemFilePath()});
}

void CompressedFileToCsv(benchmark::State& state) {
    long peakKb = 0;
    double cpuSeconds = 0;
    CsvBytes();
    if (!Run({QORACONV_PATH, "--quiet", "--compress", CsvPath(), SystemFilePath()}, peakKb,
             cpuSeconds))
        state.SkipWithError("the system file cannot be made");
    RunEach(state, {QORACONV_PATH, SystemFilePath(), gBenchDirectory + "/back.csv"});
}

// The floors read the CSV a buffer of whole rows at a time, as any
// converter must: the rows in `chunk` are handed to `rows`, the bytes after
// the last line feed are kept for the next. The CSV has no line break inside
// quotes.
template <typename Rows>
void ForEachChunk(Rows&& rows) {
    std::FILE* const file = std::fopen(CsvPath().c_str(), "rb");
    std::vector<char> chunk(1 << 20);
    size_t kept = 0;
    for (;;) {
        const size_t read = std::fread(chunk.data() + kept, 1, chunk.size() - kept, file);
        const size_t end = kept + read;
        if (read == 0) {
            if (kept > 0) rows(chunk.data(), chunk.data() + kept);
            break;
        }
        const char* last = chunk.data() + end;
        while (last > chunk.data() && last[-1] != '\n') --last;
        rows(chunk.data(), last);
        kept = size_t(chunk.data() + end - last);
        std::memmove(chunk.data(), last, kept);
    }
    std::fclose(file);
}

// A bit for each of the 16 bytes from p (fewer before end) that ends a cell
// or opens a quote.
uint32_t Stops(const char* p, const char* end) {
    if (end - p < 16) {
        uint32_t mask = 0;
        for (int i = 0; i < end - p; ++i)
            mask |= uint32_t(p[i] == ',' || p[i] == '\n' || p[i] == '"') << i;
        return mask;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    return uint32_t(_mm_movemask_epi8(stops));
}

// Calls cell(begin, end, column) for each cell of the rows from p to end,
// quotes taken off; the stops are found 16 bytes at a time.
template <typename Cell>
void ScanCells(const char* p, const char* const end, Cell&& cell) {
    int column = 0;
    const char* begin = p;
    while (p < end) {
        uint32_t mask = Stops(p, end);
        const char* next = p + 16;
        for (; mask != 0; mask &= mask - 1) {
            const char* stop = p + __builtin_ctz(mask);
            if (*stop == '"') {
                // A doubled quote is part of the cell.
                const char* close = stop + 1;
                for (;;) {
                    close = static_cast<const char*>(std::memchr(close, '"', size_t(end - close)));
                    if (close + 1 < end && close[1] == '"') {
                        close += 2;
                        continue;
                    }
                    break;
                }
                cell(stop + 1, close, column);
                if (close + 1 >= end) return;
                column = close[1] == ',' ? column + 1 : 0;
                begin = next = close + 2;
                break;
            }
            cell(begin, stop, column);
            column = *stop == ',' ? column + 1 : 0;
            begin = stop + 1;
        }
        p = next;
    }
    if (begin < end) cell(begin, end, column);
}

// Days from 1 March of year 0 of the proleptic calendar to a date, and back.
int64_t DaysOf(int year, int month, int day) {
    year -= month <= 2;
    const int64_t era = year / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
}
void DateOf(int64_t days, int& year, int& month, int& day) {
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    year = int(yearOfEra + era * 400 + (month <= 2));
}

// Seconds from the first day of the calendar, as date values count them.
const int64_t kFirstDay = DaysOf(1582, 10, 14);
constexpr double kSecondsPerDay = 86400;

// A cell of column `column` as the value a converter would store, with the
// type the column's cells have; false for a string. The header's cells
// read as 0.
bool CellValue(const char* begin, const char* end, int column, double& value) {
    if (column % 5 == 2) return false;
    value = 0;
    if (begin == end) {
        value = -1;  // missing
    } else if (column % 5 == 3 && end - begin == 10) {
        int year = 0, month = 0, day = 0;
        std::from_chars(begin, begin + 4, year);
        std::from_chars(begin + 5, begin + 7, month);
        std::from_chars(begin + 8, end, day);
        value = double(DaysOf(year, month, day) - kFirstDay) * kSecondsPerDay;
    } else {
        fast_float::from_chars(begin, end, value);
    }
    return true;
}

// (a) The cells found.
void ScanFloor(benchmark::State& state) {
    const int64_t bytes = CsvBytes();
    for (auto _ : state) {
        int64_t cells = 0;
        ForEachChunk([&](const char* p, const char* end) {
            ScanCells(p, end, [&](const char*, const char*, int) { ++cells; });
        });
        if (cells % kColumns != 0) state.SkipWithError("the rows have other lengths");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// (b) The cells found, and each number and date read as a double: numbers
// with fast_float, which reads them as from_chars does, only sooner.
void ParseFloor(benchmark::State& state) {
    const int64_t bytes = CsvBytes();
    for (auto _ : state) {
        double sum = 0;
        ForEachChunk([&](const char* p, const char* end) {
            ScanCells(p, end, [&](const char* begin, const char* stop, int column) {
                double value;
                if (CellValue(begin, stop, column, value)) sum += value;
            });
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// (c) The other way: the values of the CSV written as text into a buffer,
// numbers with to_chars, dates as yyyy-mm-dd; the values of each chunk are
// read with the clock stopped.
void ToCharsFloor(benchmark::State& state) {
    const int64_t bytes = CsvBytes();
    struct Cell {
        double value;
        std::string_view text;  // of a string
    };
    std::vector<Cell> cells;
    std::vector<char> out(2 << 20);
    for (auto _ : state) {
        int64_t written = 0;
        ForEachChunk([&](const char* p, const char* end) {
            state.PauseTiming();
            cells.clear();
            ScanCells(p, end, [&](const char* begin, const char* stop, int column) {
                double value = 0;
                const bool number = CellValue(begin, stop, column, value);
                cells.push_back({value, number ? std::string_view()
                                               : std::string_view(begin, size_t(stop - begin))});
            });
            state.ResumeTiming();
            char* at = out.data();
            for (size_t i = 0; i < cells.size(); ++i) {
                const int column = int(i % kColumns);
                const Cell& cell = cells[i];
                if (column % 5 == 2) {
                    std::memcpy(at, cell.text.data(), cell.text.size());
                    at += cell.text.size();
                } else if (cell.value == -1) {
                } else if (column % 5 == 3) {
                    int year, month, day;
                    DateOf(int64_t(cell.value / kSecondsPerDay) + kFirstDay, year, month, day);
                    at = std::to_chars(at, at + 4, year).ptr;
                    *at++ = '-';
                    *at = '0';
                    at = std::to_chars(at + (month < 10), at + 2, month).ptr;
                    *at++ = '-';
                    *at = '0';
                    at = std::to_chars(at + (day < 10), at + 2, day).ptr;
                } else {
                    at = std::to_chars(at, at + 32, cell.value).ptr;
                }
                *at++ = column + 1 == kColumns ? '\n' : ',';
            }
            written += at - out.data();
        });
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// A header naming one column n times, each repaired to the next free
// suffix (the notices go unseen), and one row.
void RepeatedColumnName(benchmark::State& state) {
    const std::string csv = gBenchDirectory + "/repeated.csv";
    std::string header = "x", row = "1";
    for (int64_t i = 1; i < state.range(0); ++i) {
        header += ",x";
        row += ",1";
    }
    std::FILE* file = std::fopen(csv.c_str(), "wb");
    std::fprintf(file, "%s\n%s\n", header.c_str(), row.c_str());
    std::fclose(file);
    long peakKb = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        if (!Run({QORACONV_PATH, csv, gBenchDirectory + "/repeated.qsf"}, peakKb, cpuSeconds, true))
            state.SkipWithError("the command failed");
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(RepeatedColumnName)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Complexity();
BENCHMARK(CatCsv)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(ScanFloor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(ParseFloor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(ToCharsFloor)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CsvToCompressedFile)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(TypedCsvToCompressedFile)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CompressedFileToCsv)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
