// The dictionary calls through the public header: variable definitions and
// value labels set on a write handle and read back, the handed-out arrays
// included; the extras written, read back, appended to and copied; their
// statuses; stored data read piece by piece.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "api_handles.h"
#include "qoraio32.h"
#include "sysfile_builder.h"

namespace {

using fixture::OpenHandle;

// Statuses of calls made in the order given, each beside the one expected.
void ExpectStatuses(const std::vector<std::pair<int, int>>& rows) {
    // The pairs are built before this runs, and a braced list evaluates its elements from left to
    // right, so the calls in a caller's list happen in the order written. A row may also hold a
    // boolean check beside 1, and the row index in the message tells which row failed.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].first, rows[i].second) << "row " << i;
}

// A write handle in a directory of its own, with the variables a test names.
class WriteHandle : public ::testing::Test {
  protected:
    // fDir is declared before fHandle, and members are destroyed in reverse order, so the handle
    // goes before its directory.
    void SetUp() override { fixture::OpenForWrite(fDir.Path() + "/out.qsf", fHandle); }
    int h() const { return fHandle.get(); }
    // A type of 0 makes a numeric variable and a positive type makes a string of that width.
    // ASSERT_EQ here returns only from this helper, not from the test.
    void Define(std::initializer_list<std::pair<const char*, int>> vars) {
        for (auto [name, type] : vars) ASSERT_EQ(qoraSetVarName(h(), name, type), QORA_STATUS_OK);
    }

    fixture::TempDir fDir;
    OpenHandle fHandle;
};

// A format as one number: type, width, decimals.
int Format(int(QORA_API* get)(int, const char*, int*, int*, int*), int h, const char* var) {
    // Packs the outputs into one number, type * 10000 + width * 100 + decimals, so type 5, width 8
    // and 2 decimals read 50802; a nonzero status comes back negated in place of a format.
    int type = 0, decimals = 0, width = 0;
    const int status = get(h, var, &type, &decimals, &width);
    return status ? -status : type * 10000 + width * 100 + decimals;
}

TEST(ValidateVarname, AppliesTheNameRulesToTheTrimmedName) {
    const std::string longest(64, 'a'), tooLong(65, 'a');
    // Names are trimmed before they are checked: "  age  " is valid, and "    " counts as empty,
    // like "" and null (3). WITH is refused in any case but WITHIN is not; a leading digit or
    // underscore gives 6, an inner blank 4, and a leading # or $ gives 1 or 2; 64 characters pass
    // and 65 fail with 3.
    const std::pair<const char*, int> rows[] = {
        {"  age  ", 0}, {"WITH", 5},  {"with", 5},          {"WITHIN", 0},       {"1abc", 6},
        {"_abc", 6},    {"a b", 4},   {"#tmp", 1},          {"$sys", 2},         {"", 3},
        {"    ", 3},    {nullptr, 3}, {tooLong.c_str(), 3}, {longest.c_str(), 0}};
    for (auto [name, expected] : rows)
        EXPECT_EQ(qoraValidateVarname(name), expected) << (name ? name : "null");
}

TEST_F(WriteHandle, SetVarNameChecksInOrderAndKeepsTheCallersSpelling) {
    // The type is checked before a duplicate, the name before the type.
    const std::tuple<const char*, int, int> rows[] = {
        {"#tmp", 0, 10},     {"$sys", 0, 10},   {nullptr, 0, 10}, {"ok", 40000, 17},
        {"ok", -1, 17},      {"  age ", 0, 0},  {"AGE", 0, 13},   {"AGE", 40000, 17},
        {"1AGE", 40000, 10}, {"Name", 32767, 0}};
    // Each row gives a name, a type and the expected status. " age " with its blanks is stored
    // trimmed, so "AGE" is then a duplicate (13) despite the case; with type 40000 it gets 17
    // instead, and "1AGE" with that type gets 10, which gives the order of the checks. 32767 is
    // the widest type accepted.
    for (auto [name, type, status] : rows)
        EXPECT_EQ(qoraSetVarName(h(), name, type), status) << (name ? name : "null") << type;

    // Seeded with junk so the checks show that each call writes its outputs.
    char name[80] = "junk";
    int type = -1;
    // GetVarInfo counts variables from 0, while GetVarHandle below gives the second variable the
    // handle 2.
    ASSERT_EQ(qoraGetVarInfo(h(), 0, name, &type), QORA_STATUS_OK);
    EXPECT_EQ(name + std::string("|") + std::to_string(type), "age|0");
    ASSERT_EQ(qoraGetVarInfo(h(), 1, name, &type), QORA_STATUS_OK);
    EXPECT_EQ(name + std::string("|") + std::to_string(type), "Name|32767");
    // An index past the last variable, or a negative one, fails and empties the name and zeroes
    // the type.
    EXPECT_EQ(qoraGetVarInfo(h(), 2, name, &type), QORA_STATUS_VAR_NOT_FOUND);
    EXPECT_EQ(name + std::string("|") + std::to_string(type), "|0");
    EXPECT_EQ(qoraGetVarInfo(h(), -1, name, &type), QORA_STATUS_VAR_NOT_FOUND);

    double varHandle = -1.0;
    // The lookup trims blanks and ignores case, so " NAME " finds "Name"; a failed lookup writes 0
    // into the handle.
    EXPECT_EQ(qoraGetVarHandle(h(), " NAME ", &varHandle), QORA_STATUS_OK);
    EXPECT_EQ(varHandle, 2.0);
    EXPECT_EQ(qoraGetVarHandle(h(), "nope", &varHandle), QORA_STATUS_VAR_NOT_FOUND);
    EXPECT_EQ(varHandle, 0.0);
}

// Stored labels keep 256 bytes, the short getter hands out 120, cut at whole
// characters in UTF-8 mode.
TEST_F(WriteHandle, LabelsAreCutAtWholeCharacters) {
    Define({{"v", 0}});
    char buffer[400];
    int length = -1;
    // Before any label is set, the long getter warns that there is no label and reports a length
    // of 0.
    EXPECT_EQ(qoraGetVarLabelLong(h(), "v", buffer, sizeof buffer, &length), QORA_WARN_NO_LABEL);
    EXPECT_EQ(length, 0);
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";  // 300 bytes, 3 per character
    const struct {
        bool utf8;
        std::string label;
        int status;
        size_t stored, shown;  // the leading bytes of label kept
    } rows[] = {
        {false, std::string(300, 'x'), QORA_WARN_LABEL_TRUNCATED, 256, 120},
        {false, std::string(200, 'y'), QORA_STATUS_OK, 200, 120},
        {true, euros, QORA_WARN_LABEL_TRUNCATED, 255, 120},
        {true, "a" + euros, QORA_WARN_LABEL_TRUNCATED, 256, 118},
    };
    // In UTF-8 mode a cut never splits a character. For 300 bytes of 3-byte characters, 256 = 85 *
    // 3 + 1, so 255 bytes are kept, and 120 bytes are 40 whole characters. With one letter in
    // front, 256 = 1 + 85 * 3 is a clean cut, but 120 would leave 2 bytes of a character, so 118
    // are shown. Without the mode the cuts fall at exactly 256 and 120.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The mode object exists only for rows that ask for it and ends with the iteration, so the
        // other rows and the rest of the test run without it.
        std::unique_ptr<fixture::Utf8Mode> mode(r.utf8 ? new fixture::Utf8Mode : nullptr);
        EXPECT_EQ(qoraSetVarLabel(h(), "v", r.label.c_str()), r.status);
        ASSERT_EQ(qoraGetVarLabelLong(h(), "v", buffer, sizeof buffer, &length), QORA_STATUS_OK);
        EXPECT_EQ(buffer, r.label.substr(0, r.stored));
        EXPECT_EQ(length, int(r.stored));
        ASSERT_EQ(qoraGetVarLabel(h(), "v", buffer), QORA_STATUS_OK);
        EXPECT_EQ(buffer, r.label.substr(0, r.shown));
    }
    // The stored label is still the last row's. A buffer of 11 takes 10 bytes, the letter and
    // three whole characters, and the length pointer may be null.
    ASSERT_EQ(qoraGetVarLabelLong(h(), "v", buffer, 11, nullptr), QORA_STATUS_OK);
    EXPECT_EQ(std::string(buffer), std::string(1, 'a') + euros.substr(0, 9));
    // A null label clears the label; unlike before any label was set, the getter then succeeds and
    // reports a length of 0.
    EXPECT_EQ(qoraSetVarLabel(h(), "v", nullptr), QORA_STATUS_OK);
    ASSERT_EQ(qoraGetVarLabelLong(h(), "v", buffer, sizeof buffer, &length), QORA_STATUS_OK);
    EXPECT_EQ(length, 0);
    // A buffer size of zero is refused with the bad-handle status.
    EXPECT_EQ(qoraGetVarLabelLong(h(), "v", buffer, 0, &length), QORA_STATUS_BAD_FILE_HANDLE);
    EXPECT_EQ(qoraSetVarLabel(h(), "w", "l"), QORA_STATUS_VAR_NOT_FOUND);
}

