// Writes system file bytes from a description, for reader tests. It shares no
// code with the library, so a reader test never checks the library only
// against itself; most fields can be set to what a real file never holds, so
// it serves for malformed input too.
//
//   SysFileBuilder b(Endian::Swapped);
//   b.Numeric("AGE").Label("Age in years").Missing({-1.0});
//   b.String("NAME", 20);
//   b.Case({30.0, "Ann"});
//   std::string path = b.WriteTemp();
//
// Dictionary records are written in the order they are added; the type 999
// record and the case data follow them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Byte order of every integer and double of the file: the machine's own or
// the opposite one. Text and string values are never reversed.
enum class Endian { Native, Swapped };

// Names the byte order in parameterised test names.
std::string EndianName(const ::testing::TestParamInfo<Endian>& info);

// The special values of the format, by their bits.
double FromBits(uint64_t bits);
extern const double kSysmis;   // FFEFFFFFFFFFFFFF
extern const double kHighest;  // 7FEFFFFFFFFFFFFF
extern const double kLowest;   // FFEFFFFFFFFFFFFE

// A packed print/write format word.
uint32_t FormatWord(int type, int width, int decimals);

// One value of a case, a missing value or a value label: a number or the
// bytes of a string.
class Value {
  public:
    Value(double number) : fNumber(number) {}
    Value(int number) : fNumber(number) {}
    Value(const char* text) : fIsString(true), fText(text) {}
    Value(std::string text) : fIsString(true), fText(std::move(text)) {}

    bool IsString() const { return fIsString; }
    double Number() const { return fNumber; }
    const std::string& Text() const { return fText; }

  private:
    bool fIsString = false;
    double fNumber = 0.0;
    std::string fText;
};

// Removes a directory tree when destroyed; named after the running test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return fPath; }

  private:
    std::string fPath;
};

// The whole of a file; empty when it cannot be read.
Bytes FileBytes(const std::string& path);
std::string FileText(const std::string& path);

// Cuts or patches built bytes for malformed-input tests.
Bytes Truncated(Bytes bytes, size_t size);
void Patch(Bytes& bytes, size_t offset, const Bytes& with);

// Sets a field and gives back its owner, so that settings chain.
template <typename Owner, typename Field, typename Given>
Owner& Assigned(Owner& owner, Field& field, Given value) {
    field = std::move(value);
    return owner;
}

// One variable of the dictionary as the caller sees it. A string wider than
// 255 bytes is written as its segments (each a string variable of its own in
// the file) and takes one value per case, split the way a writer splits it.
class Var {
  public:
    Var& Label(std::string label) { return Assigned(*this, fLabel, std::move(label)); }
    // Used by SysFileBuilder::LongNames().
    Var& LongName(std::string name) { return Assigned(*this, fLongName, std::move(name)); }
    // What later segments of a very long string are named from (default: the
    // first 5 bytes of the name in ASCII upper case); a writer keys and cuts
    // the name in its own encoding.
    Var& SegmentBase(std::string base) { return Assigned(*this, fSegmentBase, std::move(base)); }
    Var& Formats(uint32_t print, uint32_t write) {
        fPrint = print;
        return Assigned(*this, fWrite, write);
    }

    // Missing values, coded as the variable record codes them; string values
    // take 8 bytes each, never reversed.
    Var& Missing(std::vector<double> discrete) {
        return MissingRaw(int32_t(discrete.size()), {discrete.begin(), discrete.end()});
    }
    Var& MissingRange(double low, double high) { return MissingRaw(-2, {low, high}); }
    Var& MissingRange(double low, double high, double discrete) {
        return MissingRaw(-3, {low, high, discrete});
    }
    Var& MissingStrings(std::vector<std::string> discrete) {
        return MissingRaw(int32_t(discrete.size()), {discrete.begin(), discrete.end()});
    }
    // Any code with any values, whether they agree or not.
    Var& MissingRaw(int32_t code, std::vector<Value> values) {
        fMissingCode = code;
        return Assigned(*this, fMissing, std::move(values));
    }

