// Value label calls through the public header: setters on a write handle,
// getters and the handed-out arrays on write handles and read files.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "api_handles.h"
#include "qoraio32.h"
#include "sysfile_builder.h"

namespace {

using fixture::OpenHandle;

// Each test gets a new write handle in a temporary directory, with five variables: n1 and n2 are
// set with type 0 and take numeric labels, while s8, t8 and s10 take string labels at widths 8, 8
// and 10.
class ValueLabels : public ::testing::Test {
  protected:
    void SetUp() override {
        fixture::OpenForWrite(fDir.Path() + "/out.qsf", fHandle);
        // An ASSERT failure here stops the test before its body runs, so no test ever runs against
        // a half-built variable list.
        for (auto [name, type] : {std::pair{"n1", 0}, {"n2", 0}, {"s8", 8}, {"t8", 8}, {"s10", 10}})
            ASSERT_EQ(qoraSetVarName(h(), name, type), QORA_STATUS_OK);
    }
    int h() const { return fHandle.get(); }
    // The label looked up, after the status of the call.
    std::string NLabel(const char* var, double value) {
        // The buffer starts as "junk" so that an empty label after the bar shows the call cleared
        // it, even when the call failed.
        char label[61] = "junk";
        const int status = qoraGetVarNValueLabel(h(), var, value, label);
        // For example, "-8|" means status -8 with the label cleared, and "0|man" means success
        // with the label man.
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
        // Freeing runs even when count is 0, and EXPECT rather than ASSERT keeps the listing
        // returned for comparison.
        EXPECT_EQ(qoraFreeVarNValueLabels(values, labels, count), QORA_STATUS_OK);
        return listed;
    }

    fixture::TempDir fDir;
    OpenHandle fHandle;
};

TEST_F(ValueLabels, SingleLabelsMergeAndLookupsTellNoLabelsFromNoLabel) {
    // With no labels on n1 yet, the lookup gives -8; after labels exist, a missing value gives -9
    // instead (value 3 below).
    EXPECT_EQ(NLabel("n1", 1.0), "-8|");
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, "male"), QORA_STATUS_OK);
    // The upper-case name reaches n1, so variable names match regardless of case.
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "N1", 2.0, "female"), QORA_STATUS_OK);
    // Setting value 1 again replaces "male" rather than adding a second label.
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, "man"), QORA_STATUS_OK);
    // A null label is stored as an empty label, so the lookup for 4 succeeds with nothing after
    // the bar.
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 4.0, nullptr), QORA_STATUS_OK);
    for (auto [value, expected] :
         {std::pair{1.0, "0|man"}, {2.0, "0|female"}, {3.0, "-9|"}, {4.0, "0|"}})
        EXPECT_EQ(NLabel("n1", value), expected) << value;
    EXPECT_EQ(NLabel("n2", 1.0), "-8|");
}

// Failed calls name the fault, clear their outputs and change nothing.
TEST_F(ValueLabels, Statuses) {
    // The outputs start non-null and count starts at 7, so the row after the array-getter call
    // proves the failing getter reset all three.
    double* values = reinterpret_cast<double*>(this);
    char** labels = reinterpret_cast<char**>(this);
    char** strings = labels;
    int count = 7;
    char label[8];
    // Braced initializers run left to right, so the row built from values, labels and count sees
    // them after the call before it.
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
    // Each short lookup fails on the wrong type or a missing name and still empties the label.
    EXPECT_EQ(NLabel("s8", 1.0) + CLabel("n1", "a") + CLabel("zz", "a"), "14|15|12|");
}