TEST_F(WriteHandle, FormatsFollowTheRulesOfTheirType) {
    Define({{"n", 0}, {"s", 20}});
    // The defaults are a numeric print format of type 5, width 8 and 2 decimals, and a write
    // format of type 1, width 20 for the 20-byte string.
    EXPECT_EQ(Format(qoraGetVarPrintFormat, h(), "n"), 50802);  // the defaults
    EXPECT_EQ(Format(qoraGetVarWriteFormat, h(), "s"), 12000);
    const int kPrint = QORA_STATUS_BAD_PRINT_FORMAT, kWrite = QORA_STATUS_BAD_WRITE_FORMAT;
    const int kAbsent = QORA_STATUS_VAR_NOT_FOUND;
    // Of the last three rows: the code is checked before the name is looked up.
    const struct {
        bool print;
        const char* var;
        int type, decimals, width, status;
    } rows[] = {{true, "n", 6, 0, 8, kPrint},       {false, "n", 6, 0, 8, 0},
                {false, "n", 6, 0, 9, kWrite},      {true, "s", 1, 0, 19, kPrint},
                {true, "s", 1, 0, 20, 0},           {true, "s", 2, 0, 40, 0},
                {true, "s", 5, 2, 8, kPrint},       {true, "n", 5, 17, 40, kPrint},
                {true, "n", 5, 3, 3, kPrint},       {true, "n", 5, 3, 4, 0},
                {true, "n", 25, 0, 8, 0},           {true, "n", 25, 1, 13, 0},
                {true, "n", 5, 0, 40, 0},           {true, "n", 12, 0, 8, 0},
                {true, "n", 4, 0, 41, kPrint},      {true, "n", 4, 2, 3, kPrint},
                {true, "n", 22, 1, 21, kPrint},     {true, "n", 22, 1, 22, 0},
                {true, "n", 20, 1, 20, kPrint},     {true, "n", 7, 0, 5, kPrint},
                {true, "absent", 13, 0, 8, kPrint}, {false, "absent", 40, 0, 8, kWrite},
                {true, "absent", 5, 0, 8, kAbsent}};
    // Each row sets one format and expects a status. A numeric takes type 6 with width 8 only as a
    // write format, and not at width 9. The 20-byte string takes type 1 at width 20 but not at 19,
    // takes type 2 at 40, and refuses type 5. For numbers, 17 decimals fail, as do width 3 with 3
    // decimals, type 4 at width 41, and types 22, 20 and 7 at widths 21, 20 and 5.
    for (const auto& r : rows) {
        auto set = r.print ? qoraSetVarPrintFormat : qoraSetVarWriteFormat;
        EXPECT_EQ(set(h(), r.var, r.type, r.decimals, r.width), r.status)
            << r.print << r.var << " " << r.type << "." << r.decimals << "." << r.width;
    }
    // Only successful calls change a format. The last accepted print format for n is type 22,
    // width 22, 1 decimal, hence 222201; its one write format reads 60800, and the string's print
    // format is type 2, width 40, hence 24000.
    EXPECT_EQ(Format(qoraGetVarPrintFormat, h(), "n"), 222201);
    EXPECT_EQ(Format(qoraGetVarWriteFormat, h(), "n"), 60800);
    EXPECT_EQ(Format(qoraGetVarPrintFormat, h(), "s"), 24000);
    // A failing getter still fills its outputs, with the defaults 5, 8 and 2 in place of the
    // seeded 5s.
    int type = 5, decimals = 5, width = 5;
    EXPECT_EQ(qoraGetVarPrintFormat(h(), "absent", &type, &decimals, &width),
              QORA_STATUS_VAR_NOT_FOUND);
    EXPECT_EQ(type * 10000 + width * 100 + decimals, 50802);
}

