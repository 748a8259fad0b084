#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "casetext.h"
#include "commandline.h"
#include "conversions.h"
#include "csvreader.h"
#include "dictjson.h"
#include "formats.h"
#include "output.h"
#include "qoraio32.h"
#include "status.h"
#include "transcode.h"

namespace {

// Whether every filled cell of a column reads one way, how many do, and the
// first that does not.
struct Pattern {
    bool all = true;
    long cells = 0;
    long firstMiss = 0;  // its line
    std::string missText;

    void See(bool matches, const CsvReader& csv, std::string_view cell) {
        if (matches) {
            ++cells;
        } else if (all) {
            all = false;
            firstMiss = csv.RowLine();
            missText = cell.substr(0, 40);
        }
    }
};

// One CSV column: what its cells are, gathered over the whole file, then
// the variable made of it.
struct Column {
    enum Kind { kNumber, kDate, kDateTime, kString };

    std::string name;
    std::string label;    // the header cell, when the name had to differ from it
    long filled = 0;      // cells not empty
    Pattern numbers;      // infinities among them, refused in a numeric variable
    Pattern dates;        // with no time of day
    Pattern dateTimes;    // with or without one
    size_t widest = 0;    // bytes of the widest cell
    int decimals = 0;     // most digits after a decimal point
    int fraction = 0;     // most digits of a fraction of a second
    int type = 0;         // of the variable: 0 numeric, else the string width
    Kind kind = kNumber;  // how its cells read, after its print format
    Format format{};      // the print format of the variable
};

const size_t kLongestName = 64;

// Cut to the longest name, and back to a whole character.
std::string Fit(std::string name, size_t room = kLongestName) {
    if (name.size() <= room) return name;
    name.resize(room);
    while (!name.empty() && qoraValidateVarname(name.c_str()) == 4) name.pop_back();
    return name;
}

// A valid variable name made of a header cell, or "" when none can be made
// (an empty cell, or one of characters no name can hold).
std::string RepairedName(const std::string& cell) {
    const size_t first = cell.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    std::string name = cell.substr(first, cell.find_last_not_of(' ') - first + 1);
    for (char& c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !std::isalnum(byte) &&
            std::string_view("@#$_.").find(c) == std::string_view::npos)
            c = '_';
    }
    if (std::string_view("0123456789_.#$").find(name[0]) != std::string_view::npos)
        name = "V" + name;
    if (qoraValidateVarname(name.c_str()) == 5) name += "_";  // a reserved word
    name = Fit(name);
    return qoraValidateVarname(name.c_str()) == 0 ? name : "";
}

// Defines name on `names`, a handle never committed that holds the column
// names, so that the library's own name key tells names apart. False when
// that key is taken.
bool TakeName(int names, const std::string& name) {
    const int status = qoraSetVarName(names, name.c_str(), 0);
    if (status == QORA_STATUS_DUPLICATE_VAR) return false;
    Check(status, "naming a column " + name);
    return true;
}

// The header row's names, repaired where needed (and said so) and made
// distinct with a suffix _2, _3, ... Each repaired name remembers the first
// suffix not yet known to be taken, since a taken name stays taken.
std::vector<Column> NamedColumns(const std::vector<std::string>& header, const CsvReader& csv,
                                 int names) {
    std::vector<Column> columns(header.size());
    std::map<std::string, int> nextSuffix;
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string column = "column " + std::to_string(i + 1) + " (\"" + header[i] + "\")";
        std::string repaired = RepairedName(header[i]);
        if (repaired.empty()) repaired = "v" + std::to_string(i + 1);
        std::string name = repaired;
        for (int& n = nextSuffix.emplace(repaired, 2).first->second; !TakeName(names, name); ++n) {
            const std::string suffix = "_" + std::to_string(n);
            name = Fit(repaired, kLongestName - suffix.size()) + suffix;
        }
        if (name != header[i]) {
            std::fprintf(stderr, "qoraconv: %s%s is named %s.\n", csv.Where().c_str(),
                         column.c_str(), name.c_str());
            columns[i].label = header[i];
        }
        columns[i].name = name;
    }
    return columns;
}

void CheckRowLength(const std::vector<std::string_view>& row, size_t count, const CsvReader& csv) {
    if (row.size() != count)
        throw BadInput{csv.Where() + "the row has " + std::to_string(row.size()) +
                       (row.size() == 1 ? " cell" : " cells") + " where the first line names " +
                       std::to_string(count) + " columns."};
}

