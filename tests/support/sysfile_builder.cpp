/*
 * Assembles a system file as bytes for tests: a 176-byte header, then the dictionary in the order
 * variables and raw records were added, an optional end record, and the cases either raw or
 * bytecode-compressed. A variable goes into fVars and leaves an index in fRecords, so dictionary
 * order follows call order; every other record is encoded at once in the byte order in force at
 * that moment and kept as bytes. Header fields, counts and lengths take optional overrides so
 * tests can write inconsistent files. Variables must come before cases, since Case checks for one
 * value per variable and each slot counts the units of the variables before it.
 */
#include "sysfile_builder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>

namespace fixture {

namespace {

// This must equal the length HeaderBytes produces: 4+60+5*4+8+9+8+64+3 bytes. DataStart depends on
// it.
constexpr size_t kHeaderSize = 176;
constexpr int kMaxShortString = 255;
// A full segment is a 255-wide record that stands for 252 characters of the variable's width.
constexpr int kSegmentChars = 252;  // string bytes a full segment stands for

std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// Value units of one string variable record of the given width.
int StringUnits(int width) { return width <= 8 ? 1 : (width + 7) / 8; }

// The widths of the records a variable is written as: a very long string is
// cut into segments of 252 characters, each a record of width 255, and the
// rest.
std::vector<int> SegmentWidths(int width) {
    // For width 600 there are 600/252 = 2 full segments plus 600%252 = 96, giving {255, 255, 96}.
    // Width 504 gives {255, 255}.
    if (width <= kMaxShortString) return {width};
    std::vector<int> widths(size_t(width / kSegmentChars), kMaxShortString);
    if (width % kSegmentChars) widths.push_back(width % kSegmentChars);
    return widths;
}

// Type 1: the width's high byte sits in bits 0-7.
uint32_t StringFormat(int width) {
    // Width 12 gives 0x00010C00. Segment widths never exceed 255, so the high byte is 0 here,
    // unlike FormatWord, which puts it in bits 24-31.
    return (1u << 16) | (uint32_t(width & 0xFF) << 8) | uint32_t(width >> 8 & 0xFF);
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    // An empty list yields an empty string, and a single part has no separator.
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
}

}  // namespace

// Emits numbers in the builder's byte order and text as it is.
class SysFileBuilder::Out {
  public:
    explicit Out(bool swap) : fSwap(swap) {}

