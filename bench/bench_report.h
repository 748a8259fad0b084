// The console report of Google Benchmark, followed by a table of the
// targets: each figure beside its baseline from the same run, and their ratio.
// With repetitions the medians are used.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"

class TargetReporter : public benchmark::ConsoleReporter {
  public:
    TargetReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Figures& figures = fFigures[name];
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            figures.seconds = run.GetAdjustedRealTime() / unit;
            figures.cpuSeconds = run.GetAdjustedCPUTime() / unit;
            for (const auto& [counter, value] : run.counters) figures.counters[counter] = value;
        }
    }

    // Once by elapsed time, once by the CPU time of the benchmark's thread,
    // which other work on the machine disturbs less.
    void PrintTargets() {
        for (bool byCpu : {false, true}) {
            fByCpu = byCpu;
            PrintTable();
        }
    }

  private:
    void PrintTable() const {
        std::printf(
            "\nTargets by %s time (%u cores; other work on the machine makes figures noisy)\n",
            fByCpu ? "CPU" : "real", std::thread::hardware_concurrency());
        std::printf("%-66s %12s %12s %7s %7s\n", "figure / baseline", "figure", "baseline", "ratio",
                    "target");
        const char* const raw = "WholeCaseIn/compressed:0";
        const char* const compressed = "WholeCaseIn/compressed:1";
        Ratio("reading: WholeCaseIn/compressed:0 / ReadBaseline", Rate(raw),
              Rate("ReadBaseline/compressed:0"), ">=0.95");
        Ratio("  the same / ReadFloor (read-ahead plus a copy per case)", Rate(raw),
              Rate("ReadFloor"), "");
        Ratio("decoding: WholeCaseIn/compressed:1 / MemcpyBaseline", Rate(compressed),
              Rate("MemcpyBaseline"), ">=0.80");
        for (const char* values : {"ReadCaseRecordValues/compressed:0",
                                   "ReadCaseRecordValues/compressed:1", "WriteSetValueNumeric"}) {
            Ratio(("ns per value: " + std::string(values) + " / CallFloor").c_str(),
                  PerValue(values), PerValue("CallFloor"), "<=1.5");
        }
        // The same cases written whole in the same run: what remains is the
        // cost of setting the values one by one.
        const double values = double(kCases) * kVariables;
        Ratio("  WriteSetValueNumeric beyond WriteWholeCaseOut/compressed:0",
              (Seconds("WriteSetValueNumeric") - Seconds("WriteWholeCaseOut/compressed:0")) /
                  values * 1e9,
              PerValue("CallFloor"), "");
        Ratio("writing: WriteWholeCaseOut/compressed:0 / WriteFloor",
              Rate("WriteWholeCaseOut/compressed:0"), Rate("WriteFloor"), ">=0.95");
        Ratio("  the same / WriteBaseline, 128 KiB writes", Rate("WriteWholeCaseOut/compressed:0"),
              Rate("WriteBaseline/chunk:131072"), "");
        Ratio("encoding: WriteWholeCaseOut/compressed:1 / MemcpyBaseline",
              Rate("WriteWholeCaseOut/compressed:1"), Rate("MemcpyBaseline"), ">=0.50");
        Figure("ns per name: GetVarHandle (code-page mode)", PerValue("GetVarHandle"), "");
        const char* const plain = "OpenShape/PlainDictionary/100000";
        Ratio("opening: OpenShape/PlainDictionary/100000 / ReadAndTouch of it", Seconds(plain),
              Seconds("ReadAndTouch/PlainDictionary/100000"), "<=20");
        Figure("  heap allocations per variable", Counter(plain, "allocations_per_n"), "<=5");
        // Locating the second reader's first case, beside reading up to it.
        Ratio("s: SeekMiddleCase/compressed:1 / half of WholeCaseIn/compressed:1",
              Seconds("SeekMiddleCase/compressed:1"), Seconds(compressed) / 2, "");
        Ratio("  the same / ReadToMiddleCase (read() of the bytes before it)",
              Seconds("SeekMiddleCase/compressed:1"), Seconds("ReadToMiddleCase"), "");
        PrintConverting();
        if (fByCpu) {
            return;  // the second reader's time is not in the figures; memory is not a time
        }
        PrintDictionaryMemory();
        for (const char* parallel :
             {"ParallelWholeCaseIn/compressed:0", "ParallelWholeCaseIn/compressed:1"}) {
            Ratio(("two readers: " + std::string(parallel) + " / ParallelReadBaseline").c_str(),
                  Rate(parallel), Rate("ParallelReadBaseline"), ">=0.95");
        }
        // The floor with the copy of each case out of a read-ahead, in each thread.
        Ratio("  ParallelWholeCaseIn/compressed:0 / ParallelReadFloor",
              Rate("ParallelWholeCaseIn/compressed:0"), Rate("ParallelReadFloor"), "");
        Ratio("  ParallelReadBaseline / ReadBaseline: what the machine gives two",
              Rate("ParallelReadBaseline"), Rate("ReadBaseline/compressed:0"), "");
    }

    // The converters and cat are other processes, timed by the clock or by
    // their own time; the floors are the least work of converting the same
    // CSV, done on this thread.
    void PrintConverting() const {
        const double cat = ProcessRate("CatCsv");
        for (const char* convert :
             {"CsvToCompressedFile", "TypedCsvToCompressedFile", "CompressedFileToCsv"}) {
            Ratio(("converting: " + std::string(convert) + " / CatCsv").c_str(),
                  ProcessRate(convert), cat, ">=0.25");
        }
        Ratio("  floor: ScanFloor (the cells found) / CatCsv", Rate("ScanFloor"), cat, "");
        Ratio("  floor: ParseFloor (and numbers, dates read) / CatCsv", Rate("ParseFloor"), cat,
              "");
        Ratio("  floor: ToCharsFloor (values written as text) / CatCsv", Rate("ToCharsFloor"), cat,
              "");
        Ratio("  TypedCsvToCompressedFile / ParseFloor", ProcessRate("TypedCsvToCompressedFile"),
              Rate("ParseFloor"), "");
        Ratio("  CsvToCompressedFile / ParseFloor", ProcessRate("CsvToCompressedFile"),
              Rate("ParseFloor"), "");
        Ratio("  CompressedFileToCsv / ToCharsFloor", ProcessRate("CompressedFileToCsv"),
              Rate("ToCharsFloor"), "");
    }

    // Each shape at the largest size it was opened at: the most heap the
    // open took at once, and what the open file keeps, against the bytes of
    // the records the dictionary came from.
    void PrintDictionaryMemory() const {
        std::map<std::string, std::string> largest;  // by shape
        for (const auto& [name, figures] : fFigures) {
            // Sizes ten times apart come in order of size.
            if (name.rfind("OpenShape/", 0) == 0) largest[name.substr(0, name.rfind('/'))] = name;
        }
        for (const auto& [shape, name] : largest) {
            const double fileMB = Counter(name, "file_MB");
            Ratio(("heap of opening at its peak / file: " + name.substr(10)).c_str(),
                  Counter(name, "peak_per_file_byte") * fileMB, fileMB, "<=4");
            Ratio("  held once open / file", Counter(name, "heap_per_file_byte") * fileMB, fileMB,
                  "");
        }
    }

    struct Figures {
        double seconds = 0;
        double cpuSeconds = 0;
        std::map<std::string, double> counters;
    };

    // 0 for a figure this run did not measure.
    double Counter(const std::string& name, const char* counter) const {
        const auto found = fFigures.find(name);
        if (found == fFigures.end()) return 0;
        const auto value = found->second.counters.find(counter);
        return value == found->second.counters.end() ? 0 : value->second;
    }
    // The counters are measured by real time; CPU time / real time.
    double CpuShare(const std::string& name) const {
        const auto found = fFigures.find(name);
        if (found == fFigures.end() || !fByCpu || found->second.seconds <= 0) return 1;
        return found->second.cpuSeconds / found->second.seconds;
    }
    double Rate(const std::string& name) const {
        return Counter(name, "bytes_per_second") / CpuShare(name);
    }
    double ProcessRate(const std::string& name) const {
        return Counter(name, fByCpu ? "cpu_bytes_per_second" : "bytes_per_second");
    }
    double PerValue(const std::string& name) const {
        return Counter(name, "ns_per_value") * 1e9 * CpuShare(name);
    }
    double Seconds(const std::string& name) const {
        const auto found = fFigures.find(name);
        return found == fFigures.end() ? 0 : found->second.seconds * CpuShare(name);
    }

    static void Figure(const char* what, double figure, const char* target) {
        if (!(figure > 0)) return;
        std::printf("%-66s %12.3f %12s %7s %7s\n", what, figure, "", "", target);
    }
    static void Ratio(const char* what, double figure, double baseline, const char* target) {
        if (figure <= 0 || baseline <= 0) return;
        std::printf("%-66s %12.4g %12.4g %7.3f %7s\n", what, figure, baseline, figure / baseline,
                    target);
    }

    std::map<std::string, Figures> fFigures;
    bool fByCpu = false;
};