TEST_F(WriteHandle, MissingValues) {
    Define({{"n", 0}, {"s", 4}, {"s3", 3}, {"s8", 8}, {"s10", 10}});
    const int kSpec = QORA_STATUS_BAD_MISSING_SPEC, kNumeric = QORA_STATUS_NUMERIC_REQUIRED;
    const int kString = QORA_STATUS_STRING_REQUIRED, kAbsent = QORA_STATUS_VAR_NOT_FOUND;
    // A count of 2 sets two discrete values, 9 and 99; the third argument is not kept.
    ASSERT_EQ(qoraSetVarNMissingValues(h(), "n", 2, 9.0, 99.0, 7.0), QORA_STATUS_OK);
    const std::tuple<const char*, int, int> numberRows[] = {
        {"n", -1, kSpec}, {"n", 4, kSpec}, {"s", 1, kNumeric}, {"s", 4, kSpec}, {"x", 9, kAbsent}};
    // Counts of -1 and 4 are refused. A string variable gets numeric-required with a valid count
    // but the bad-spec status with 4, and an unknown name wins over a bad count, so the name is
    // checked first, then the count, then the type.
    for (auto [var, count, status] : numberRows)
        EXPECT_EQ(qoraSetVarNMissingValues(h(), var, count, 1.0, 2.0, 3.0), status) << var << count;
    // A count of -2 is a range from the first value to the second.
    EXPECT_EQ(qoraSetVarNMissingValues(h(), "n", -2, 5.0, 1.0, 0.0), kSpec);  // low above high
    // The failed calls changed nothing.
    int count = 0;
    double v[3] = {-1, -1, -1};
    ASSERT_EQ(qoraGetVarNMissingValues(h(), "n", &count, &v[0], &v[1], &v[2]), QORA_STATUS_OK);
    EXPECT_EQ(count, 2);
    // The unused third slot reads back as 0, not the 7 passed with it.
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{9.0, 99.0, 0.0}));
    // A range whose ends are equal is accepted; -3 adds the discrete value 9 to the range 1 to 5.
    EXPECT_EQ(qoraSetVarNMissingValues(h(), "n", -2, 3.0, 3.0, 0.0), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarNMissingValues(h(), "n", -3, 1.0, 5.0, 9.0), QORA_STATUS_OK);
    ASSERT_EQ(qoraGetVarNMissingValues(h(), "n", &count, &v[0], &v[1], &v[2]), QORA_STATUS_OK);
    EXPECT_EQ(count, -3);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{1.0, 5.0, 9.0}));
    // Seeded so the failing getter is seen to clear the count and the first value.
    count = 5;
    EXPECT_EQ(qoraGetVarNMissingValues(h(), "s", &count, &v[0], &v[1], &v[2]), kNumeric);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(v[0], 0.0);

    // String values are cut or blank-padded to the width; only short strings have them.
    const int kShort = QORA_STATUS_SHORT_STRING_REQUIRED;
    // For strings, counts of 4 and -1 fail, a numeric variable is refused as needing a string, and
    // the 10-byte variable is refused as not short, while the 8-byte one is accepted.
    const std::tuple<const char*, int, int> stringRows[] = {
        {"s8", 4, kSpec}, {"s8", -1, kSpec}, {"n", 1, kString}, {"s10", 1, kShort}};
    for (auto [var, count, status] : stringRows)
        EXPECT_EQ(qoraSetVarCMissingValues(h(), var, count, "a", "b", "c"), status) << var << count;
    // The 10-byte value is cut to 8 bytes, "ab" is padded to 8, and the null third value reads
    // back as 8 blanks; the count stays 3.
    ASSERT_EQ(qoraSetVarCMissingValues(h(), "s8", 3, "0123456789", "ab", nullptr), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarCMissingValues(h(), "s3", 1, "xy", nullptr, nullptr), QORA_STATUS_OK);
    char v1[16] = "?", v2[16] = "?", v3[16] = "?";
    ASSERT_EQ(qoraGetVarCMissingValues(h(), "s8", &count, v1, v2, v3), QORA_STATUS_OK);
    EXPECT_EQ(std::to_string(count) + "|" + v1 + "|" + v2 + "|" + v3,
              "3|01234567|ab      |        ");
    ASSERT_EQ(qoraGetVarCMissingValues(h(), "s3", &count, v1, v2, v3), QORA_STATUS_OK);
    // With a count of 1, only the first value is handed out, padded to "xy "; the second comes
    // back empty.
    EXPECT_EQ(std::to_string(count) + "|" + v1 + "|" + v2, "1|xy |");
    // A failing getter empties the first value and zeroes the count.
    EXPECT_EQ(qoraGetVarCMissingValues(h(), "n", &count, v1, v2, v3), kString);
    EXPECT_EQ(std::to_string(count) + "|" + v1, "0|");
    EXPECT_EQ(qoraGetVarCMissingValues(h(), "s10", &count, v1, v2, v3), kShort);
    // Null value buffers are allowed, and the count is still set.
    EXPECT_EQ(qoraGetVarCMissingValues(h(), "s3", &count, nullptr, nullptr, nullptr),
              QORA_STATUS_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(WriteHandle, DisplayPropertiesIgnoreValuesOutOfRange) {
    Define({{"n", 0}});
    const struct {
        int(QORA_API* set)(int, const char*, int);
        int(QORA_API* get)(int, const char*, int*);
        int good, bad, kept, cleared;  // cleared: the output for an unknown name
    } rows[] = {
        {qoraSetVarMeasureLevel, qoraGetVarMeasureLevel, 3, 7, 3, 0},
        {qoraSetVarMeasureLevel, qoraGetVarMeasureLevel, 3, -1, 3, 0},
        {qoraSetVarAlignment, qoraGetVarAlignment, 2, 3, 2, 1},
        {qoraSetVarColumnWidth, qoraGetVarColumnWidth, 12, 0, 12, 0},
        // Too wide for 16 bits: the widest width, never a negative one.
        {qoraSetVarColumnWidth, qoraGetVarColumnWidth, 12, 40000, 32767, 0},
    };
    // An out-of-range value is accepted without error but ignored: level 7 or -1, alignment 3 and
    // a column width of 0 all leave the earlier value, and 40000 is clamped to 32767. For an
    // unknown name the getter writes the cleared value over the seeded 9, which is 1 for alignment
    // and 0 otherwise.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bad);
        int value = -1;
        ASSERT_EQ(r.set(h(), "n", r.good), QORA_STATUS_OK);
        EXPECT_EQ(r.set(h(), "n", r.bad), QORA_STATUS_OK);
        ASSERT_EQ(r.get(h(), "n", &value), QORA_STATUS_OK);
        EXPECT_EQ(value, r.kept);
        value = 9;
        EXPECT_EQ(r.get(h(), "x", &value), QORA_STATUS_VAR_NOT_FOUND);
        EXPECT_EQ(value, r.cleared);
        EXPECT_EQ(r.set(h(), "x", 1), QORA_STATUS_VAR_NOT_FOUND);
    }
}