    void Raw(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    template <typename T>
    void Number(T value) {
        Raw(&value, sizeof value);
        // The value is copied in machine order first, and only its own bytes are then reversed,
        // which works for any size of T.
        if (fSwap) std::reverse(bytes.end() - sizeof value, bytes.end());
    }
    void I32(int32_t value) { Number(value); }
    void Byte(uint8_t value) { bytes.push_back(value); }
    void Text(const std::string& text) { Raw(text.data(), text.size()); }
    void Text(const std::string& text, size_t width) { Text(Padded(text, width)); }
    void Append(const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
    // Padded resizes the text, so a string value longer than 8 bytes is cut to its first unit.
    void ValueUnit(const Value& value) {
        if (value.IsString())
            Text(value.Text(), 8);
        else
            Number(value.Number());
    }

    Bytes bytes;

  private:
    bool fSwap;
};

std::string EndianName(const ::testing::TestParamInfo<Endian>& info) {
    return info.param == Endian::Native ? "Native" : "Swapped";
}

// Copying the bits gives exact doubles whose patterns CompressionCode can match bit for bit.
double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

const double kSysmis = FromBits(0xFFEFFFFFFFFFFFFFull);
const double kHighest = FromBits(0x7FEFFFFFFFFFFFFFull);
const double kLowest = FromBits(0xFFEFFFFFFFFFFFFEull);

// FormatWord(5, 8, 2) gives 0x00050802.
uint32_t FormatWord(int type, int width, int decimals) {
    return (uint32_t(width >> 8 & 0xFF) << 24) | (uint32_t(type & 0xFF) << 16) |
           (uint32_t(width & 0xFF) << 8) | uint32_t(decimals & 0xFF);
}

TempDir::TempDir() {
    std::string test = "outside-test";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized test names contain '/', which would otherwise become a subdirectory.
    std::replace(test.begin(), test.end(), '/', '_');
    const std::string stem = ::testing::TempDir() + "qora-" + test + "-";
    std::random_device random;
    // create_directory returns false when the path already exists, so a name collision draws a new
    // random suffix, for up to 100 attempts.
    for (int attempt = 0; attempt < 100 && fPath.empty(); ++attempt) {
        const std::string path = stem + std::to_string(random());
        if (std::filesystem::create_directory(path)) fPath = path;
    }
    if (fPath.empty()) throw std::runtime_error("cannot create " + stem + "*");
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
}

Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no bytes rather than an error.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string FileText(const std::string& path) {
    const Bytes bytes = FileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

Bytes Truncated(Bytes bytes, size_t size) {
    // A size past the end leaves the bytes unchanged.
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

void Patch(Bytes& bytes, size_t offset, const Bytes& with) {
    if (offset + with.size() > bytes.size()) throw std::out_of_range("patch past the end");
    std::copy(with.begin(), with.end(), bytes.begin() + offset);
}

// Width 600 takes 32 + 32 + 12 = 76 units across its three records.
int Var::Units() const {
    int units = 0;
    for (int width : SegmentWidths(fWidth)) units += StringUnits(width);
    return units;
}

Var& SysFileBuilder::String(std::string name, int width) {
    if (width < 0) throw std::invalid_argument("negative width");
    // The slot is the 1-based index of the variable's first unit. In StandardCases, X is slot 1, S
    // (two units) slot 2, and Y slot 4.
    fVars.push_back(Var(std::move(name), width, CaseUnits() + 1));
    // fRecords keeps variables and raw records in one sequence, so Dictionary writes them in the
    // order they were added.
    fRecords.push_back({int(fVars.size()) - 1, {}});
    return fVars.back();
}

int SysFileBuilder::Slot(const std::string& name) const {
    // The first variable with that exact name wins.
    for (const Var& var : fVars)
        if (var.fName == name) return var.fSlot;
    throw std::invalid_argument("no variable " + name);
}

int SysFileBuilder::CaseUnits() const {
    int units = 0;
    for (const Var& var : fVars) units += var.Units();
    return units;
}

Bytes SysFileBuilder::HeaderBytes() const {
    Out out(fEndian == Endian::Swapped);
    out.Text(fHeader.magic, 4);
    out.Text(fHeader.product, 60);
    out.I32(fHeader.layoutCode);
    // Each value_or lets a test force a wrong field; otherwise the value is computed from the
    // variables, the compression flag and the cases.
    out.I32(fHeader.caseSize.value_or(CaseUnits()));
    out.I32(fHeader.compression.value_or(fCompressed ? 1 : 0));
    out.I32(fHeader.weightIndex);
    out.I32(fHeader.caseCount.value_or(int32_t(fCases.size())));
    out.Number(fHeader.bias);
    out.Text(fHeader.date, 9);
    out.Text(fHeader.time, 8);
    out.Text(fHeader.label, 64);
    // Three zero bytes bring the header to kHeaderSize.
    out.Raw("\0\0\0", 3);
    return out.bytes;
}

// A variable is one record per segment (one segment unless it is a very long
// string), each followed by its continuation records. The label goes to every
// segment, the missing values and the overrides to the first record.
void SysFileBuilder::WriteVar(Out& out, const Var& var,
                              const std::vector<std::string>& segmentNames) const {
    const std::vector<int> segments = SegmentWidths(var.fWidth);
    for (size_t s = 0; s < segments.size(); ++s) {
        const int width = segments[s];
        const bool first = s == 0;
        // A numeric variable gets a fixed format word; a string gets a type-1 word for the
        // segment's own width.
        const uint32_t format = width == 0 ? FormatWord(5, 8, 2) : StringFormat(width);
        // Every segment is a copy of its variable: each carries the label.
        const bool hasLabel = var.fLabel.has_value();
        out.I32(2);
        // Type, missing and format overrides apply only to the first segment; later segments
        // always write their true width and default formats.
        out.I32(first && var.fTypeField ? *var.fTypeField : width);
        out.I32(hasLabel);
        out.I32(first ? var.fMissingCode : 0);
        out.I32(first && var.fPrint ? *var.fPrint : format);
        out.I32(first && var.fWrite ? *var.fWrite : format);
        out.Text(first ? var.fName : segmentNames[s - 1], 8);
        if (hasLabel) {
            const std::string& label = *var.fLabel;
            // A 5-byte label is written with length 5 and padded to 8 bytes; an empty label writes
            // no text.
            out.I32(var.fLabelLengthField.value_or(int32_t(label.size())));
            out.Text(label, (label.size() + 3) / 4 * 4);
        }
        if (first)
            for (const Value& missing : var.fMissing) out.ValueUnit(missing);

        // The continuation override is used only for a variable with a single segment. Otherwise a
        // width-12 string gets 1 continuation and a 255-wide segment gets 31.
        const int continuations = first && var.fContinuations && segments.size() == 1
                                      ? *var.fContinuations
                                      : (width == 0 ? 0 : StringUnits(width) - 1);
        for (int c = 0; c < continuations; ++c) {
            // Each continuation record has fixed fields: width -1 and an 8-byte blank name.
            for (int32_t field : {2, -1, 0, 0, 0x00011D01, 0x00011D01}) out.I32(field);
            out.Text("", 8);
        }
    }
}

SysFileBuilder& SysFileBuilder::ValueLabels(ValueLabelSet set) {
    Out out(fEndian == Endian::Swapped);
    out.I32(3);
    out.I32(set.labelCount.value_or(int32_t(set.labels.size())));
    for (const auto& [value, label] : set.labels) {
        out.ValueUnit(value);
        // Labels are cut to 255 bytes, because their length must fit the single length byte.
        const size_t length = std::min<size_t>(label.size(), 255);
        out.Byte(uint8_t(length));
        // Length byte, label and padding fill whole 8-byte units.
        out.Text(label.substr(0, length), (length + 8) / 8 * 8 - 1);
    }
    // omitSecond leaves out the record naming the variables the labels apply to, and both counts
    // can be overridden.
    if (!set.omitSecond) {
        out.I32(set.secondType);
        out.I32(set.variableCount.value_or(int32_t(set.slots.size())));
        for (int32_t slot : set.slots) out.I32(slot);
    }
    return RawRecord(out.bytes);
}

SysFileBuilder& SysFileBuilder::Documents(std::vector<std::string> lines,
                                          std::optional<int32_t> lineCount) {
    Out out(fEndian == Endian::Swapped);
    out.I32(6);
    out.I32(lineCount.value_or(int32_t(lines.size())));
    // Every line takes exactly 80 bytes, padded or cut.
    for (const std::string& line : lines) out.Text(line, 80);
    return RawRecord(out.bytes);
}

SysFileBuilder& SysFileBuilder::Extension(int32_t subtype, int32_t unitSize, int32_t unitCount,
                                          Bytes contents) {
    Out out(fEndian == Endian::Swapped);
    for (int32_t field : {7, subtype, unitSize, unitCount}) out.I32(field);
    out.Append(contents);
    return RawRecord(out.bytes);
}

SysFileBuilder& SysFileBuilder::Extension(int32_t subtype, int32_t unitSize, Bytes contents) {
    // The count rounds down, and a unit size of zero or less gives a count of 0.
    const int32_t count = unitSize > 0 ? int32_t(contents.size() / unitSize) : 0;
    return Extension(subtype, unitSize, count, std::move(contents));
}

SysFileBuilder& SysFileBuilder::FloatInfo(double sysmis, double highest, double lowest) {
    Out out(fEndian == Endian::Swapped);
    for (double value : {sysmis, highest, lowest}) out.Number(value);
    return Extension(4, 8, out.bytes);
}

SysFileBuilder& SysFileBuilder::DisplayParams(std::vector<std::array<int32_t, 3>> levelWidthAlign) {
    std::vector<int32_t> units;
    for (const auto& triple : levelWidthAlign)
        units.insert(units.end(), triple.begin(), triple.end());
    return Extension(11, 4, Int32s(units));
}

SysFileBuilder& SysFileBuilder::LongNames(
    std::vector<std::pair<std::string, std::string>> shortLong) {
    std::vector<std::string> entries;
    for (const auto& [shortName, longName] : shortLong)
        entries.push_back(shortName + "=" + longName);
    return TextExtension(13, Joined(entries, "\t"));
}

SysFileBuilder& SysFileBuilder::LongNames() {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Var& var : fVars)
        pairs.emplace_back(var.fName.substr(0, 8),
                           var.fLongName.empty() ? var.fName : var.fLongName);
    return LongNames(pairs);
}

SysFileBuilder& SysFileBuilder::VeryLongStrings(
    std::vector<std::pair<std::string, int>> nameWidth) {
    std::string text;
    for (const auto& [name, width] : nameWidth)
        text += name + "=" + std::to_string(width) + std::string("\0\t", 2);
    return TextExtension(14, text);
}

SysFileBuilder& SysFileBuilder::VeryLongStrings() {
    std::vector<std::pair<std::string, int>> pairs;
    // Only variables wider than 255 are listed, so a dictionary with none writes an empty record.
    for (const Var& var : fVars)
        if (var.fWidth > kMaxShortString) pairs.emplace_back(var.fName.substr(0, 8), var.fWidth);
    return VeryLongStrings(pairs);
}

SysFileBuilder& SysFileBuilder::CaseCount64(int64_t count, int64_t marker) {
    Out out(fEndian == Endian::Swapped);
    // The marker goes first, then the count, both as 8-byte numbers in the builder's byte order.
    out.Number(marker);
    out.Number(count);
    return Extension(16, 8, out.bytes);
}

SysFileBuilder& SysFileBuilder::VariableAttributes(
    std::vector<std::pair<std::string, std::string>> nameText) {
    std::vector<std::string> items;
    for (const auto& [name, text] : nameText) items.push_back(name + ":" + text);
    return TextExtension(18, Joined(items, "/"));
}

SysFileBuilder& SysFileBuilder::LongValueLabelsRecord(std::vector<LongValueLabels> entries) {
    Out out(fEndian == Endian::Swapped);
    for (const LongValueLabels& entry : entries) {
        // Lengths are 4-byte numbers in the builder's byte order, while the record itself declares
        // a unit size of 1.
        out.I32(int32_t(entry.name.size()));
        out.Text(entry.name);
        out.I32(entry.width);
        out.I32(int32_t(entry.labels.size()));
        for (const auto& [value, label] : entry.labels) {
            out.I32(int32_t(value.size()));
            out.Text(value);
            out.I32(int32_t(label.size()));
            out.Text(label);
        }
    }
    return Extension(21, 1, out.bytes);
}

SysFileBuilder& SysFileBuilder::LineRecord(int32_t subtype, const Lines& lines) {
    std::string text;
    // Every line ends with a newline, including the last.
    for (const std::string& line : lines) text += line + "\n";
    return TextExtension(subtype, text);
}

// Segments after the first are named, as a writer names them, from the first
// five bytes of the upper-case name the variable is known by and a base-36
// counter, skipping every name of the dictionary and every name given
// before; the last very long string is named first.
std::vector<std::vector<std::string>> SysFileBuilder::SegmentNames() const {
    auto upper = [](std::string text) {
        for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    std::set<std::string> used;
    // Both the short and the long name of every variable are reserved, compared in upper case.
    for (const Var& var : fVars) used.insert({upper(var.fName), upper(var.fLongName)});
    std::vector<std::vector<std::string>> names(fVars.size());
    // The walk runs from the last variable backwards, so earlier strings skip the names that later
    // ones took.
    for (size_t i = fVars.size(); i-- > 0;) {
        const Var& var = fVars[i];
        if (var.fWidth <= kMaxShortString) continue;
        const std::string base = var.fSegmentBase.value_or(
            upper(var.fLongName.empty() ? var.fName : var.fLongName).substr(0, 5));
        const size_t later = SegmentWidths(var.fWidth).size() - 1;
        for (unsigned counter = 0; names[i].size() < later; ++counter) {
            std::string digits;
            // Counter 0 gives "0", 35 gives "Z" and 36 gives "10"; a taken name is skipped and the
            // counter moves on.
            for (unsigned n = counter; digits.empty() || n > 0; n /= 36)
                digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36]);
            if (used.insert(base + digits).second) names[i].push_back(base + digits);
        }
    }
    return names;
}

Bytes SysFileBuilder::Dictionary() const {
    Out out(fEndian == Endian::Swapped);
    // Segment names depend on every variable, so they are worked out once per call, before any
    // record is written.
    const std::vector<std::vector<std::string>> segmentNames = SegmentNames();
    for (const Record& record : fRecords) {
        if (record.var >= 0)
            WriteVar(out, fVars[record.var], segmentNames[size_t(record.var)]);
        else
            out.Append(record.bytes);
    }
    if (fWriteEnd) {
        // The end record is type 999 followed by a zero field; clearing fWriteEnd leaves it out.
        out.I32(999);
        out.I32(0);
    }
    return out.bytes;
}

SysFileBuilder& SysFileBuilder::Case(std::vector<Value> values) {
    // A case must be given after all of its variables are declared.
    if (values.size() != fVars.size())
        throw std::invalid_argument("a case needs one value per variable");
    fCases.push_back(std::move(values));
    return *this;
}

void SysFileBuilder::AppendCase(std::vector<CaseUnit>& units, const std::vector<Value>& row) const {
    auto addText = [&units](const std::string& text) {
        // Callers always pass text whose length is a multiple of 8, because each step copies a
        // full unit.
        for (size_t at = 0; at < text.size(); at += 8) {
            CaseUnit unit{{}, false};
            std::memcpy(unit.bytes.data(), text.data() + at, 8);
            units.push_back(unit);
        }
    };
    for (size_t i = 0; i < fVars.size(); ++i) {
        const Var& var = fVars[i];
        const Value& value = row[i];
        if (!value.IsString()) {
            CaseUnit unit{{}, true};
            const double number = value.Number();
            std::memcpy(unit.bytes.data(), &number, 8);
            units.push_back(unit);
            // A number fills one unit; any further units of its variable are blank, so a numeric
            // variable adds none.
            addText(std::string((var.Units() - 1) * 8, ' '));
            continue;
        }
        // Each segment carries 255 bytes of the value (a full one a blank
        // after them), the last what is left.
        const int width = var.fWidth == 0 ? 8 : var.fWidth;
        const std::string text = value.Text().substr(0, size_t(width));
        const std::vector<int> segments = SegmentWidths(width);
        for (size_t s = 0; s < segments.size(); ++s)
            addText(Padded(text.substr(std::min(text.size(), s * 255), size_t(segments[s])),
                           size_t(StringUnits(segments[s])) * 8));
    }
}

void SysFileBuilder::AppendFileUnit(Bytes& data, const CaseUnit& unit) const {
    data.insert(data.end(), unit.bytes.begin(), unit.bytes.end());
    // Only numbers are reversed; text bytes keep their order.
    if (unit.number && fEndian == Endian::Swapped) std::reverse(data.end() - 8, data.end());
}

namespace {

// The code of one unit (machine order): a whole number from -99 to 151 is
// stored in its control byte, system-missing and eight blanks have codes of
// their own, everything else follows the control bytes raw.
uint8_t CompressionCode(const std::array<uint8_t, 8>& bytes) {
    // Blanks are tested first, so an all-blank string unit always gets 254.
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == ' '; })) return 254;
    uint64_t bits;
    std::memcpy(&bits, bytes.data(), 8);
    if (bits == 0xFFEFFFFFFFFFFFFFull) return 255;
    const double value = FromBits(bits);
    // Negative zero is excluded, so it stays raw and keeps its sign.
    const bool whole = std::trunc(value) == value && !(value == 0.0 && std::signbit(value));
    // For example, 5 gives 105 and -99 gives 1.
    if (whole && value >= -99.0 && value <= 151.0) return uint8_t(value + 100.0);
    return 253;
}

}  // namespace

