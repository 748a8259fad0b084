// Variable definition calls through the public header, value labels among
// them: set on a write handle and read back, the handed-out arrays included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "api_handles.h"
#include "qoraio32.h"
#include "sysfile_builder.h"

namespace {

using fixture::OpenHandle;

// A write handle in a directory of its own, with the variables a test names.
class WriteHandle : public ::testing::Test {
  protected:
    // fDir is declared before fHandle, so it is built first and destroyed last, after the handle.
    // Each test gets a new directory and writes to out.qsf inside it.
    void SetUp() override { fixture::OpenForWrite(fDir.Path() + "/out.qsf", fHandle); }
    int h() const { return fHandle.get(); }
    void Define(std::initializer_list<std::pair<const char*, int>> vars) {
        // Each pair is a name and a type code. A failed ASSERT here returns only from Define, not
        // from the calling test.
        for (auto [name, type] : vars) ASSERT_EQ(qoraSetVarName(h(), name, type), QORA_STATUS_OK);
    }

    fixture::TempDir fDir;
    OpenHandle fHandle;
};

// A format as one number: type, width, decimals.
int Format(int(QORA_API* get)(int, const char*, int*, int*, int*), int h, const char* var) {
    int type = 0, decimals = 0, width = 0;
    const int status = get(h, var, &type, &decimals, &width);
    // Packs the three outputs as type*10000 + width*100 + decimals, so 50802 reads as type 5,
    // width 8, decimals 2. The packing is only unambiguous while width and decimals stay below
    // 100. A failing call returns the negated status instead.
    return status ? -status : type * 10000 + width * 100 + decimals;
}

TEST(ValidateVarname, AppliesTheNameRulesToTheTrimmedName) {
    // The 64-character name must pass and the 65-character one must fail, which pins the length
    // limit at 64.
    const std::string longest(64, 'a'), tooLong(65, 'a');
    for (auto [name, expected] : {std::pair<const char*, int>{"  age  ", 0},
                                  {"WITH", 5},
                                  {"with", 5},
                                  {"WITHIN", 0},
                                  {"1abc", 6},
                                  {"_abc", 6},
                                  {"a b", 4},
                                  {"#tmp", 1},
                                  {"$sys", 2},
                                  {"", 3},
                                  {"    ", 3},
                                  {nullptr, 3},
                                  {tooLong.c_str(), 3},
                                  {longest.c_str(), 0}})
        EXPECT_EQ(qoraValidateVarname(name), expected) << (name ? name : "null");
}

TEST_F(WriteHandle, SetVarNameChecksInOrderAndKeepsTheCallersSpelling) {
    // The rows show the order of the checks. The name is checked first, so "1AGE" with a bad type
    // gets 10. The type range comes next, so "AGE" with type 40000 gets 17, not 13. The duplicate
    // check is case-insensitive and comes last. Types 0 to 32767 pass; -1 and 40000 fail.
    for (auto [name, type, status] : {std::tuple<const char*, int, int>{"#tmp", 0, 10},
                                      {"$sys", 0, 10},
                                      {nullptr, 0, 10},
                                      {"ok", 40000, 17},
                                      {"ok", -1, 17},
                                      {"  age ", 0, 0},
                                      {"AGE", 0, 13},
                                      {"AGE", 40000, 17},   // type before duplicate
                                      {"1AGE", 40000, 10},  // name first
                                      {"Name", 32767, 0}})
        EXPECT_EQ(qoraSetVarName(h(), name, type), status) << (name ? name : "null") << type;

    // The outputs are seeded with "junk" and -1 so that the checks below prove the getter
    // overwrote them.
    char name[80] = "junk";
    int type = -1;
    ASSERT_EQ(qoraGetVarInfo(h(), 0, name, &type), QORA_STATUS_OK);
    // "  age " was stored trimmed, as "age".
    EXPECT_EQ(name + std::string("|") + std::to_string(type), "age|0");
    ASSERT_EQ(qoraGetVarInfo(h(), 1, name, &type), QORA_STATUS_OK);
    EXPECT_EQ(name + std::string("|") + std::to_string(type), "Name|32767");
    // An index past the last variable fails and clears the outputs to an empty name and type 0.
    EXPECT_EQ(qoraGetVarInfo(h(), 2, name, &type), QORA_STATUS_VAR_NOT_FOUND);
    EXPECT_EQ(name + std::string("|") + std::to_string(type), "|0");
    EXPECT_EQ(qoraGetVarInfo(h(), -1, name, &type), QORA_STATUS_VAR_NOT_FOUND);

    double varHandle = -1.0;
    // The lookup trims the name and ignores case. It returns 2.0 for the variable at index 1.
    EXPECT_EQ(qoraGetVarHandle(h(), " NAME ", &varHandle), QORA_STATUS_OK);
    EXPECT_EQ(varHandle, 2.0);
    EXPECT_EQ(qoraGetVarHandle(h(), "nope", &varHandle), QORA_STATUS_VAR_NOT_FOUND);
    // A failed lookup sets the handle to 0.0.
    EXPECT_EQ(varHandle, 0.0);
}

// Stored labels keep 256 bytes, the short getter hands out 120, cut at whole
// characters in UTF-8 mode.
TEST_F(WriteHandle, LabelsAreCutAtWholeCharacters) {
    Define({{"v", 0}});
    char buffer[400];
    int length = -1;
    // With no label set, the long getter warns and reports length 0.
    EXPECT_EQ(qoraGetVarLabelLong(h(), "v", buffer, sizeof buffer, &length), QORA_WARN_NO_LABEL);
    EXPECT_EQ(length, 0);
    std::string euros;
    // 100 euro signs of 3 bytes each make 300 bytes.
    for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";  // 300 bytes, 3 per character
    const struct {
        bool utf8;
        std::string label;
        int status;
        // Worked cuts for the UTF-8 rows. The 256-byte limit would split the 86th euro, so 85*3 =
        // 255 bytes are kept. 120 bytes hold exactly 40 euros. With a leading "a", 1+85*3 = 256
        // bytes fit whole, but 120 bytes would split a character, so 1+39*3 = 118 bytes are shown.
        size_t stored, shown;  // the leading bytes of label kept
    } rows[] = {
        {false, std::string(300, 'x'), QORA_WARN_LABEL_TRUNCATED, 256, 120},
        {false, std::string(200, 'y'), QORA_STATUS_OK, 200, 120},
        {true, euros, QORA_WARN_LABEL_TRUNCATED, 255, 120},
        {true, "a" + euros, QORA_WARN_LABEL_TRUNCATED, 256, 118},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The mode object lives only for one iteration and stays null for the non-UTF-8 rows.
        // After the loop, UTF-8 mode is off again.
        std::unique_ptr<fixture::Utf8Mode> mode(r.utf8 ? new fixture::Utf8Mode : nullptr);
        EXPECT_EQ(qoraSetVarLabel(h(), "v", r.label.c_str()), r.status);
        ASSERT_EQ(qoraGetVarLabelLong(h(), "v", buffer, sizeof buffer, &length), QORA_STATUS_OK);
        EXPECT_EQ(buffer, r.label.substr(0, r.stored));
        EXPECT_EQ(length, int(r.stored));
        ASSERT_EQ(qoraGetVarLabel(h(), "v", buffer), QORA_STATUS_OK);
        EXPECT_EQ(buffer, r.label.substr(0, r.shown));
    }
    // A buffer of 11 bytes takes 10 bytes and the terminator: "a" plus three euros. The length
    // pointer may be null.
    ASSERT_EQ(qoraGetVarLabelLong(h(), "v", buffer, 11, nullptr), QORA_STATUS_OK);
    EXPECT_EQ(std::string(buffer), std::string(1, 'a') + euros.substr(0, 9));
    // A null label clears the stored one, so the next read reports length 0.
    EXPECT_EQ(qoraSetVarLabel(h(), "v", nullptr), QORA_STATUS_OK);
    ASSERT_EQ(qoraGetVarLabelLong(h(), "v", buffer, sizeof buffer, &length), QORA_STATUS_OK);
    EXPECT_EQ(length, 0);
    // A zero buffer length is refused with this status.
    EXPECT_EQ(qoraGetVarLabelLong(h(), "v", buffer, 0, &length), QORA_STATUS_BAD_FILE_HANDLE);
    EXPECT_EQ(qoraSetVarLabel(h(), "w", "l"), QORA_STATUS_VAR_NOT_FOUND);
}

TEST_F(WriteHandle, FormatsFollowTheRulesOfTheirType) {
    Define({{"n", 0}, {"s", 20}});
    // Defaults: the numeric print format is 5/8/2. The write format of the width-20 string is
    // 1/20/0, so its width follows the variable's width.
    EXPECT_EQ(Format(qoraGetVarPrintFormat, h(), "n"), 50802);  // the defaults
    EXPECT_EQ(Format(qoraGetVarWriteFormat, h(), "s"), 12000);
    const int kPrint = QORA_STATUS_BAD_PRINT_FORMAT, kWrite = QORA_STATUS_BAD_WRITE_FORMAT;
    const struct {
        bool print;
        const char* var;
        int type, decimals, width, status;
    } rows[] = {
        {true, "n", 6, 0, 8, kPrint},
        {false, "n", 6, 0, 8, 0},
        {false, "n", 6, 0, 9, kWrite},
        {true, "s", 1, 0, 19, kPrint},
        {true, "s", 1, 0, 20, 0},
        {true, "s", 2, 0, 40, 0},
        {true, "s", 5, 2, 8, kPrint},
        {true, "n", 5, 17, 40, kPrint},
        {true, "n", 5, 3, 3, kPrint},
        {true, "n", 5, 3, 4, 0},
        {true, "n", 25, 0, 8, 0},
        {true, "n", 25, 1, 13, 0},
        {true, "n", 5, 0, 40, 0},
        {true, "n", 12, 0, 8, 0},
        {true, "n", 4, 0, 41, kPrint},
        {true, "n", 4, 2, 3, kPrint},
        {true, "n", 22, 1, 21, kPrint},
        {true, "n", 22, 1, 22, 0},
        {true, "n", 20, 1, 20, kPrint},
        {true, "n", 7, 0, 5, kPrint},
        // The code is checked before the name is looked up.
        {true, "absent", 13, 0, 8, kPrint},
        {false, "absent", 40, 0, 8, kWrite},
        {true, "absent", 5, 0, 8, QORA_STATUS_VAR_NOT_FOUND},
    };
    for (const auto& r : rows) {
        auto set = r.print ? qoraSetVarPrintFormat : qoraSetVarWriteFormat;
        EXPECT_EQ(set(h(), r.var, r.type, r.decimals, r.width), r.status)
            << r.print << r.var << " " << r.type << "." << r.decimals << "." << r.width;
    }
    // 222201 is type 22, width 22, decimals 1, from the last accepted print row for n. Likewise
    // 60800 comes from the write row 6/0/8, and 24000 from the print row 2/0/40 for s.
    EXPECT_EQ(Format(qoraGetVarPrintFormat, h(), "n"), 222201);
    EXPECT_EQ(Format(qoraGetVarWriteFormat, h(), "n"), 60800);
    EXPECT_EQ(Format(qoraGetVarPrintFormat, h(), "s"), 24000);
    int type = 5, decimals = 5, width = 5;
    EXPECT_EQ(qoraGetVarPrintFormat(h(), "absent", &type, &decimals, &width),
              QORA_STATUS_VAR_NOT_FOUND);
    // A failed lookup still writes the default numeric print format, 5/8/2, over the 5,5,5 seeds.
    EXPECT_EQ(type * 10000 + width * 100 + decimals, 50802);
}

TEST_F(WriteHandle, MissingValues) {
    Define({{"n", 0}, {"s", 4}, {"s3", 3}, {"s8", 8}, {"s10", 10}});
    const int kSpec = QORA_STATUS_BAD_MISSING_SPEC;
    // With count 2, only the first two values are kept. The 7.0 is dropped and reads back as 0.0.
    ASSERT_EQ(qoraSetVarNMissingValues(h(), "n", 2, 9.0, 99.0, 7.0), QORA_STATUS_OK);
    // The rows show the order of the checks. The unknown name is reported before the bad count,
    // and count 4 on the string s is reported before the numeric requirement.
    for (auto [var, count, status] : {std::tuple<const char*, int, int>{"n", -1, kSpec},
                                      {"n", 4, kSpec},
                                      {"s", 1, QORA_STATUS_NUMERIC_REQUIRED},
                                      {"s", 4, kSpec},
                                      {"x", 9, QORA_STATUS_VAR_NOT_FOUND}})
        EXPECT_EQ(qoraSetVarNMissingValues(h(), var, count, 1.0, 2.0, 3.0), status) << var << count;
    // Count -2 is a range from low to high. 5 above 1 is refused, while equal ends are accepted
    // below.
    EXPECT_EQ(qoraSetVarNMissingValues(h(), "n", -2, 5.0, 1.0, 0.0), kSpec);  // low above high
    // The failed calls changed nothing.
    int count = 0;
    double v[3] = {-1, -1, -1};
    ASSERT_EQ(qoraGetVarNMissingValues(h(), "n", &count, &v[0], &v[1], &v[2]), QORA_STATUS_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{9.0, 99.0, 0.0}));
    EXPECT_EQ(qoraSetVarNMissingValues(h(), "n", -2, 3.0, 3.0, 0.0), QORA_STATUS_OK);
    // Count -3 is a range, 1 to 5, plus one discrete value, 9.
    ASSERT_EQ(qoraSetVarNMissingValues(h(), "n", -3, 1.0, 5.0, 9.0), QORA_STATUS_OK);
    ASSERT_EQ(qoraGetVarNMissingValues(h(), "n", &count, &v[0], &v[1], &v[2]), QORA_STATUS_OK);
    EXPECT_EQ(count, -3);
    EXPECT_EQ(std::vector<double>(v, v + 3), (std::vector<double>{1.0, 5.0, 9.0}));
    // On a string variable, the getter clears the count to 0 and the first value to 0.0.
    count = 5;
    EXPECT_EQ(qoraGetVarNMissingValues(h(), "s", &count, &v[0], &v[1], &v[2]),
              QORA_STATUS_NUMERIC_REQUIRED);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(v[0], 0.0);