class ValueLabels : public WriteHandle {
  protected:
    void SetUp() override {
        WriteHandle::SetUp();
        // Two numeric variables, two strings of width 8, and one of width 10 for the width checks.
        Define({{"n1", 0}, {"n2", 0}, {"s8", 8}, {"t8", 8}, {"s10", 10}});
    }
    // The label looked up, after the status of the call.
    std::string NLabel(const char* var, double value) {
        // 61 bytes hold the 60 that the short getters hand out, plus the terminator. The result
        // joins the status and the label, such as "-8|" when the variable has no labels.
        char label[61] = "junk";
        const int status = qoraGetVarNValueLabel(h(), var, value, label);
        return std::to_string(status) + "|" + label;
    }
    std::string CLabel(const char* var, const char* value) {
        char label[61] = "junk";
        const int status = qoraGetVarCValueLabel(h(), var, value, label);
        return std::to_string(status) + "|" + label;
    }
    // The labels of a numeric variable as the array getter hands them out.
    std::string NLabels(const char* var) {
        // Lists the labels as "status|value=label|...", with each value truncated to an int; the
        // arrays are freed with the count even when none were handed out.
        double* values = nullptr;
        char** labels = nullptr;
        int count = 0;
        std::string listed =
            std::to_string(qoraGetVarNValueLabels(h(), var, &values, &labels, &count));
        for (int i = 0; i < count; ++i)
            listed += "|" + std::to_string(int(values[i])) + "=" + labels[i];
        EXPECT_EQ(qoraFreeVarNValueLabels(values, labels, count), QORA_STATUS_OK);
        return listed;
    }
};

TEST_F(ValueLabels, SingleLabelsMergeLookupsTellNoLabelsFromNoLabelAndFailuresChangeNothing) {
    // -8 means the variable has no labels at all; -9 below means it has labels, but none for that
    // value.
    EXPECT_EQ(NLabel("n1", 1.0), "-8|");
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, "male"), QORA_STATUS_OK);
    // Names match in any case. A second set for the value 1 replaces its first label, and a null
    // label is stored as empty, so 4 reads "0|".
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "N1", 2.0, "female"), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, "man"), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 4.0, nullptr), QORA_STATUS_OK);
    for (auto [value, expected] :
         {std::pair{1.0, "0|man"}, {2.0, "0|female"}, {3.0, "-9|"}, {4.0, "0|"}})
        EXPECT_EQ(NLabel("n1", value), expected) << value;
    // Labels set on n1 do not appear on n2.
    EXPECT_EQ(NLabel("n2", 1.0), "-8|");

    // Failed calls name the fault, clear their outputs and change nothing.
    double* values = reinterpret_cast<double*>(this);
    char** labels = reinterpret_cast<char**>(this);
    char** strings = labels;
    int count = 7;
    char label[8];
    ExpectStatuses({
        {qoraSetVarNValueLabel(h(), "s8", 1.0, "x"), QORA_STATUS_NUMERIC_REQUIRED},
        {qoraSetVarCValueLabel(h(), "n1", "a", "x"), QORA_STATUS_STRING_REQUIRED},
        {qoraSetVarNValueLabel(h(), "zz", 1.0, "x"), QORA_STATUS_VAR_NOT_FOUND},
        {qoraSetVarCValueLabel(h(), nullptr, "a", "x"), QORA_STATUS_VAR_NOT_FOUND},
        {qoraGetVarNValueLabelLong(h(), "n1", 1.0, label, 0, nullptr), QORA_STATUS_BAD_FILE_HANDLE},
        {qoraGetVarNValueLabels(h(), "n2", &values, &labels, &count), QORA_WARN_NO_LABELS},
        {values == nullptr && labels == nullptr && count == 0, 1},
        {qoraGetVarCValueLabels(h(), "n1", &strings, &labels, &count), QORA_STATUS_STRING_REQUIRED},
    });
    // Each failing lookup empties its label buffer, and the value 1 of n1 still reads man
    // afterwards, so no failed call changed it.
    EXPECT_EQ(NLabel("s8", 1.0) + CLabel("n1", "a") + CLabel("zz", "a"), "14|15|12|");
    EXPECT_EQ(NLabel("n1", 1.0), "0|man");
}