    // Overrides for malformed records (first record of the variable), and the
    // number of continuation records after it.
    Var& TypeField(int32_t type) { return Assigned(*this, fTypeField, type); }
    Var& LabelLengthField(int32_t length) { return Assigned(*this, fLabelLengthField, length); }
    Var& Continuations(int count) { return Assigned(*this, fContinuations, count); }

    int Slot() const { return fSlot; }  // 1-based number of the first value unit

  private:
    friend class SysFileBuilder;
    Var(std::string name, int width, int slot)
        : fName(std::move(name)), fWidth(width), fSlot(slot) {}
    int Units() const;  // value units in the file's case

    std::string fName;
    std::string fLongName;
    std::optional<std::string> fSegmentBase;
    int fWidth;
    int fSlot;
    std::optional<std::string> fLabel;
    int32_t fMissingCode = 0;
    std::vector<Value> fMissing;
    std::optional<uint32_t> fPrint, fWrite;
    std::optional<int32_t> fTypeField, fLabelLengthField;
    std::optional<int> fContinuations;
};

struct Header {
    std::string magic = "$FL2";
    std::string product = "@(#) QORA DATA FILE test fixture";
    int32_t layoutCode = 2;
    std::optional<int32_t> caseSize;     // default: units of the variables
    std::optional<int32_t> compression;  // default: 1 when compressed, else 0
    int32_t weightIndex = 0;
    std::optional<int32_t> caseCount;  // default: the number of cases given
    double bias = 100.0;
    std::string date = "04 Dec 26";
    std::string time = "17:16:43";
    std::string label;
};

struct ValueLabelSet {
    std::vector<std::pair<Value, std::string>> labels;
    std::vector<int32_t> slots;  // 1-based first value units
    // Overrides for malformed records.
    std::optional<int32_t> labelCount{}, variableCount{};
    int32_t secondType = 4;
    bool omitSecond = false;
};

struct LongValueLabels {
    std::string name;
    int32_t width;
    std::vector<std::pair<std::string, std::string>> labels;  // value, label
};

class SysFileBuilder {
  public:
    explicit SysFileBuilder(Endian endian = Endian::Native) : fEndian(endian) {}

    Header& header() { return fHeader; }
    SysFileBuilder& Compressed(bool on = true) { return Assigned(*this, fCompressed, on); }
    SysFileBuilder& Weight(const Var& var) {
        return Assigned(*this, fHeader.weightIndex, var.Slot());
    }

    // Variables (type 2 records). References stay valid while the builder lives.
    Var& Numeric(std::string name) { return String(std::move(name), 0); }
    Var& String(std::string name, int width);
    int Slot(const std::string& name) const;  // throws when unknown

    // Value labels (type 3 with its type 4).
    SysFileBuilder& ValueLabels(std::vector<std::pair<Value, std::string>> labels,
                                std::vector<int32_t> slots) {
        return ValueLabels({std::move(labels), std::move(slots)});
    }
    SysFileBuilder& ValueLabels(ValueLabelSet set);

    // Documents (type 6): each line cut or padded to 80 bytes.
    SysFileBuilder& Documents(std::vector<std::string> lines,
                              std::optional<int32_t> lineCount = std::nullopt);

    // Any type 7 record. The frame's integers follow the byte order; the
    // contents are written as given (use the encoders below for numbers).
    SysFileBuilder& Extension(int32_t subtype, int32_t unitSize, int32_t unitCount, Bytes contents);
    SysFileBuilder& Extension(int32_t subtype, int32_t unitSize, Bytes contents);
    SysFileBuilder& TextExtension(int32_t subtype, const std::string& text) {
        return Extension(subtype, 1, Bytes(text.begin(), text.end()));
    }