// Cells that say "missing" become empty ones.
void EmptyMissing(std::vector<std::string_view>& row, const std::vector<std::string>& missing) {
    if (missing.empty()) return;
    for (std::string_view& cell : row)
        if (std::find(missing.begin(), missing.end(), cell) != missing.end()) cell = {};
}

// `counted`: the summary counts the cells of each way of reading; else a
// column all of whose ways have failed only needs its widest cell.
void Observe(Column& column, std::string_view cell, const CsvReader& csv,
             const CellDialect& dialect, bool counted) {
    if (cell.empty()) return;
    ++column.filled;
    column.widest = std::max(column.widest, cell.size());
    if (!counted && !column.numbers.all && !column.dates.all && !column.dateTimes.all) return;
    double value;
    int fraction = 0, decimals = 0;
    // No date reads as a number (its two separators see to that), so a
    // column of dates is spared reading them as numbers.
    DateForm form = kNoDate;
    if (column.dateTimes.all) form = ParseDate(cell, dialect, value, fraction);
    const bool number =
        form == kNoDate && (ParseNumber(cell, dialect, value, &decimals) || IsInfinity(cell));
    column.numbers.See(number, csv, cell);
    if (number) column.decimals = std::max(column.decimals, std::min(16, decimals));
    // A date without a time reads as both.
    if (!number && !column.dateTimes.all) form = ParseDate(cell, dialect, value, fraction);
    column.dates.See(form == kDateOnly, csv, cell);
    const bool dateTime = form != kNoDate;
    column.dateTimes.See(dateTime, csv, cell);
    if (dateTime) column.fraction = std::max(column.fraction, fraction);
}

// The columns the header row names.
std::vector<Column> ReadHeader(CsvReader& csv, const Options& options, int names) {
    std::vector<std::string_view> row;
    if (!csv.NextRow(row))
        throw BadInput{options.inputName +
                       ": the file is empty, where its first line names the columns."};
    return NamedColumns({row.begin(), row.end()}, csv, names);
}

// The first pass: what every column holds.
void ObserveRows(CsvReader& csv, std::vector<Column>& columns, const Options& options) {
    std::vector<std::string_view> row;
    while (csv.NextRow(row)) {
        CheckRowLength(row, columns.size(), csv);
        EmptyMissing(row, options.missing);
        for (size_t i = 0; i < row.size(); ++i)
            Observe(columns[i], row[i], csv, options.dialect, !options.quiet);
    }
}

// Whether the side file gives every column its type, and every numeric one
// its format, each once: then no cell need be read before the cases are
// written. A side file that names a column twice or names no column is
// refused only once the cells have been read, as with any other.
bool TypesGiven(size_t columns, int names, const std::vector<SideEntry>& entries) {
    std::vector<bool> given(columns);
    for (const SideEntry& entry : entries) {
        double column = 0;
        if (qoraGetVarHandle(names, entry.spec["name"].get<std::string>().c_str(), &column) !=
                QORA_STATUS_OK ||
            given[size_t(column) - 1])
            return false;
        const Json& spec = entry.spec;
        given[size_t(column) - 1] =
            spec.contains("type") && (spec["type"] != "numeric" || spec.contains("format"));
    }
    return std::find(given.begin(), given.end(), false) == given.end();
}

int InferredType(const Column& column) {
    const bool numeric = column.numbers.all || column.dates.all || column.dateTimes.all;
    return !column.filled || numeric ? 0 : int(column.widest);
}

Format InferredFormat(const Column& column) {
    if (column.filled && column.dates.all) return {20, 11, 0};  // DATE11
    if (column.filled && column.dateTimes.all)                  // DATETIME20 or wider
        return {22, 20 + (column.fraction ? column.fraction + 1 : 0), column.fraction};
    const int width = std::clamp(int(column.widest), std::max(8, column.decimals + 1), 40);
    return {5, width, column.decimals};
}

// The side file entry of each column, or -1; an entry that names no column
// (of those `names` holds) is refused.
std::vector<int> MatchEntries(size_t columns, int names, const std::vector<SideEntry>& entries,
                              const std::string& path) {
    std::vector<int> match(columns, -1);
    for (size_t e = 0; e < entries.size(); ++e) {
        const std::string name = entries[e].spec["name"].get<std::string>();
        const std::string where = path + " line " + std::to_string(entries[e].line) + ": ";
        double column = 0;
        if (qoraGetVarHandle(names, name.c_str(), &column) != QORA_STATUS_OK)
            throw BadInput{where + "variable " + name + " is no column of the CSV file."};
        int& slot = match[size_t(column) - 1];
        if (slot >= 0) throw BadInput{where + "variable " + name + " is named a second time."};
        slot = int(e);
    }
    return match;
}

