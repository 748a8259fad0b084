// Opening dictionaries of growing size through qoraOpenRead: shapes that
// once opened in quadratic time or took far more memory than the file, and
// a plain dictionary, each at sizes ten times apart so that the growth of
// the time (and of the heap the open data source holds) shows.
//
// The files are written once per size by a direct writer of the layout, the
// same way the reading benchmark writes its files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_files.h"
#include "qoraio32.h"

// Every operator new of the process, the library's included, comes here so
// that an open can be charged with its allocations and with the most heap it
// held at once. Only while gCounting is set: the timed opens pay nothing for
// it. The counters start at 0 with the count; a block made before and freed
// within lowers them, which an open hardly does.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void* Allocate(size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        const int64_t bytes = int64_t(malloc_usable_size(block));
        const int64_t live = gLiveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        if (live > gPeakBytes.load(std::memory_order_relaxed))
            gPeakBytes.store(live, std::memory_order_relaxed);
    }
    return block;
}
void Release(void* block) {
    if (block && gCounting.load(std::memory_order_relaxed))
        gLiveBytes.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

// What one open of a file takes from the heap.
struct OpenCost {
    int64_t allocations = 0;
    int64_t peakBytes = 0;  // at most at once, while opening
    int64_t heldBytes = 0;  // kept by the open file, as the allocator counts it
};
// Bytes the heap holds now: what an open file keeps is the difference.
int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

// Zero allocations when the file does not open.
OpenCost CountOpen(const std::string& path) {
    gAllocations = 0;
    gLiveBytes = 0;
    gPeakBytes = 0;
    const int64_t before = HeapInUse();
    gCounting = true;
    int handle = -1;
    const bool opened = qoraOpenRead(path.c_str(), &handle) == QORA_STATUS_OK;
    gCounting = false;
    OpenCost cost;
    if (opened) {
        cost = {gAllocations.load(), gPeakBytes.load(), HeapInUse() - before};
        qoraCloseRead(handle);
    }
    return cost;
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

namespace {

// The dictionary bytes, little-endian as the host.
class Dictionary {
  public:
    Dictionary() {
        Text("$FL2", 4);
        Text("@(#) QORA DATA FILE open benchmark", 60);
        I32(2);
        fUnitsAt = fBytes.size();
        I32(0);  // value units, known at the end
        for (int32_t field : {0, 0, 0}) I32(field);
        F64(100.0);
        Text("06 Dec 26", 9);
        Text("12:00:00", 8);
        Text("", 64);
        Text("", 3);
    }

    // A type 2 record, with continuations for a string wider than 8.
    void Variable(const std::string& name, int width, const std::string& label = "") {
        const int32_t format = width == 0 ? 0x00050802 : (1 << 16) | ((width & 0xFF) << 8);
        for (int32_t field : {2, width, label.empty() ? 0 : 1, 0, format, format}) I32(field);
        Text(name, 8);
        if (!label.empty()) {
            I32(int32_t(label.size()));
            Text(label, (label.size() + 3) / 4 * 4);
        }
        const int units = width <= 8 ? 1 : (width + 7) / 8;
        for (int u = 1; u < units; ++u) {
            for (int32_t field : {2, -1, 0, 0, 0, 0}) I32(field);
            Text("", 8);
        }
        fUnits += units;
    }
    // A type 3 record of numeric labels with its type 4 record.
    void ValueLabels(const std::map<double, std::string, std::greater<double>>& labels,
                     int32_t slot) {
        I32(3);
        I32(int32_t(labels.size()));
        for (const auto& [value, label] : labels) {
            F64(value);
            const std::string text = label.substr(0, 255);
            fBytes += char(text.size());
            Text(text, (text.size() + 8) / 8 * 8 - 1);
        }
        I32(4);
        I32(1);
        I32(slot);
    }
    void Extension(int32_t subtype, const std::string& contents) {
        for (int32_t field : {7, subtype, 1, int32_t(contents.size())}) I32(field);
        fBytes += contents;
    }
    void Counted(std::string& to, const std::string& text) {
        const int32_t size = int32_t(text.size());
        to.append(reinterpret_cast<const char*>(&size), 4);
        to += text;
    }

    // The file, closed by the end-of-dictionary record and holding no cases.
    std::string Write(const std::string& name) {
        I32(999);
        I32(0);
        const int32_t units = fUnits;
        fBytes.replace(fUnitsAt, 4, reinterpret_cast<const char*>(&units), 4);
        const std::string path = gBenchDirectory + "/" + name + ".qsf";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) throw std::runtime_error("cannot create " + path);
        const bool written = std::fwrite(fBytes.data(), 1, fBytes.size(), file) == fBytes.size();
        std::fclose(file);
        if (!written) throw std::runtime_error("write failed: " + path);
        return path;
    }

  private:
    void I32(int32_t value) { fBytes.append(reinterpret_cast<const char*>(&value), 4); }
    void F64(double value) { fBytes.append(reinterpret_cast<const char*>(&value), 8); }
    void Text(const std::string& text, size_t width) {
        std::string field = text.substr(0, width);
        field.resize(width, ' ');
        fBytes += field;
    }

    std::string fBytes;
    size_t fUnitsAt = 0;
    int32_t fUnits = 0;
};

// One numeric variable with n value labels, written in descending order.
std::string DescendingLabels(int n) {
    Dictionary d;
    d.Variable("V", 0);
    std::map<double, std::string, std::greater<double>> labels;
    for (int i = 0; i < n; ++i) labels[double(i)] = "L" + std::to_string(i);
    d.ValueLabels(labels, 1);
    return d.Write("descending" + std::to_string(n));
}

// One multiple response set line of n members, none of them a variable.
std::string WideMultipleResponseSet(int n) {
    Dictionary d;
    d.Variable("V", 0);
    std::string line = "$set=C 5 label";
    for (int i = 0; i < n; ++i) line += " m" + std::to_string(i);
    d.Extension(7, line + "\n");
    return d.Write("mrset" + std::to_string(n));
}

// n variable set lines, each naming the one variable.
std::string ManyVariableSets(int n) {
    Dictionary d;
    d.Variable("V", 0);
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "set" + std::to_string(i) + "= V\n";
    d.Extension(5, lines);
    return d.Write("varsets" + std::to_string(n));
}

// One 255-byte string variable with n labels of short values.
std::string WideStringLabels(int n) {
    Dictionary d;
    d.Variable("S", 255);
    std::string entry;
    d.Counted(entry, "S");
    const int32_t head[] = {255, n};
    entry.append(reinterpret_cast<const char*>(head), sizeof head);
    for (int i = 0; i < n; ++i) {
        d.Counted(entry, std::to_string(i));
        d.Counted(entry, "");
    }
    d.Extension(21, entry);
    return d.Write("widelabels" + std::to_string(n));
}

// n variables with labels, three value labels each and long names.
std::string PlainDictionary(int n) {
    Dictionary d;
    std::string longNames;
    for (int i = 0; i < n; ++i) {
        const std::string name = "V" + std::to_string(i);
        d.Variable(name, 0, "The label of variable number " + std::to_string(i));
        if (i > 0) longNames += '\t';
        longNames += name + "=Variable_with_a_long_name_" + std::to_string(i);
    }
    for (int i = 0; i < n; ++i)
        d.ValueLabels({{1.0, "Agree"}, {2.0, "Neutral"}, {3.0, "Disagree"}}, i + 1);
    d.Extension(13, longNames);
    return d.Write("plain" + std::to_string(n));
}

// n file attributes of one value each.
std::string FileAttributes(int n) {
    Dictionary d;
    d.Variable("V", 0);
    std::string text;
    for (int i = 0; i < n; ++i) text += "A" + std::to_string(i) + "('x'\n)";
    d.Extension(17, text);
    return d.Write("fileattrs" + std::to_string(n));
}

// One file attribute of n values.
std::string AttributeValues(int n) {
    Dictionary d;
    d.Variable("V", 0);
    std::string text = "A(";
    for (int i = 0; i < n; ++i) text += "'" + std::to_string(i) + "'\n";
    d.Extension(17, text + ")");
    return d.Write("attrvalues" + std::to_string(n));
}

// n variables with one attribute each.
std::string VariableAttributes(int n) {
    Dictionary d;
    std::string text;
    for (int i = 0; i < n; ++i) {
        const std::string name = "V" + std::to_string(i);
        d.Variable(name, 0);
        if (i > 0) text += '/';
        text += name + ":A('x'\n)";
    }
    d.Extension(18, text);
    return d.Write("varattrs" + std::to_string(n));
}

// n variables with one attribute each, in a record each.
std::string AttributeRecords(int n) {
    Dictionary d;
    for (int i = 0; i < n; ++i) d.Variable("V" + std::to_string(i), 0);
    for (int i = 0; i < n; ++i) d.Extension(18, "V" + std::to_string(i) + ":A('x'\n)");
    return d.Write("attrrecords" + std::to_string(n));
}

// n variables whose long names come in a record each.
std::string LongNamesRecords(int n) {
    Dictionary d;
    for (int i = 0; i < n; ++i) d.Variable("V" + std::to_string(i), 0);
    for (int i = 0; i < n; ++i)
        d.Extension(13, "V" + std::to_string(i) + "=Variable_" + std::to_string(i));
    return d.Write("namerecords" + std::to_string(n));
}

// n strings of width 256, each in two segments.
std::string VeryLongStrings(int n) {
    Dictionary d;
    std::string names, widths;
    for (int i = 0; i < n; ++i) {
        const std::string name = "S" + std::to_string(i);
        d.Variable(name, 255);
        d.Variable("T" + std::to_string(i), 4);
        if (i > 0) names += '\t';
        names += name + "=String_" + std::to_string(i);
        widths += name + "=256" + std::string("\0\t", 2);
    }
    d.Extension(13, names);
    d.Extension(14, widths);
    return d.Write("verylong" + std::to_string(n));
}

// n strings of width 9 with one long value label each.
std::string LongValueLabels(int n) {
    Dictionary d;
    std::string entries;
    for (int i = 0; i < n; ++i) {
        const std::string name = "S" + std::to_string(i);
        d.Variable(name, 9);
        d.Counted(entries, name);
        const int32_t head[] = {9, 1};
        entries.append(reinterpret_cast<const char*>(head), sizeof head);
        d.Counted(entries, "abcdefghi");
        d.Counted(entries, "L");
    }
    d.Extension(21, entries);
    return d.Write("longlabels" + std::to_string(n));
}

// n multiple category sets of the two variables.
std::string ManyMultipleResponseSets(int n) {
    Dictionary d;
    d.Variable("V", 0);
    d.Variable("W", 0);
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "$s" + std::to_string(i) + "=C 0  V W\n";
    d.Extension(7, lines);
    return d.Write("mrsets" + std::to_string(n));
}

// n variables of one name, which the reader renames.
std::string RepeatedNames(int n) {
    Dictionary d;
    for (int i = 0; i < n; ++i) d.Variable("A", 0);
    return d.Write("repeated" + std::to_string(n));
}

// The file holds the header and the dictionary and no cases: its size is
// the bytes of the records the dictionary is read from.
void OpenShape(benchmark::State& state, const std::function<std::string(int)>& write) {
    const int n = int(state.range(0));
    const std::string path = write(n);
    const double fileBytes = double(std::filesystem::file_size(path));
    const OpenCost cost = CountOpen(path);
    if (cost.allocations == 0) state.SkipWithError("qoraOpenRead failed");
    for (auto _ : state) {
        int handle = -1;
        if (qoraOpenRead(path.c_str(), &handle) != QORA_STATUS_OK) {
            state.SkipWithError("qoraOpenRead failed");
            break;
        }
        // Closing is not opening: its time stays out.
        state.PauseTiming();
        qoraCloseRead(handle);
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["heap_per_file_byte"] = double(cost.heldBytes) / fileBytes;
    state.counters["peak_per_file_byte"] = double(cost.peakBytes) / fileBytes;
    state.counters["allocations_per_n"] = double(cost.allocations) / n;
    state.SetComplexityN(n);
}

// The floor of opening: the same file read() whole and every byte touched.
void ReadAndTouch(benchmark::State& state, const std::function<std::string(int)>& write) {
    const std::string path = write(int(state.range(0)));
    std::vector<unsigned char> bytes(std::filesystem::file_size(path));
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        size_t got = 0;
        for (ssize_t n;
             got < bytes.size() && (n = read(fd, bytes.data() + got, bytes.size() - got)) > 0;)
            got += size_t(n);
        close(fd);
        unsigned sum = 0;
        for (unsigned char byte : bytes) sum += byte;
        benchmark::DoNotOptimize(sum);
    }
    std::filesystem::remove(path);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
    b->UseRealTime()->Complexity(benchmark::oNLogN);
}

BENCHMARK_CAPTURE(OpenShape, DescendingLabels, DescendingLabels)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, WideMultipleResponseSet, WideMultipleResponseSet)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, ManyVariableSets, ManyVariableSets)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, WideStringLabels, WideStringLabels)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, FileAttributes, FileAttributes)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, AttributeValues, AttributeValues)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, VariableAttributes, VariableAttributes)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, AttributeRecords, AttributeRecords)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, LongNamesRecords, LongNamesRecords)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, LongValueLabels, LongValueLabels)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, ManyMultipleResponseSets, ManyMultipleResponseSets)->Apply(Sizes);
BENCHMARK_CAPTURE(OpenShape, RepeatedNames, RepeatedNames)->Apply(Sizes);
// A million strings would take a file of a gigabyte.
BENCHMARK_CAPTURE(OpenShape, VeryLongStrings, VeryLongStrings)
    ->RangeMultiplier(10)
    ->Range(10000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oNLogN);
BENCHMARK_CAPTURE(ReadAndTouch, PlainDictionary, PlainDictionary)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(OpenShape, PlainDictionary, PlainDictionary)
    ->RangeMultiplier(10)
    ->Range(10000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oNLogN);

}  // namespace