    // String values are cut or blank-padded to the width; only short strings have them.
    for (auto [var, count, status] : {std::tuple<const char*, int, int>{"s8", 4, kSpec},
                                      {"s8", -1, kSpec},
                                      {"n", 1, QORA_STATUS_STRING_REQUIRED},
                                      {"s10", 1, QORA_STATUS_SHORT_STRING_REQUIRED}})
        EXPECT_EQ(qoraSetVarCMissingValues(h(), var, count, "a", "b", "c"), status) << var << count;
    // "0123456789" is cut to 8 bytes and "ab" is padded with blanks. Because the count is 3, the
    // null third value reads back as 8 blanks.
    ASSERT_EQ(qoraSetVarCMissingValues(h(), "s8", 3, "0123456789", "ab", nullptr), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarCMissingValues(h(), "s3", 1, "xy", nullptr, nullptr), QORA_STATUS_OK);
    char v1[16] = "?", v2[16] = "?", v3[16] = "?";
    ASSERT_EQ(qoraGetVarCMissingValues(h(), "s8", &count, v1, v2, v3), QORA_STATUS_OK);
    EXPECT_EQ(std::to_string(count) + "|" + v1 + "|" + v2 + "|" + v3,
              "3|01234567|ab      |        ");
    ASSERT_EQ(qoraGetVarCMissingValues(h(), "s3", &count, v1, v2, v3), QORA_STATUS_OK);
    // Outputs past the count come back empty. "xy" was padded to the width of 3.
    EXPECT_EQ(std::to_string(count) + "|" + v1 + "|" + v2, "1|xy |");
    EXPECT_EQ(qoraGetVarCMissingValues(h(), "n", &count, v1, v2, v3), QORA_STATUS_STRING_REQUIRED);
    EXPECT_EQ(std::to_string(count) + "|" + v1, "0|");
    // Width 8 counts as short and width 10 does not, so s10 is refused here as in the setter.
    EXPECT_EQ(qoraGetVarCMissingValues(h(), "s10", &count, v1, v2, v3),
              QORA_STATUS_SHORT_STRING_REQUIRED);
    // Null value outputs are accepted, and the count is still written.
    EXPECT_EQ(qoraGetVarCMissingValues(h(), "s3", &count, nullptr, nullptr, nullptr),
              QORA_STATUS_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(WriteHandle, DisplayPropertiesIgnoreValuesOutOfRange) {
    Define({{"n", 0}});
    const struct {
        int(QORA_API* set)(int, const char*, int);
        int(QORA_API* get)(int, const char*, int*);
        // Each row sets a good value, then a bad one. The bad value returns OK but leaves the good
        // one in place. An unknown name sets the output to cleared, which is 1 for alignment.
        int good, bad, kept, cleared;  // cleared: the output for an unknown name
    } rows[] = {
        {qoraSetVarMeasureLevel, qoraGetVarMeasureLevel, 3, 7, 3, 0},
        {qoraSetVarMeasureLevel, qoraGetVarMeasureLevel, 3, -1, 3, 0},
        {qoraSetVarAlignment, qoraGetVarAlignment, 2, 3, 2, 1},
        {qoraSetVarColumnWidth, qoraGetVarColumnWidth, 12, 0, 12, 0},
        // Too wide for 16 bits: the widest width, never a negative one.
        {qoraSetVarColumnWidth, qoraGetVarColumnWidth, 12, 40000, 32767, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bad);
        int value = -1;
        ASSERT_EQ(r.set(h(), "n", r.good), QORA_STATUS_OK);
        EXPECT_EQ(r.set(h(), "n", r.bad), QORA_STATUS_OK);
        ASSERT_EQ(r.get(h(), "n", &value), QORA_STATUS_OK);
        EXPECT_EQ(value, r.kept);
        // The reseed makes the cleared value visible even when it is 0.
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
        // n1 and n2 are numeric, s8 and t8 are strings of width 8, and s10 is a string of width
        // 10.
        Define({{"n1", 0}, {"n2", 0}, {"s8", 8}, {"t8", 8}, {"s10", 10}});
    }
    // The label looked up, after the status of the call.
    std::string NLabel(const char* var, double value) {
        // 61 bytes hold the 60 bytes the short getter hands out plus the terminator.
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
        double* values = nullptr;
        char** labels = nullptr;
        int count = 0;
        std::string listed =
            std::to_string(qoraGetVarNValueLabels(h(), var, &values, &labels, &count));
        for (int i = 0; i < count; ++i)
            listed += "|" + std::to_string(int(values[i])) + "=" + labels[i];
        // The getter allocates both arrays, and they are handed back to the library's free call.
        // The listing prints each value as an int.
        EXPECT_EQ(qoraFreeVarNValueLabels(values, labels, count), QORA_STATUS_OK);
        return listed;
    }
};

TEST_F(ValueLabels, SingleLabelsMergeAndLookupsTellNoLabelsFromNoLabel) {
    // A variable with no labels at all gives -8. Once other labels exist, a value without a label
    // gives -9, as the rows below show.
    EXPECT_EQ(NLabel("n1", 1.0), "-8|");
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, "male"), QORA_STATUS_OK);
    // "N1" reaches the same variable, so the labels merge. Setting 1.0 again replaces "male" with
    // "man".
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "N1", 2.0, "female"), QORA_STATUS_OK);
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, "man"), QORA_STATUS_OK);
    // A null label stores an empty one, so 4.0 reads back "0|".
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 4.0, nullptr), QORA_STATUS_OK);
    for (auto [value, expected] :
         {std::pair{1.0, "0|man"}, {2.0, "0|female"}, {3.0, "-9|"}, {4.0, "0|"}})
        EXPECT_EQ(NLabel("n1", value), expected) << value;
    EXPECT_EQ(NLabel("n2", 1.0), "-8|");
}

