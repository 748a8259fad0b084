// Converting a 1 GB CSV of mixed columns to a compressed system file and
// back with qoraconv, beside `cat` of the same CSV (the floor of reading it).
// Figures are bytes of CSV per second and the converter's peak memory, which
// must not grow with the file; the closing table sets the medians of the
// rates beside cat's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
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

// Runs a command; false when it fails. `peakKb` gets its peak memory as
// GNU time reports it. A child spawned from here would be charged with this
// process's own high-water mark, which exec hands on; time starts the
// command from a process of its own size.
bool Run(const std::vector<std::string>& arguments, long& peakKb, bool quiet = false) {
    const std::string peakFile = gBenchDirectory + "/peak_kb";
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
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
    const bool read = std::fscanf(peak, "%ld", &peakKb) == 1;
    std::fclose(peak);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void RunEach(benchmark::State& state, const std::vector<std::string>& arguments) {
    const int64_t bytes = CsvBytes();
    long peakKb = 0;
    for (auto _ : state) {
        if (!Run(arguments, peakKb)) state.SkipWithError("the command failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_MB"] = double(peakKb) / 1024;
}

void CatCsv(benchmark::State& state) { RunEach(state, {"cat", CsvPath()}); }

void CsvToCompressedFile(benchmark::State& state) {
    RunEach(state, {QORACONV_PATH, "--quiet", "--compress", CsvPath(), SystemFilePath()});
}

// With a JSON dictionary that gives every column's type and format, read in
// one pass.
void TypedCsvToCompressedFile(benchmark::State& state) {
    long peakKb = 0;
    const std::string dict = gBenchDirectory + "/mixed.json";
    CsvBytes();
    if (!Run({QORACONV_PATH, "--quiet", "--compress", CsvPath(), SystemFilePath()}, peakKb) ||
        !Run({QORACONV_PATH, "--dict", dict, SystemFilePath(), gBenchDirectory + "/back.csv"},
             peakKb))
        state.SkipWithError("the dictionary cannot be made");
    RunEach(state,
            {QORACONV_PATH, "--quiet", "--compress", "--dict", dict, CsvPath(), SystemFilePath()});
}

void CompressedFileToCsv(benchmark::State& state) {
    long peakKb = 0;
    CsvBytes();
    if (!Run({QORACONV_PATH, "--quiet", "--compress", CsvPath(), SystemFilePath()}, peakKb))
        state.SkipWithError("the system file cannot be made");
    RunEach(state, {QORACONV_PATH, SystemFilePath(), gBenchDirectory + "/back.csv"});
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
    for (auto _ : state) {
        if (!Run({QORACONV_PATH, csv, gBenchDirectory + "/repeated.qsf"}, peakKb, true))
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
BENCHMARK(CsvToCompressedFile)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(TypedCsvToCompressedFile)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CompressedFileToCsv)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