Column::Kind KindOf(int handle, Column& column) {
    Format& format = column.format;
    Check(qoraGetVarPrintFormat(handle, column.name.c_str(), &format.code, &format.decimals,
                                &format.width),
          "reading the print format of " + column.name);
    if (column.type != 0) return Column::kString;
    if (IsDateFormat(format.code)) return Column::kDate;
    return IsDateTimeFormat(format.code) ? Column::kDateTime : Column::kNumber;
}

void DefineVariables(int handle, std::vector<Column>& columns, int names,
                     const std::vector<SideEntry>& entries, const std::string& path) {
    const std::vector<int> match = MatchEntries(columns.size(), names, entries, path);
    for (size_t i = 0; i < columns.size(); ++i) {
        Column& column = columns[i];
        const char* name = column.name.c_str();
        const SideEntry* entry = match[i] >= 0 ? &entries[size_t(match[i])] : nullptr;
        column.type = entry ? SideType(path, *entry, InferredType(column)) : InferredType(column);
        Check(qoraSetVarName(handle, name, column.type), "defining variable " + column.name);
        if (!column.label.empty())
            Check(qoraSetVarLabel(handle, name, column.label.c_str()),
                  "keeping the header of " + column.name + " as its label");
        if (column.type == 0) {
            const Format format = InferredFormat(column);
            const std::string doing = "setting the format of " + column.name;
            Check(qoraSetVarPrintFormat(handle, name, format.code, format.decimals, format.width),
                  doing);
            Check(qoraSetVarWriteFormat(handle, name, format.code, format.decimals, format.width),
                  doing);
        }
        if (entry) ApplySideEntry(handle, column.name, column.type, path, *entry);
        column.kind = KindOf(handle, column);
    }
}

bool ReadCell(Column::Kind kind, std::string_view cell, const CellDialect& dialect, double& value) {
    int fraction = 0;
    if (kind == Column::kDate || kind == Column::kDateTime) {
        const DateForm form = ParseDate(cell, dialect, value, fraction);
        if (form == kDateOnly || (form == kDateAndTime && kind == Column::kDateTime)) return true;
    }
    return ParseNumber(cell, dialect, value);
}

const char* KindWords(Column::Kind kind, std::string_view cell) {
    if (IsInfinity(cell)) return "a finite number, which no value can hold";
    if (kind == Column::kDate) return "a date (yyyy-mm-dd, dd.mm.yyyy, mm/dd/yyyy) or a number";
    if (kind == Column::kDateTime) return "a date and time (yyyy-mm-dd hh:mm:ss) or a number";
    return "a number";
}

// Puts a filled cell's value into its place in the case.
void SetValue(char* place, const Column& column, std::string_view cell, const CsvReader& csv,
              const CellDialect& dialect) {
    if (column.type != 0) {
        if (cell.size() > size_t(column.type))
            throw BadInput{csv.Where() + "the cell of " + column.name + " has " +
                           std::to_string(cell.size()) + " bytes, more than its width of " +
                           std::to_string(column.type) + "."};
        std::memcpy(place, cell.data(), cell.size());
        return;
    }
    double value = 0;
    if (!ReadCell(column.kind, cell, dialect, value))
        throw BadInput{csv.Where() + "\"" + std::string(cell.substr(0, 40)) +
                       (cell.size() > 40 ? "...\"" : "\"") + " in column " + column.name +
                       " is not " + KindWords(column.kind, cell) + "."};
    std::memcpy(place, &value, sizeof value);
}

// The case every row starts from, with system-missing numbers and blank
// strings, as the file lays it out; `offsets` gets where each column's
// value begins in it.
std::vector<char> BlankCase(int handle, const std::vector<Column>& columns,
                            std::vector<size_t>& offsets) {
    std::vector<char> blank;
    const double sysmis = qoraSysmisVal();
    for (const Column& column : columns) {
        offsets.push_back(blank.size());
        if (column.type == 0)
            blank.insert(blank.end(), reinterpret_cast<const char*>(&sysmis),
                         reinterpret_cast<const char*>(&sysmis + 1));
        else
            blank.insert(blank.end(), (size_t(column.type) + 7) / 8 * 8, ' ');
    }
    int size = 0;
    Check(qoraGetCaseSize(handle, &size), "reading the case size");
    // The whole case goes to the library, which must lay it out alike.
    if (size_t(size) != blank.size()) Check(QORA_STATUS_WRITE_FAILED, "laying out the case");
    return blank;
}