// Failed calls name the fault, clear their outputs and change nothing.
TEST_F(ValueLabels, Statuses) {
    // The outputs are seeded with non-null pointers so that the checks can see the getter null
    // them. The test never dereferences them.
    double* values = reinterpret_cast<double*>(this);
    char** labels = reinterpret_cast<char**>(this);
    char** strings = labels;
    int count = 7;
    char label[8];
    const struct {
        int status, expected;
    } rows[] = {
        {qoraSetVarNValueLabel(h(), "s8", 1.0, "x"), QORA_STATUS_NUMERIC_REQUIRED},
        {qoraSetVarCValueLabel(h(), "n1", "a", "x"), QORA_STATUS_STRING_REQUIRED},
        {qoraSetVarNValueLabel(h(), "zz", 1.0, "x"), QORA_STATUS_VAR_NOT_FOUND},
        {qoraSetVarCValueLabel(h(), nullptr, "a", "x"), QORA_STATUS_VAR_NOT_FOUND},
        {qoraGetVarNValueLabelLong(h(), "n1", 1.0, label, 0, nullptr), QORA_STATUS_BAD_FILE_HANDLE},
        {qoraGetVarNValueLabels(h(), "n1", &values, &labels, &count), QORA_WARN_NO_LABELS},
        {values == nullptr && labels == nullptr && count == 0, 1},
        {qoraGetVarCValueLabels(h(), "n1", &strings, &labels, &count), QORA_STATUS_STRING_REQUIRED},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].status, rows[i].expected) << "row " << i;
    // Each failed lookup returns its status with the label cleared to empty.
    EXPECT_EQ(NLabel("s8", 1.0) + CLabel("n1", "a") + CLabel("zz", "a"), "14|15|12|");
}