// Stored labels keep 120 bytes, the short getters hand out 60, cut at whole
// characters in UTF-8 mode.
TEST_F(ValueLabels, LongLabelsAreStoredCutWithAWarning) {
    // 130 bytes are stored as 120 with a warning, and the short getter hands out 60 of them.
    EXPECT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, std::string(130, 'x').c_str()),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    EXPECT_EQ(NLabels("n1"), "0|1=" + std::string(120, 'x'));
    EXPECT_EQ(NLabel("n1", 1.0), "0|" + std::string(60, 'x'));
    // 100 bytes fit within the 120 and are stored without a warning.
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "a", std::string(100, 'y').c_str()), QORA_STATUS_OK);
    EXPECT_EQ(CLabel("s8", "a"), "0|" + std::string(60, 'y'));
    char label[200];
    int length = 0;
    // The long getter fills the buffer minus its terminator, and length counts the bytes handed
    // out: 5 for a buffer of 6, and 0 for a buffer of 1.
    ASSERT_EQ(qoraGetVarCValueLabelLong(h(), "s8", "a", label, 6, &length), QORA_STATUS_OK);
    EXPECT_EQ(label + std::to_string(length), "yyyyy5");
    ASSERT_EQ(qoraGetVarCValueLabelLong(h(), "s8", "a", label, 1, &length), QORA_STATUS_OK);
    EXPECT_EQ(label + std::to_string(length), "0");

    // UTF-8 mode holds to the end of the test. One letter and 43 three-byte characters make 130
    // bytes; a 120-byte cut would split a character, so 118 = 1 + 39 * 3 bytes are stored, and the
    // 60-byte short cut likewise gives 58 = 1 + 19 * 3.
    fixture::Utf8Mode utf8;
    std::string euros = "a";
    for (int i = 0; i < 43; ++i) euros += "\xE2\x82\xAC";  // 130 bytes
    EXPECT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, euros.c_str()),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    ASSERT_EQ(qoraGetVarNValueLabelLong(h(), "n1", 1.0, label, sizeof label, &length),
              QORA_STATUS_OK);
    EXPECT_EQ(label + std::to_string(length), euros.substr(0, 118) + "118");
    EXPECT_EQ(NLabel("n1", 1.0), "0|" + euros.substr(0, 58));
    // A 9-byte string value cut at the width of 8 keeps whole characters too.
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "abc\xE2\x82\xAC\xE2\x82\xAC", "cut"),
              QORA_STATUS_OK);
    // The 9-byte value was kept as its first 6 bytes, so a lookup of those 6 bytes finds the
    // label.
    EXPECT_EQ(CLabel("s8", "abc\xE2\x82\xAC"), "0|cut");
}

TEST_F(ValueLabels, StringValuesArePaddedAndCutAtTheWidth) {
    // Values are padded to the width before they are compared, so "abc" and "abc   " find the same
    // label; for s10, the 14-byte value and an 11-byte lookup are both cut to their first 10
    // bytes.
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "abc", "three"), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s10", "0123456789XYZW", "ten"), QORA_STATUS_OK);
    for (auto [var, value, expected] : {std::tuple{"s8", "abc", "0|three"},
                                        {"s8", "abc   ", "0|three"},
                                        {"s10", "0123456789", "0|ten"},
                                        {"s10", "0123456789Q", "0|ten"}})
        EXPECT_EQ(CLabel(var, value), expected) << value;
    // The array getter hands out values padded to whole 8-byte units: 8 bytes for width 8 and 16
    // for width 10.
    for (auto [var, padded] : {std::pair{"s8", "abc     "}, {"s10", "0123456789      "}}) {
        char** values = nullptr;
        char** labels = nullptr;
        int count = 0;
        ASSERT_EQ(qoraGetVarCValueLabels(h(), var, &values, &labels, &count), QORA_STATUS_OK);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(values[0], padded);  // whole value units
        EXPECT_EQ(qoraFreeVarCValueLabels(values, labels, count), QORA_STATUS_OK);
    }
}

// The set forms replace every named variable's labels; the first failing
// variable stops the call before anything changes; strings need one width.
TEST_F(ValueLabels, SetFormsReplaceEveryNamedVariablesLabels) {
    // The set form replaces n1's labels, so the label for 9 is dropped. Both named variables get
    // the same two labels, N2 matching in any case, and a later single set on n1 changes only n1.
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 9.0, "old"), QORA_STATUS_OK);
    const char* vars[] = {"n1", "N2"};
    const double values[] = {1.0, 2.0};
    const char* labels[] = {"one", "two"};
    ASSERT_EQ(qoraSetVarNValueLabels(h(), vars, 2, values, labels, 2), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 3.0, "three"), QORA_STATUS_OK);
    EXPECT_EQ(NLabels("n1") + " " + NLabels("n2"), "0|1=one|2=two|3=three 0|1=one|2=two");

    const char* bad[] = {"n1", "s8"};
    const char* absent[] = {"n1", "zz"};
    const std::string longLabel(121, 'z');
    const char* cut[] = {"one", longLabel.c_str()};
    const char* mixed[] = {"s8", "s10"};
    const char* numeric[] = {"s8", "n1"};
    const char* same[] = {"s8", "t8"};
    const char* letters[] = {"a", "b"};
    const char* capitals[] = {"A", "B"};
    // s10 gets a label so the failing calls below can be seen to leave it alone.
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s10", "q", "Q"), QORA_STATUS_OK);
    // A string among numerics, an unknown name, null values, a null name list, strings of widths 8
    // and 10 together, and a numeric among strings each fail.
    ExpectStatuses({
        {qoraSetVarNValueLabels(h(), bad, 2, values, labels, 2), QORA_STATUS_NUMERIC_REQUIRED},
        {qoraSetVarNValueLabels(h(), absent, 2, values, labels, 2), QORA_STATUS_VAR_NOT_FOUND},
        {qoraSetVarNValueLabels(h(), vars, 2, nullptr, labels, 2), QORA_STATUS_BAD_FILE_HANDLE},
        {qoraSetVarNValueLabels(h(), nullptr, 2, values, labels, 2), QORA_STATUS_BAD_FILE_HANDLE},
        {qoraSetVarCValueLabels(h(), mixed, 2, letters, capitals, 2), QORA_STATUS_WIDTH_MISMATCH},
        {qoraSetVarCValueLabels(h(), numeric, 2, letters, capitals, 2),
         QORA_STATUS_STRING_REQUIRED},
    });
    // n1 still has its label for 3, and s8 still has no labels, although the failing calls named
    // them first, so every check comes before any change.
    EXPECT_EQ(NLabel("n1", 3.0) + " " + CLabel("s8", "a") + " " + CLabel("s10", "q"),
              "0|three -8| 0|Q");
    // A 121-byte label is cut to 120 with a warning, and the call still takes effect.
    EXPECT_EQ(qoraSetVarNValueLabels(h(), vars, 2, values, cut, 2),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    // Two strings of the same width take the labels together.
    ASSERT_EQ(qoraSetVarCValueLabels(h(), same, 2, letters, capitals, 2), QORA_STATUS_OK);
    EXPECT_EQ(CLabel("t8", "b") + " " + CLabel("s8", "a"), "0|B 0|A");
}