// Every row a case. `observe`: string columns are observed on the way, for
// the summary.
void WriteCases(int handle, CsvReader& csv, std::vector<Column>& columns, const Options& options,
                bool observe) {
    std::vector<size_t> offsets;
    const std::vector<char> blank = BlankCase(handle, columns, offsets);
    std::vector<char> record(std::max<size_t>(blank.size(), 8));
    std::vector<std::string_view> row;
    Progress progress;
    while (csv.NextRow(row)) {
        CheckRowLength(row, columns.size(), csv);
        EmptyMissing(row, options.missing);
        std::copy(blank.begin(), blank.end(), record.begin());
        for (size_t i = 0; i < row.size(); ++i) {
            if (observe && columns[i].type != 0)
                Observe(columns[i], row[i], csv, options.dialect, true);
            if (!row[i].empty())
                SetValue(record.data() + offsets[i], columns[i], row[i], csv, options.dialect);
        }
        if (const int status = qoraWholeCaseOut(handle, record.data()); status > 0)
            Check(status, "writing the case of line " + std::to_string(csv.RowLine()));
        progress.CaseDone();
    }
}

// The way of reading most of a column's cells, when it is not all of them.
const char* MostCellsAre(const Column& column, const Pattern*& pattern) {
    pattern = &column.numbers;
    const char* words = "numbers";
    if (column.dates.cells > pattern->cells) {
        pattern = &column.dates;
        words = "dates";
    }
    if (column.dateTimes.cells > pattern->cells) {
        pattern = &column.dateTimes;
        words = "dates and times";
    }
    return pattern->cells * 2 > column.filled ? words : nullptr;
}

// One line per column on standard error: its variable's type and format,
// and for a string column most of whose cells read otherwise, the first
// line that did not.
void Summarize(const std::vector<Column>& columns, const std::string& input) {
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& column = columns[i];
        std::string line = input + ": column " + std::to_string(i + 1) + " " + column.name + ": " +
                           (column.type ? "string " : "numeric ") + FormatText(column.format);
        const Pattern* pattern = nullptr;
        const char* most = MostCellsAre(column, pattern);
        if (column.type != 0 && most)
            line += ", though " + std::to_string(pattern->cells) + " of its " +
                    std::to_string(column.filled) + " cells are " + most +
                    "; the first that is not is \"" + pattern->missText + "\" on line " +
                    std::to_string(pattern->firstMiss);
        std::fprintf(stderr, "qoraconv: %s.\n", line.c_str());
    }
}

struct WriteHandle {
    int handle = -1;
    ~WriteHandle() {
        if (handle >= 0) qoraCloseWrite(handle);
    }
};

}  // namespace

void CsvToFile(const Options& options) {
    const SideFile side = options.dict.empty() ? SideFile() : ReadSideFile(options.dict);
    const std::vector<SideEntry>& entries = side.variables;
    std::optional<TemporaryFile> utf8;
    if (!options.encoding.empty()) {
        utf8.emplace();
        CopyAsUtf8(options.input, options.inputName, options.encoding, utf8->path);
    }
    CsvReader csv(utf8 ? utf8->path : options.input, options.inputName, options.delimiter,
                  options.dialect.decimal);
    std::vector<std::string> inputs{options.input};
    if (!options.dict.empty()) inputs.push_back(options.dict);
    PendingOutput pending(options.output, inputs);
    WriteHandle names;
    Check(qoraOpenWrite(pending.Temp().c_str(), &names.handle),
          "opening " + options.output + " for writing");
    std::vector<Column> columns = ReadHeader(csv, options, names.handle);
    const bool onePass = TypesGiven(columns.size(), names.handle, entries);
    if (!onePass) ObserveRows(csv, columns, options);
    {
        WriteHandle file;
        Check(qoraOpenWrite(pending.Temp().c_str(), &file.handle),
              "opening " + options.output + " for writing");
        DefineVariables(file.handle, columns, names.handle, entries, options.dict);
        ApplyFileEntry(file.handle, options.dict, side.file);
        if (options.compress) Check(qoraSetCompression(file.handle, 1), "asking for compression");
        Check(qoraCommitHeader(file.handle), "writing the dictionary");
        if (!onePass) {
            std::vector<std::string_view> header;
            csv.Rewind();
            csv.NextRow(header);
        }
        WriteCases(file.handle, csv, columns, options, onePass && !options.quiet);
        const int handle = std::exchange(file.handle, -1);
        Check(qoraCloseWrite(handle), "finishing " + options.output);
    }
    pending.Commit();
    if (!options.quiet) Summarize(columns, options.inputName);
}