// Stored labels keep 120 bytes, the short getters hand out 60, cut at whole
// characters in UTF-8 mode.
TEST_F(ValueLabels, LongLabelsAreStoredCutWithAWarning) {
    // 130 bytes are stored as 120, with a warning. The short getter below hands out 60 of them.
    EXPECT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, std::string(130, 'x').c_str()),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    EXPECT_EQ(NLabels("n1"), "0|1=" + std::string(120, 'x'));
    EXPECT_EQ(NLabel("n1", 1.0), "0|" + std::string(60, 'x'));
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "a", std::string(100, 'y').c_str()), QORA_STATUS_OK);
    EXPECT_EQ(CLabel("s8", "a"), "0|" + std::string(60, 'y'));
    char label[200];
    int length = 0;
    // A 6-byte buffer takes 5 bytes and the terminator. The length reports bytes copied, 5, not
    // the 100 stored.
    ASSERT_EQ(qoraGetVarCValueLabelLong(h(), "s8", "a", label, 6, &length), QORA_STATUS_OK);
    EXPECT_EQ(label + std::to_string(length), "yyyyy5");
    ASSERT_EQ(qoraGetVarCValueLabelLong(h(), "s8", "a", label, 1, &length), QORA_STATUS_OK);
    EXPECT_EQ(label + std::to_string(length), "0");

    // UTF-8 mode holds for the rest of this test.
    fixture::Utf8Mode utf8;
    std::string euros = "a";
    // 1 + 43*3 = 130 bytes. The 120-byte cut would split a euro at byte 121, so 1+39*3 = 118 bytes
    // are kept. The 60-byte cut gives 1+19*3 = 58.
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
    // The value's cut at 8 would split the second euro (bytes 7 to 9), so "abc" plus one euro, 6
    // bytes, is kept and the lookup finds it.
    EXPECT_EQ(CLabel("s8", "abc\xE2\x82\xAC"), "0|cut");
}