    // The common extension records, laid out as a writer lays them out.
    SysFileBuilder& IntegerInfo(std::array<int32_t, 8> units = {16, 0, 0, 720, 1, 1, 2, 2}) {
        return Extension(3, 4, Int32s({units.begin(), units.end()}));
    }
    SysFileBuilder& FloatInfo(double sysmis = kSysmis, double highest = kHighest,
                              double lowest = kLowest);
    SysFileBuilder& DateInfo(std::vector<int32_t> elements) {
        return Extension(6, 4, Int32s(elements));
    }
    SysFileBuilder& DisplayParams(std::vector<std::array<int32_t, 3>> levelWidthAlign);
    SysFileBuilder& LongNames(std::vector<std::pair<std::string, std::string>> shortLong);
    SysFileBuilder& LongNames();  // from the variables so far: record name = long name
    SysFileBuilder& VeryLongStrings(std::vector<std::pair<std::string, int>> nameWidth);
    SysFileBuilder& VeryLongStrings();  // from the variables so far wider than 255
    SysFileBuilder& CaseCount64(int64_t count, int64_t marker = 1);
    SysFileBuilder& FileAttributes(const std::string& text) { return TextExtension(17, text); }
    SysFileBuilder& VariableAttributes(std::vector<std::pair<std::string, std::string>> nameText);
    SysFileBuilder& Encoding(const std::string& name) { return TextExtension(20, name); }
    SysFileBuilder& LongValueLabelsRecord(std::vector<LongValueLabels> entries);
    // The records of lines, each line ended by a newline.
    SysFileBuilder& MultipleResponseSets(const Lines& lines) { return LineRecord(7, lines); }
    SysFileBuilder& ExtendedMultipleResponseSets(const Lines& lines) {
        return LineRecord(19, lines);
    }
    SysFileBuilder& VariableSets(const Lines& lines) { return LineRecord(5, lines); }

    // Bytes placed as they are among the dictionary records.
    SysFileBuilder& RawRecord(Bytes bytes) {
        fRecords.push_back({-1, std::move(bytes)});
        return *this;
    }
    // Whether the type 999 record is written.
    SysFileBuilder& EndRecord(bool write) { return Assigned(*this, fWriteEnd, write); }

    // Case data. One value per variable; numbers for numeric variables,
    // strings for string variables (a mismatch is written as given).
    SysFileBuilder& Case(std::vector<Value> values);

    // Encoders in the builder's byte order.
    Bytes Int32(int32_t value) const { return Int32s({value}); }
    Bytes Int32s(const std::vector<int32_t>& values) const;
    Bytes Int64(int64_t value) const;
    Bytes Unit(const Value& value) const;  // one 8-byte value unit

    Bytes Build() const;
    size_t DataStart() const;  // offset of the first byte of the case data
    // Writes into a directory of the running test, removed with the builder.
    std::string WriteTemp(const std::string& fileName = "fixture.qsf") const {
        return WriteTemp(Build(), fileName);
    }
    std::string WriteTemp(const Bytes& bytes, const std::string& fileName) const;

    // Text of the record formats that the helpers above wrap.
    static std::string AttributeText(
        const std::vector<std::pair<std::string, std::vector<std::string>>>& attributes);
    static std::string CategorySetLine(const std::string& name, const std::string& label,
                                       const std::vector<std::string>& vars);
    static std::string DichotomySetLine(const std::string& name, const std::string& counted,
                                        const std::string& label,
                                        const std::vector<std::string>& vars);
    static std::string VariableSetLine(const std::string& name,
                                       const std::vector<std::string>& vars);

  private:
    class Out;
    struct CaseUnit {
        std::array<uint8_t, 8> bytes;  // machine order
        bool number;
    };
    // A dictionary record: a variable (rendered late, so that its settings
    // can be chained after it was added) or finished bytes.
    struct Record {
        int var;  // index into fVars, or -1
        Bytes bytes;
    };

    int CaseUnits() const;  // value units in the file's case
    SysFileBuilder& LineRecord(int32_t subtype, const Lines& lines);
    Bytes HeaderBytes() const;
    Bytes Dictionary() const;
    std::vector<std::vector<std::string>> SegmentNames() const;
    void WriteVar(Out& out, const Var& var, const std::vector<std::string>& segmentNames) const;
    void AppendCase(std::vector<CaseUnit>& units, const std::vector<Value>& row) const;
    Bytes CaseData() const;
    void AppendFileUnit(Bytes& data, const CaseUnit& unit) const;

    Endian fEndian;
    Header fHeader;
    bool fCompressed = false;
    bool fWriteEnd = true;
    std::deque<Var> fVars;
    std::vector<Record> fRecords;
    std::vector<std::vector<Value>> fCases;
    mutable std::shared_ptr<TempDir> fTempDir;
};

}  // namespace fixture
