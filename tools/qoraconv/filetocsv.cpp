/*
 * Converts a system file into CSV and, when a dictionary path is given, a JSON dictionary beside
 * it. FileToCsv opens the input through the library and reads its variables. It then reserves a
 * PendingOutput for each output, and WriteCases writes a quoted header and every case line in
 * batches of about kChunk bytes. The CSV is closed and checked before the dictionary is written.
 * Neither file is committed until both are written, so a failure leaves neither in place.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "casetext.h"
#include "conversions.h"
#include "dictjson.h"
#include "output.h"
#include "qoraio32.h"
#include "status.h"

namespace {

// Lines are written in chunks of about this many bytes.
constexpr size_t kChunk = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

OutputFile OpenOutput(const PendingOutput& pending, const std::string& path) {
    OutputFile file(std::fopen(pending.Temp().c_str(), "wb"));
    if (!file)
        throw BadInput{path + ": the file cannot be written (" + std::strerror(errno) + ")."};
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    return file;
}

// ferror catches earlier fwrite failures, whose results WriteCases never checks. fclose flushes
// the last buffered bytes, so a failed final flush also throws. release() hands the pointer to
// fclose so the deleter does not close it again.
void Close(OutputFile file, const std::string& path) {
    if (std::ferror(file.get()) || std::fclose(file.release()) != 0)
        throw BadInput{path + ": writing failed (" + std::strerror(errno) + ")."};
}

// -1 means qoraOpenRead never filled the handle, so only an opened file is closed, on normal
// return and on throws alike.
struct ReadHandle {
    int handle = -1;
    ~ReadHandle() {
        if (handle >= 0) qoraCloseRead(handle);
    }
};

void WriteCases(int handle, const std::vector<Variable>& variables, std::FILE* out) {
    std::string header;
    for (size_t i = 0; i < variables.size(); ++i)
        header += (i ? "," : "") + CsvField(variables[i].name);
    header += '\n';
    std::fwrite(header.data(), 1, header.size(), out);
    CaseLines cases(handle, variables);
    // Lines gather until a chunk is full; the next line always fits after.
    std::vector<char> lines(kChunk + cases.LongestLine());
    char* const chunkEnd = lines.data() + kChunk;
    char* end = lines.data();
    Progress progress;
    // Next writes the case at end and returns the position after it, or null when no case is left.
    // For example, a line ending 1048600 bytes in flushes those bytes and restarts at the buffer's
    // start.
    for (long number = 1; char* const next = cases.Next(end, number); ++number) {
        end = next;
        if (end >= chunkEnd) {
            std::fwrite(lines.data(), 1, size_t(end - lines.data()), out);
            end = lines.data();
        }
        progress.CaseDone();
    }
    std::fwrite(lines.data(), 1, size_t(end - lines.data()), out);
}

}  // namespace

void FileToCsv(const Options& options) {
    ReadHandle file;
    Check(qoraOpenRead(options.input.c_str(), &file.handle), "opening " + options.inputName);
    const std::vector<Variable> variables = Variables(file.handle);

    PendingOutput csv(options.output, {options.input});
    std::optional<PendingOutput> side;
    if (!options.dict.empty()) side.emplace(options.dict, std::vector<std::string>{options.input});
    OutputFile out = OpenOutput(csv, options.output);
    WriteCases(file.handle, variables, out.get());

    Close(std::move(out), options.output);

    // Both files are complete before either is put in place.
    if (side) {
        OutputFile sideOut = OpenOutput(*side, options.dict);
        std::fprintf(sideOut.get(), "%s\n", DictionaryJson(file.handle).dump(2).c_str());
        Close(std::move(sideOut), options.dict);
    }
    csv.Commit();
    if (side) side->Commit();
}