TEST_F(ValueLabels, StringValuesArePaddedAndCutAtTheWidth) {
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "abc", "three"), QORA_STATUS_OK);
    // The 14-byte value is stored cut to the width of 10.
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s10", "0123456789XYZW", "ten"), QORA_STATUS_OK);
    // Lookups pad or cut the value the same way, so trailing blanks and extra bytes still match.
    for (auto [var, value, expected] : {std::tuple{"s8", "abc", "0|three"},
                                        {"s8", "abc   ", "0|three"},
                                        {"s10", "0123456789", "0|ten"},
                                        {"s10", "0123456789Q", "0|ten"}})
        EXPECT_EQ(CLabel(var, value), expected) << value;
    // The array getter hands out values padded to whole 8-byte units: 8 bytes for s8 and 16 for
    // s10.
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
    // This label is replaced by the set form, so 9 no longer shows in n1's listing.
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 9.0, "old"), QORA_STATUS_OK);
    const char* vars[] = {"n1", "N2"};
    const double values[] = {1.0, 2.0};
    const char* labels[] = {"one", "two"};
    // The arguments are 2 variable names, then 2 value-label pairs. After the call, a single set
    // adds 3 to n1 alone.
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
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s10", "q", "Q"), QORA_STATUS_OK);
    const struct {
        int status, expected;
    } rows[] = {
        {qoraSetVarNValueLabels(h(), bad, 2, values, labels, 2), QORA_STATUS_NUMERIC_REQUIRED},
        {qoraSetVarNValueLabels(h(), absent, 2, values, labels, 2), QORA_STATUS_VAR_NOT_FOUND},
        {qoraSetVarNValueLabels(h(), vars, 2, nullptr, labels, 2), QORA_STATUS_BAD_FILE_HANDLE},
        {qoraSetVarNValueLabels(h(), nullptr, 2, values, labels, 2), QORA_STATUS_BAD_FILE_HANDLE},
        {qoraSetVarCValueLabels(h(), mixed, 2, letters, capitals, 2), QORA_STATUS_WIDTH_MISMATCH},
        {qoraSetVarCValueLabels(h(), numeric, 2, letters, capitals, 2),
         QORA_STATUS_STRING_REQUIRED},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].status, rows[i].expected) << "row " << i;
    // n1 still has 3 and s8 still has no labels, so the failing calls replaced nothing, even for
    // variables named before the one that failed.
    EXPECT_EQ(NLabel("n1", 3.0) + " " + CLabel("s8", "a") + " " + CLabel("s10", "q"),
              "0|three -8| 0|Q");
    // The 121-byte label makes the call warn rather than fail.
    EXPECT_EQ(qoraSetVarNValueLabels(h(), vars, 2, values, cut, 2),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    // s8 and t8 share a width of 8, so one call labels both.
    ASSERT_EQ(qoraSetVarCValueLabels(h(), same, 2, letters, capitals, 2), QORA_STATUS_OK);
    EXPECT_EQ(CLabel("t8", "b") + " " + CLabel("s8", "a"), "0|B 0|A");
}

}  // namespace