// Stored labels keep 120 bytes, the short getters hand out 60, cut at whole
// characters in UTF-8 mode.
TEST_F(ValueLabels, LongLabelsAreStoredCutWithAWarning) {
    // The 130-byte label is still stored, cut to 120 bytes, and the warning is returned in place
    // of OK.
    EXPECT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, std::string(130, 'x').c_str()),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    EXPECT_EQ(NLabels("n1"), "0|1=" + std::string(120, 'x'));
    EXPECT_EQ(NLabel("n1", 1.0), "0|" + std::string(60, 'x'));
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "a", std::string(100, 'y').c_str()), QORA_STATUS_OK);
    EXPECT_EQ(CLabel("s8", "a"), "0|" + std::string(60, 'y'));
    char label[200];
    int length = 0;
    // A buffer length of 6 leaves room for five characters and the terminator, and length reports
    // the five bytes written.
    ASSERT_EQ(qoraGetVarCValueLabelLong(h(), "s8", "a", label, 6, &length), QORA_STATUS_OK);
    EXPECT_EQ(label + std::to_string(length), "yyyyy5");

    // UTF-8 mode lasts for the rest of the test, while utf8 is in scope.
    fixture::Utf8Mode utf8;
    std::string euros = "a";
    // One byte plus 43 three-byte euro signs makes 1 + 129 = 130 bytes.
    for (int i = 0; i < 43; ++i) euros += "\xE2\x82\xAC";  // 130 bytes
    EXPECT_EQ(qoraSetVarNValueLabel(h(), "n1", 1.0, euros.c_str()),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    ASSERT_EQ(qoraGetVarNValueLabelLong(h(), "n1", 1.0, label, sizeof label, &length),
              QORA_STATUS_OK);
    // 1 + 39×3 = 118 bytes, and the next euro would end at byte 121, past 120, so the stored label
    // stops at 118.
    EXPECT_EQ(label + std::to_string(length), euros.substr(0, 118) + "118");
    // The 60-byte limit works the same way: 1 + 19×3 = 58, and the next character would end at 61.
    EXPECT_EQ(NLabel("n1", 1.0), "0|" + euros.substr(0, 58));
    // A 9-byte string value cut at the width of 8 keeps whole characters too.
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "abc\xE2\x82\xAC\xE2\x82\xAC", "cut"),
              QORA_STATUS_OK);
    // The 9-byte value would split the second euro at byte 8, so only "abc" plus one euro (6
    // bytes) is kept, and that is what the lookup matches.
    EXPECT_EQ(CLabel("s8", "abc\xE2\x82\xAC"), "0|cut");
}

TEST_F(ValueLabels, StringValuesArePaddedAndCutAtTheWidth) {
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s8", "abc", "three"), QORA_STATUS_OK);
    // The 14-character value is cut to s10's width of 10.
    ASSERT_EQ(qoraSetVarCValueLabel(h(), "s10", "0123456789XYZW", "ten"), QORA_STATUS_OK);
    // Trailing blanks and characters past the width are ignored when a lookup value is compared.
    for (auto [var, value, expected] : {std::tuple{"s8", "abc", "0|three"},
                                        {"s8", "abc   ", "0|three"},
                                        {"s10", "0123456789", "0|ten"},
                                        {"s10", "0123456789Q", "0|ten"}})
        EXPECT_EQ(CLabel(var, value), expected) << value;
    // The expected values are padded with blanks to a multiple of 8 bytes: 8 for width 8, 16 for
    // width 10.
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
    // The label for 9 shows that the set form drops labels that were there before.
    ASSERT_EQ(qoraSetVarNValueLabel(h(), "n1", 9.0, "old"), QORA_STATUS_OK);
    const char* vars[] = {"n1", "N2"};
    const double values[] = {1.0, 2.0};
    const char* labels[] = {"one", "two"};
    // Each named variable gets the same two pairs; "N2" reaches n2 by the case-blind match.
    ASSERT_EQ(qoraSetVarNValueLabels(h(), vars, 2, values, labels, 2), QORA_STATUS_OK);
    // A single setter after the set form merges into it, so n1 ends with three labels and n2 with
    // two.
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
    // s10 gets one label so that the failing calls below can be shown to leave it in place.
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
    // n1 is first in both failing lists yet keeps its label for 3, s8 still has no labels, and s10
    // keeps Q.
    EXPECT_EQ(NLabel("n1", 3.0) + " " + CLabel("s8", "a") + " " + CLabel("s10", "q"),
              "0|three -8| 0|Q");
    // A 121-byte label only warns, and the replacement still applies.
    EXPECT_EQ(qoraSetVarNValueLabels(h(), vars, 2, values, cut, 2),
              QORA_WARN_VALUE_LABEL_TRUNCATED);
    // Two string variables of the same width pass the width check.
    ASSERT_EQ(qoraSetVarCValueLabels(h(), same, 2, letters, capitals, 2), QORA_STATUS_OK);
    EXPECT_EQ(CLabel("t8", "b") + " " + CLabel("s8", "a"), "0|B 0|A");
}

}  // namespace