Bytes SysFileBuilder::CaseData() const {
    std::vector<CaseUnit> units;
    for (const auto& row : fCases) AppendCase(units, row);
    Bytes data;
    if (!fCompressed) {
        for (const CaseUnit& unit : units) AppendFileUnit(data, unit);
        return data;
    }
    // Case 0 of StandardCases gives the codes 100, 253, 254 and 253, with "case 0  " and 0.25
    // written raw after the 8 code bytes.
    for (size_t first = 0; first < units.size(); first += 8) {
        std::array<uint8_t, 8> codes{};  // unused codes stay 0 (padding)
        Bytes raws;
        for (size_t i = 0; i < 8 && first + i < units.size(); ++i) {
            codes[i] = CompressionCode(units[first + i].bytes);
            // Raw units follow their block of 8 codes, in the same order as the codes.
            if (codes[i] == 253) AppendFileUnit(raws, units[first + i]);
        }
        data.insert(data.end(), codes.begin(), codes.end());
        data.insert(data.end(), raws.begin(), raws.end());
    }
    return data;
}

Bytes SysFileBuilder::Int32s(const std::vector<int32_t>& values) const {
    Out out(fEndian == Endian::Swapped);
    for (int32_t value : values) out.I32(value);
    return out.bytes;
}

Bytes SysFileBuilder::Int64(int64_t value) const {
    Out out(fEndian == Endian::Swapped);
    out.Number(value);
    return out.bytes;
}