// Members of the two multiple response sets: the strings for $cat and the numerics for $dich.
const char* const kStrings[] = {"s1", "s2"};
const char* const kNumbers[] = {"q1", "q2"};
// YEAR_ at unit 1, an empty entry, and the key DATE_ at unit 6 (after a
// dichotomy pair and a category pair).
const std::vector<int> kDates = {0, 1, 2, 3, 4, 1, 1, 2, 1, 0, 0, 0, 6, 11, 1};
// A single 4-byte element, stored under subtype 30.
const int32_t kRaw = 7;

// Defines the six variables that the extras name: YEAR_ and DATE_ for the date variables, plus q1,
// q2, s1 and s2.
void Define(int h) {
    for (const auto& [name, type] : std::vector<std::pair<const char*, int>>{
             {"YEAR_", 0}, {"q1", 0}, {"q2", 0}, {"s1", 8}, {"s2", 8}, {"DATE_", 10}})
        ASSERT_EQ(qoraSetVarName(h, name, type), QORA_STATUS_OK) << name;
}

void WriteExtras(const std::string& path, bool compressed, int documents) {
    OpenHandle h;
    fixture::OpenForWrite(path, h);
    const int w = h.get();
    Define(w);
    // Note[3] to Note[9] stay empty: they are not handed out. Setting the
    // first value keeps the second.
    const char* const attributeNames[] = {"Note[2]", "Note[1]", "Note[10]", "Owner", ""};
    const char* const attributeTexts[] = {"b", "a", "c", "me", "skipped"};
    // An array initializer runs its calls in order, so every extras call comes before
    // CommitHeader, and one case is committed after it; every status must be 0. The key-value data
    // goes in as 4, 1 and 3 bytes, the attribute with an empty name is left out, and Unit gets
    // index 1 from -1 and then index 2.
    const int statuses[] = {qoraSetCompression(w, compressed),
                            qoraCopyDocuments(documents, w),
                            qoraSetTextInfo(w, "text info"),
                            qoraSetKIVGUID(w, "{guid}"),
                            qoraSetKIVFirst(w, "abcd", 4),
                            qoraSetKIVNext(w, "\x01", 1),
                            qoraSetKIVNext(w, "\0\0\0", 3),
                            qoraAddMultRespDefC(w, "$cat", "Categories", 0, nullptr, kStrings, 2),
                            qoraAddMultRespDefN(w, "$dich", "Yes", 1, 1, kNumbers, 2),
                            qoraSetVariableSets(w, "Both= q1 s1\n"),
                            qoraSetDateVariables(w, int(kDates.size()), kDates.data()),
                            qoraSetFileAttributes(w, attributeNames, attributeTexts, 5),
                            qoraAddFileAttribute(w, "$CreationDate", -1, "2026"),
                            qoraAddVarAttribute(w, "q1", "Unit", -1, "kg"),
                            qoraAddVarAttribute(w, "q1", "Unit", 2, "g"),
                            qoraSetExtensionData(w, 30, 4, 1, &kRaw),
                            qoraCommitHeader(w),
                            qoraCommitCaseRecord(w)};
    for (size_t i = 0; i < std::size(statuses); ++i) EXPECT_EQ(statuses[i], 0) << "call " << i;
}

// A set as "name:dichotomy,numeric,counted:members".
std::string Definition(int r, int index) {
    // Returns "missing" when the index has no set; the struct is freed once it has been read.
    qoraMultRespDef* def = nullptr;
    if (qoraGetMultRespDefByIndex(r, index, &def) != QORA_STATUS_OK) return "missing";
    std::ostringstream out;
    out << def->name << ':' << def->isDichotomy << ',' << def->isNumeric << ','
        << (def->countedValue ? def->countedValue : "") << ':';
    for (int i = 0; i < def->numVars; ++i) out << def->varNames[i] << ' ';
    qoraFreeMultRespDefStruct(def);
    return out.str();
}

// Frees the arrays whatever the status, using the count the call gave.
std::string Listed(int status, char** names, char** texts, int count) {
    std::string listed = std::to_string(status);
    for (int i = 0; i < count; ++i) listed += std::string(names[i]) + "=" + texts[i] + ";";
    qoraFreeAttributes(names, texts, count);
    return listed;
}

// Every extras item of the file as the reading calls hand it out, each after
// the status of its call.
std::string ReadExtras(const std::string& path) {
    OpenHandle h;
    fixture::OpenForRead(path, h);
    const int r = h.get();
    int n = 0, m = 0, status = 0;
    char text[257], *sets = nullptr, **names = nullptr, **texts = nullptr;
    int* dates = nullptr;
    int32_t raw[3] = {};
    std::ostringstream out;
    // n and m are reused by several calls in one chain; C++17 evaluates the operands of << from
    // left to right, so each value is printed after the call that set it. GetKIVFirst with 5 bytes
    // takes "abcd" and the 1-byte piece, and GetKIVNext takes the remaining 3.
    out << qoraQueryType7(r, 0, &n) << n << '|' << qoraGetTextInfo(r, text) << text << '|'
        << qoraGetKIVGUID(r, text) << text << '|' << qoraGetKIVInfo(r, &n, &m) << n << ',' << m
        << '|' << qoraGetKIVFirst(r, text, 5, &n) << std::string(text, size_t(n)) << '|'
        << qoraGetKIVNext(r, text, 5, &n) << n << '|' << qoraGetMultRespCount(r, &n) << n << '|'
        << Definition(r, 0) << '|' << Definition(r, 1) << '|' << qoraGetVariableSets(r, &sets)
        << sets << '|' << qoraGetDateVariables(r, &n, &dates) << ':';
    // The dates are printed before both arrays are freed.
    for (int i = 0; i < n; ++i) out << dates[i] << ' ';
    qoraFreeVariableSets(sets);
    qoraFreeDateVariables(dates);
    status = qoraGetFileAttributes(r, &names, &texts, &n);
    out << '|' << Listed(status, names, texts, n);
    status = qoraGetVarAttributes(r, "Q1", &names, &texts, &n);
    // Subtype 30 holds one 4-byte element; the 12-byte buffer receives it as raw[0], and raw[1]
    // stays 0.
    out << '|' << Listed(status, names, texts, n) << '|' << qoraGetExtensionDataDesc(r, 30, &m, &n)
        << m << ',' << n << '|' << qoraGetExtensionData(r, 30, sizeof raw, &n, raw) << n << ':'
        << raw[0] << ',' << raw[1];
    return out.str();
}