Bytes SysFileBuilder::Unit(const Value& value) const {
    Out out(fEndian == Endian::Swapped);
    out.ValueUnit(value);
    return out.bytes;
}

Bytes SysFileBuilder::Build() const {
    Bytes file = HeaderBytes();
    for (const Bytes& part : {Dictionary(), CaseData()})
        file.insert(file.end(), part.begin(), part.end());
    return file;
}

// The offset is recomputed by building the dictionary again, and it assumes the header is exactly
// kHeaderSize bytes.
size_t SysFileBuilder::DataStart() const { return kHeaderSize + Dictionary().size(); }

std::string SysFileBuilder::WriteTemp(const Bytes& bytes, const std::string& fileName) const {
    // The directory is made on first use and shared by builders holding the same pointer; it is
    // removed when the last owner goes.
    if (!fTempDir) fTempDir = std::make_shared<TempDir>();
    const std::string path = fTempDir->Path() + "/" + fileName;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed write is caught at the flush and reported by throwing.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string SysFileBuilder::AttributeText(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& attributes) {
    std::string text;
    for (const auto& [name, values] : attributes) {
        // A name with no values is left out entirely.
        if (values.empty()) continue;
        text += name + "(";
        // Each value is quoted and followed by a newline.
        for (const std::string& value : values) text += "'" + value + "'\n";
        text += ")";
    }
    return text;
}

std::string SysFileBuilder::CategorySetLine(const std::string& name, const std::string& label,
                                            const std::vector<std::string>& vars) {
    // For name "$a", label "Fruit" and variables x and y, this gives "$a=C 5 Fruit x y".
    return name + "=C " + std::to_string(label.size()) + " " + label + " " + Joined(vars, " ");
}

std::string SysFileBuilder::DichotomySetLine(const std::string& name, const std::string& counted,
                                             const std::string& label,
                                             const std::vector<std::string>& vars) {
    // With counted value "1", the same set gives "$a=D1 1 5 Fruit x y".
    return name + "=D" + std::to_string(counted.size()) + " " + counted + " " +
           std::to_string(label.size()) + " " + label + " " + Joined(vars, " ");
}

std::string SysFileBuilder::VariableSetLine(const std::string& name,
                                            const std::vector<std::string>& vars) {
    // For name "$c" and variables x and y, this gives "$c= x y".
    return name + "= " + Joined(vars, " ");
}

}  // namespace fixture