// Each field is a status followed by its value. Note entries come back in index order with
// two-digit indices, so Note[2] becomes Note[02], and the attribute with the empty name is absent.
const std::string kExtras =
    "01|0text info|0{guid}|08,1|0abcd\x01|03|02|$cat:0,0,:s1 s2 |$dich:1,1,1:q1 q2 |0Both= q1 "
    "s1\n|0:0 1 2 3 4 1 1 2 1 0 0 0 6 11 1 "
    "|0Note[01]=a;Note[02]=b;Note[10]=c;Owner=me;$CreationDate=2026;|0Unit[1]=kg;Unit[2]=g;"
    "|04,1|01:7,0";

class Extras : public ::testing::TestWithParam<bool> {};

// Runs once for raw files and once for compressed ones. The documents are copied from a second
// file built here, and its handle is closed before the written file is read.
TEST_P(Extras, SurviveWritingAppendingAndCopying) {
    fixture::SysFileBuilder b;
    b.Numeric("x");
    b.Documents({"a note", "   (Entered 05 Mar 1999)", ""});
    OpenHandle documents;
    fixture::OpenForRead(b.WriteTemp("documents.qsf"), documents);
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/extras.qsf", copy = dir.Path() + "/copy.qsf";
    WriteExtras(path, GetParam(), documents.get());
    ASSERT_EQ(qoraCloseRead(documents.get()), QORA_STATUS_OK);
    documents.Forget();
    EXPECT_EQ(ReadExtras(path), kExtras);
    {
        OpenHandle h;
        // Appending a case must leave every extras item as it was.
        ASSERT_EQ(qoraOpenAppend(path.c_str(), h.out()), QORA_STATUS_OK);
        EXPECT_EQ(qoraCommitCaseRecord(h.get()), QORA_STATUS_OK);
    }
    EXPECT_EQ(ReadExtras(path), kExtras);
    {
        OpenHandle h;
        // The copy takes over the dictionary along with its extras; $CAT is refused as a duplicate
        // of $cat, since set names match in any case.
        ASSERT_EQ(qoraOpenWriteCopy(copy.c_str(), path.c_str(), h.out()), QORA_STATUS_OK);
        EXPECT_EQ(qoraAddMultRespDefC(h.get(), "$CAT", "", 0, nullptr, kNumbers, 2),
                  QORA_STATUS_DUPLICATE_MRSET);
        EXPECT_EQ(qoraCommitHeader(h.get()), QORA_STATUS_OK);
    }
    // No file is left open: the dictionary's handle went with the copy's.
    EXPECT_EQ(qoraSetInterfaceEncoding(qoraGetInterfaceEncoding()), QORA_STATUS_OK);
    EXPECT_EQ(ReadExtras(copy), kExtras);
}

// Names the two instances Raw and Compressed.
INSTANTIATE_TEST_SUITE_P(Forms, Extras, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compressed" : "Raw"; });

TEST(ExtrasCalls, Statuses) {
    fixture::SysFileBuilder b;
    b.Numeric("q1");
    const std::string path = b.WriteTemp();
    // There is one handle of each mode because several calls depend on the mode: the same set call
    // fails with 8 on the read handle and 30 on the append handle.
    OpenHandle read, write, append;
    fixture::OpenForRead(path, read);
    fixture::OpenForWrite(path + ".new", write);
    // A file open for reading denies others write access: append to a copy.
    ASSERT_EQ(qoraOpenAppend(b.WriteTemp("copy.qsf").c_str(), append.out()), QORA_STATUS_OK);
    Define(write.get());
    const int r = read.get(), w = write.get(), a = append.get();
    int x = 0, y = 0;
    char* out = nullptr;
    // Seeded non-null so the failing getter is seen to null it.
    qoraMultRespDef* def = reinterpret_cast<qoraMultRespDef*>(&x);
    const char* const once[] = {"q1", nullptr};
    using Names = std::vector<const char*>;
    const char* const fileOnly[] = {"$VD.SRule"};  // reserved for the file's list only
    char** names = nullptr;
    qoraMultRespDef disagreeing{};
    // The name is copied without a terminator, and the zeroed struct supplies one. labelled is
    // copied before any members are given, and disagreeing claims 5 members while its list ends
    // after one.
    std::string("$bad").copy(disagreeing.name, 4);
    qoraMultRespDef labelled = disagreeing;
    labelled.useCategoryLabels = 1;
    disagreeing.varNames = const_cast<char**>(once);
    disagreeing.numVars = 5;
    using Ints = std::vector<int>;
    Ints elevenDates(39);  // one date variable more than the record holds
    elevenDates[2] = 11;
    // Subtypes 13 and 41, a bad handle and a negative count all give 57. The set calls refuse with
    // 70 a name list of one, mixed types, a member named twice in another spelling, an empty
    // counted value and both malformed structs; a name without $ gives 71, and $D duplicates $d.
    // Attribute indices 0 and 70000 fail; $VD.SRule is accepted for the file but not for a
    // variable.
    ExpectStatuses({
        {qoraSetExtensionData(w, 13, 1, 1, "x"), 57},
        {qoraSetExtensionData(w, 41, 1, 1, "x"), 57},
        {qoraSetExtensionData(-1, 22, 1, 1, "x"), 57},
        {qoraSetExtensionData(w, 30, 1, -1, "x"), 57},
        {qoraGetExtensionDataDesc(w, 30, &x, &y), 9},
        {qoraQueryType7(r, 41, &x), 73},
        {qoraGetMultRespDefs(r, &out), -13},
        {qoraGetVariableSets(r, &out), -7},
        {qoraGetDateVariables(r, &x, reinterpret_cast<int**>(&out)), -11},
        {qoraGetKIVInfo(r, &x, &y), -14},
        {qoraSetKIVNext(r, "x", 1), 8},
        {qoraSetKIVNext(w, nullptr, 4), 0},
        {qoraGetMultRespDefByIndex(r, 0, &def), 77},
        {def == nullptr, 1},
        {qoraAddMultRespDefC(r, "$r", "", 0, nullptr, kNumbers, 2), 8},
        {qoraAddMultRespDefC(a, "$a", "", 0, nullptr, kNumbers, 2), 30},
        {qoraAddMultRespDefC(w, "cat", "", 0, nullptr, kNumbers, 2), 71},
        {qoraAddMultRespDefC(w, "$one", "", 0, nullptr, kNumbers, 1), 70},
        {qoraAddMultRespDefC(w, "$mix", "", 0, nullptr, Names{"q1", "s1"}.data(), 2), 70},
        {qoraAddMultRespDefC(w, "$twice", "", 0, nullptr, Names{"q1", " Q1"}.data(), 2), 70},
        {qoraAddMultRespDefC(w, "$empty", "", 1, "", kStrings, 2), 70},
        {qoraAddMultRespDefExt(w, &disagreeing), 70},
        {qoraAddMultRespDefExt(w, &labelled), 70},
        {qoraAddMultRespDefN(w, "$c", "", 0, 0, kNumbers, 2), 0},
        {qoraAddMultRespDefN(w, "$d", "", 1, 1, kNumbers, 2), 0},
        {qoraAddMultRespDefN(w, "$D", "", 1, 1, kNumbers, 2), 72},
        {qoraAddFileAttribute(w, "x", 0, "t"), 76},
        {qoraAddFileAttribute(w, "x", 70000, "t"), 76},
        {qoraAddFileAttribute(w, "$Other", -1, "t"), 75},
        {qoraAddVarAttribute(w, "q1", "$ODBC.Type", -1, "t"), 0},
        {qoraSetFileAttributes(w, nullptr, nullptr, 1), 76},
        {qoraSetFileAttributes(w, Names{"a[x]"}.data(), Names{"a[x]"}.data(), 1), 75},
        {qoraSetFileAttributes(w, Names{"a[65535]"}.data(), Names{"a[65535]"}.data(), 1), 0},
        {qoraSetFileAttributes(w, fileOnly, fileOnly, 1), 0},
        {qoraSetVarAttributes(w, "q1", fileOnly, fileOnly, 1), 75},
        {qoraGetVarAttributes(r, "nope", &names, &names, &x), 12},
        {(x = 5, qoraGetFileAttributes(r, &names, &names, &x)), 0},
        {x, 0},
        {qoraSetDateVariables(w, 5, kDates.data()), 45},
        {qoraSetDateVariables(w, 9, Ints{0, 1, 1, 1, 1, 1, 99, 2, 1}.data()), 45},
        {qoraSetDateVariables(w, 9, Ints{0, 1, 1, 1, 1, 1, 2, 2, 1}.data()), 45},
        {qoraSetDateVariables(w, 12, Ints{0, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 1}.data()), 45},
        {qoraSetDateVariables(w, 39, elevenDates.data()), 45},
        {qoraSetDateVariables(a, 12, kDates.data()), 30},
    });
    // Of all the AddMultRespDef calls, only the two that returned 0 added a set.
    EXPECT_EQ(qoraGetMultRespCount(w, &x), QORA_STATUS_OK);
    EXPECT_EQ(x, 2) << "only $c and $d were added";
}

// The date setting without date variables is written as it was given: the
// record's frame and its six elements. Key-value data given in larger
// elements and added to is written as bytes, and so are variable sets.
TEST(ExtrasCalls, DateSettingWithoutVariablesIsWrittenAsGiven) {
    fixture::TempDir dir;
    const std::string path = dir.Path() + "/setting.qsf";
    // Six elements, with no date variable after them.
    const int elements[] = {1, 2, 0, 3, 4, 0};
    {
        OpenHandle h;
        fixture::OpenForWrite(path, h);
        EXPECT_EQ(qoraSetVarName(h.get(), "x", 0), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetDateVariables(h.get(), 6, elements), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetExtensionData(h.get(), 8, 4, 1, "abcd"), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetKIVNext(h.get(), "ef", 2), QORA_STATUS_OK);
        EXPECT_EQ(qoraSetVariableSets(h.get(), "S= x\n"), QORA_STATUS_OK);
        EXPECT_EQ(qoraCommitHeader(h.get()), QORA_STATUS_OK);
    }
    const std::string bytes = fixture::FileText(path);
    // Each frame is four 32-bit integers: 7, the subtype, the element size and the element count;
    // the date setting keeps size 4 and count 6.
    const fixture::Bytes record = fixture::SysFileBuilder().Int32s({7, 6, 4, 6, 1, 2, 0, 3, 4, 0});
    EXPECT_NE(bytes.find(std::string(record.begin(), record.end())), std::string::npos);
    // The 4-byte element and the 2 added bytes are joined as six 1-byte elements, and the variable
    // sets are written as 5 bytes, with the member as X.
    for (const auto& [frame, text] :
         {std::pair{std::vector{7, 8, 1, 6}, "abcdef"}, {{7, 5, 1, 5}, "S= X\n"}}) {
        const fixture::Bytes head = fixture::SysFileBuilder().Int32s(frame);
        EXPECT_NE(bytes.find(std::string(head.begin(), head.end()) + text), std::string::npos)
            << text;
    }
}

TEST(ExtrasCalls, StoredDataIsHandedOutInWholeElements) {
    fixture::SysFileBuilder b;
    b.Numeric("x");
    // The 600 text bytes come back in 256-byte pieces, 256, 256 and 88, then 0 once they are used
    // up, after which reading starts over with 256.
    b.TextExtension(10, std::string(600, 't'));
    b.Extension(30, 4, b.Int32s({1, 2}));
    OpenHandle h;
    fixture::OpenForRead(b.WriteTemp(), h);
    std::vector<int> counts;
    char buffer[256];
    for (int i = 0; i < 5; ++i) {
        int n = -1;
        EXPECT_EQ(qoraGetExtensionData(h.get(), 10, sizeof buffer, &n, buffer), QORA_STATUS_OK);
        counts.push_back(n);
    }
    EXPECT_EQ(counts, (std::vector<int>{256, 256, 88, 0, 256}));
    int n = -1;
    // Subtype 30 has 4-byte elements, so a 3-byte buffer takes none, and the call still succeeds.
    EXPECT_EQ(qoraGetExtensionData(h.get(), 30, 3, &n, buffer), QORA_STATUS_OK);
    EXPECT_EQ(n, 0) << "no element fits in 3 bytes";
}

}  // namespace
