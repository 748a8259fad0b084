// The case reading calls, end to end over fixture files, and the value
// calls that need no file: the special values and the four date and time
// conversions (dates count seconds from 14 October 1582, times from day 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "case_files.h"
#include "qoraio32.h"

namespace {

using namespace fixture;

// Checks the case reading calls against fixture files in every data form, and the date, time and
// special-value calls against fixed tables. The fixture builds a file with SysFileBuilder, opens
// it into handle and closes it on destruction. ExpectValues reads the current case's three
// variables and compares them with the fixture's Expected functions. Bits compares doubles by bit
// pattern, so values that == treats as unequal (NaN) or as equal (0.0 and -0.0) still compare
// exactly. The date and time test runs a table of rows through Convert, then round-trips a date
// every 37 days.
uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Each instance gets a DataForm tuple: element 0 chooses the builder's form and element 1 turns
// compression on or off.
class CaseCallsTest : public ::testing::TestWithParam<DataForm> {
  protected:
    CaseCallsTest() : b(std::get<0>(GetParam())) { b.Compressed(std::get<1>(GetParam())); }
    // handle stays -1 until an open succeeds, so a test that never opened a file closes nothing.
    ~CaseCallsTest() override {
        if (handle >= 0) qoraCloseRead(handle);
    }

    // A failed open is only an EXPECT, so the test goes on and its later calls fail against the
    // bad handle.
    void Open(int cases) { OpenFile(StandardCases(b, cases).WriteTemp()); }
    void OpenFile(const std::string& path) {
        EXPECT_EQ(qoraOpenRead(path.c_str(), &handle), QORA_STATUS_OK);
    }

    // The values of the current case through the value calls.
    void ExpectValues(int i) {
        double x = -1, y = -1;
        // Thirteen bytes holds the 12-character string plus its terminator;
        // ValueCallsCheckTheirArguments shows that 12 bytes are too short.
        char s[13];
        // Variable handles are doubles counted from 1: 1.0 is x, 2.0 is s and 3.0 is y.
        EXPECT_EQ(qoraGetValueNumeric(handle, 1.0, &x), QORA_STATUS_OK);
        EXPECT_EQ(qoraGetValueChar(handle, 2.0, s, sizeof s), QORA_STATUS_OK);
        EXPECT_EQ(qoraGetValueNumeric(handle, 3.0, &y), QORA_STATUS_OK);
        EXPECT_EQ(x, ExpectedX(i));
        EXPECT_EQ(std::string(s), ExpectedS(i));
        EXPECT_EQ(Bits(y), Bits(ExpectedY(i)));
    }

    SysFileBuilder b;
    int handle = -1;
};

// Runs each TEST_P once per form from AllDataForms and names each run with DataFormName.
INSTANTIATE_TEST_SUITE_P(Forms, CaseCallsTest, AllDataForms(), DataFormName);

// A count that is unknown or lies either way is the true one once the end
// was met; the end warns until a seek, and a seek leaves no current case.
TEST_P(CaseCallsTest, ReadsToTheEndThenSeeks) {
    // The claimed counts are unknown (-1), too high (9) and too low (2) against the five cases
    // written.
    for (int32_t claimed : {-1, 9, 2}) {
        SCOPED_TRACE(claimed);
        // Open overwrites handle, so the previous pass's file is closed first.
        if (handle >= 0) qoraCloseRead(handle);
        // Rebuilding the builder drops the previous pass's header count before the new one is set.
        b = SysFileBuilder(std::get<0>(GetParam()));
        b.Compressed(std::get<1>(GetParam()));
        b.header().caseCount = claimed;
        Open(5);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
            ExpectValues(i);
        }
        EXPECT_EQ(qoraReadCaseRecord(handle), QORA_WARN_END_OF_FILE);
        // A second read past the end warns again rather than failing.
        EXPECT_EQ(qoraReadCaseRecord(handle), QORA_WARN_END_OF_FILE);
        int count = 0;
        EXPECT_EQ(qoraGetNumberofCases(handle, &count), QORA_STATUS_OK);
        EXPECT_EQ(count, 5);
    }
    // After the loop, the handle from the last pass (claimed 2) is still open and already past the
    // end.
    double x;
    EXPECT_EQ(qoraGetValueNumeric(handle, 1.0, &x), QORA_STATUS_NO_CURRENT_CASE);
    // Seeking to case 0 rewinds, so the next read yields the first case again.
    EXPECT_EQ(qoraSeekNextCase(handle, 0), QORA_STATUS_OK);
    ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
    ExpectValues(0);
    // A negative seek fails and also drops the case read just before.
    EXPECT_EQ(qoraSeekNextCase(handle, -1), QORA_STATUS_READ_FAILED);
    EXPECT_EQ(qoraGetValueNumeric(handle, 1.0, &x), QORA_STATUS_NO_CURRENT_CASE);
    EXPECT_EQ(qoraSeekNextCase(handle, 3), QORA_STATUS_OK);
    ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
    ExpectValues(3);
    // A seek far past the end succeeds; the end shows up only on the next read.
    EXPECT_EQ(qoraSeekNextCase(handle, 2147483647), QORA_STATUS_OK);
    EXPECT_EQ(qoraReadCaseRecord(handle), QORA_WARN_END_OF_FILE);
}

// The whole case comes in the file's layout with numbers in the machine's
// order, whatever the file's.
TEST_P(CaseCallsTest, WholeCaseInCopiesTheCaseAndLeavesNoCurrentCase) {
    Open(3);
    // Four 8-byte slots: x, two slots for the string padded to 16 bytes, then y.
    double record[4];
    double x = 5;
    EXPECT_EQ(qoraGetValueNumeric(handle, 1.0, &x), QORA_STATUS_NO_CURRENT_CASE);
    // Before any read, the failed call writes 0 over the 5 placed in x.
    EXPECT_EQ(x, 0.0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(qoraWholeCaseIn(handle, record), QORA_STATUS_OK);
        EXPECT_EQ(record[0], ExpectedX(i));
        // The 12-character string is padded with four spaces to fill its two slots.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(&record[1]), 16), ExpectedS(i) + "    ");
        EXPECT_EQ(Bits(record[3]), Bits(ExpectedY(i)));
        // The whole-case read sets no current case for the value calls.
        EXPECT_EQ(qoraGetValueNumeric(handle, 1.0, &x), QORA_STATUS_NO_CURRENT_CASE);
    }
    EXPECT_EQ(qoraWholeCaseIn(handle, record), QORA_WARN_END_OF_FILE);
    EXPECT_EQ(qoraWholeCaseIn(handle, record), QORA_WARN_END_OF_FILE);
    EXPECT_EQ(qoraSeekNextCase(handle, 2), QORA_STATUS_OK);
    ASSERT_EQ(qoraWholeCaseIn(handle, record), QORA_STATUS_OK);
    // Seeking to case 2 then reading the whole case gives the third case, whose x is 2.0.
    EXPECT_EQ(record[0], 2.0);
}

// Variable handles are the index plus one, truncated; the type, the buffer
// and the file handle are checked, and a failed call clears its output.
TEST_P(CaseCallsTest, ValueCallsCheckTheirArguments) {
    Open(2);
    ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
    double value = 9;
    // The x characters make it visible at the string check below when a failed call clears the
    // buffer.
    char text[13] = "xxxxxxxxxxxx";
    // 2^32 + 1 would name the first variable if cut to 32 bits.
    for (double bad : {0.0, 0.99, -0.5, -1.0, 4.0, 4294967297.0, 1e300, -HUGE_VAL,
                       std::numeric_limits<double>::quiet_NaN()}) {
        // Handles 0.0 and 0.99 truncate to index 0, negatives name nothing, and 4.0 is past the
        // three variables.
        EXPECT_EQ(qoraGetValueNumeric(handle, bad, &value), QORA_STATUS_BAD_VAR_HANDLE) << bad;
        EXPECT_EQ(qoraGetValueChar(handle, bad, text, 13), QORA_STATUS_BAD_VAR_HANDLE) << bad;
    }
    // Handle 2 is the string, so the numeric call refuses and writes 0 over the 9 in value.
    EXPECT_EQ(qoraGetValueNumeric(handle, 2.0, &value), QORA_STATUS_NUMERIC_REQUIRED);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(qoraGetValueChar(handle, 1.0, text, 13), QORA_STATUS_STRING_REQUIRED);
    EXPECT_EQ(text[0], '\0');
    // With 12 bytes there is no room for the terminator; a size of 0 fails the same way.
    EXPECT_EQ(qoraGetValueChar(handle, 2.0, text, 12), QORA_STATUS_BUFFER_TOO_SHORT);
    EXPECT_EQ(qoraGetValueChar(handle, 2.0, text, 0), QORA_STATUS_BUFFER_TOO_SHORT);
    // A null buffer reports READ_FAILED, not BUFFER_TOO_SHORT.
    EXPECT_EQ(qoraGetValueChar(handle, 2.0, nullptr, 13), QORA_STATUS_READ_FAILED);
    ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
    // 3.9 truncates to 3 (y) and 2.9 to 2 (s), read from the second case.
    EXPECT_EQ(qoraGetValueNumeric(handle, 3.9, &value), QORA_STATUS_OK);
    EXPECT_EQ(value, ExpectedY(1));
    EXPECT_EQ(qoraGetValueChar(handle, 2.9, text, 13), QORA_STATUS_OK);
    EXPECT_EQ(std::string(text, 13), ExpectedS(1) + '\0');
}

// A case cut short is an error each time it is asked for, and leaves no
// half-read values behind.
TEST_P(CaseCallsTest, DataEndingInsideACaseFailsTheRead) {
    StandardCases(b, 3);
    const Bytes bytes = b.Build();
    // Dropping the last 8 bytes leaves the first two cases whole and the third incomplete in every
    // form.
    OpenFile(b.WriteTemp(Truncated(bytes, bytes.size() - 8), "cut.qsf"));
    ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
    ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
    EXPECT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_READ_FAILED);
    double x;
    // The failed read leaves no current case.
    EXPECT_EQ(qoraGetValueNumeric(handle, 1.0, &x), QORA_STATUS_NO_CURRENT_CASE);
    double record[4];
    // The cut case fails again when read whole.
    EXPECT_EQ(qoraWholeCaseIn(handle, record), QORA_STATUS_READ_FAILED);
    // Seeking back to case 1 recovers after the failure.
    EXPECT_EQ(qoraSeekNextCase(handle, 1), QORA_STATUS_OK);
    ASSERT_EQ(qoraReadCaseRecord(handle), QORA_STATUS_OK);
    ExpectValues(1);
}

TEST(CaseCalls, SpecialValuesAreBitExact) {
    // Both sysmis calls must give the same bit pattern; the low and high pair is checked the same
    // way.
    EXPECT_EQ(Bits(qoraSysmisVal()), 0xFFEFFFFFFFFFFFFFull);
    double sysmis = 0, lowest = 0, highest = 0;
    EXPECT_EQ(qoraHostSysmisVal(&sysmis), QORA_STATUS_OK);
    EXPECT_EQ(Bits(sysmis), 0xFFEFFFFFFFFFFFFFull);
    EXPECT_EQ(qoraLowHighVal(&lowest, &highest), QORA_STATUS_OK);
    EXPECT_EQ(Bits(lowest), 0xFFEFFFFFFFFFFFFEull);
    EXPECT_EQ(Bits(highest), 0x7FEFFFFFFFFFFFFFull);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLastDate = 265621593600.0;  // 31 December 9999
// The largest int day count times 86400 seconds: the start of the last day a split time accepts.
constexpr double kLastDay = 2147483647.0 * 86400;
constexpr double kU = -7;  // an output left untouched

// kDate: day, month, year -> date (0 on failure). kSplitDate: date -> day,
// month, year. kTime: day, hour, minute, second -> time. kSplitTime: time ->
// day, hour, minute, second. Outputs start at kU; a failure leaves them so,
// but for kDate.
enum Call { kDate, kSplitDate, kTime, kSplitTime };

// status is the expected return; out holds the expected outputs and defaults to zero, the value a
// failing kDate writes.
struct Row {
    Call call;
    double in[4];
    int status;
    double out[4] = {};
};

// kDate and kTime return at once, having written out[0]. The split calls write ints into i, which
// starts at kU, and kSplitTime writes its seconds straight into out[3].
int Convert(const Row& r, double out[4]) {
    int i[4] = {int(kU), int(kU), int(kU), int(kU)};
    int status = 0;
    switch (r.call) {
        case kDate:
            // The double inputs are truncated to int for the day, month and year.
            return qoraConvertDate(int(r.in[0]), int(r.in[1]), int(r.in[2]), &out[0]);
        case kSplitDate:
            status = qoraConvertQORADate(&i[0], &i[1], &i[2], r.in[0]);
            break;
        case kTime:
            return qoraConvertTime(int(r.in[0]), int(r.in[1]), int(r.in[2]), r.in[3], &out[0]);
        case kSplitTime:
            status = qoraConvertQORATime(&i[0], &i[1], &i[2], &out[3], r.in[0]);
            break;
    }
    // Copying i back makes any int output the call left alone read as kU.
    for (int k = 0; k < 3; ++k) out[k] = i[k];
    return status;
}

TEST(DateTime, ConversionsAndTheirEdgesAndDatesRoundTrip) {
    const int kDateBad = QORA_STATUS_BAD_DATE, kTimeBad = QORA_STATUS_BAD_TIME;
    // Each day is 86400 seconds, so 15 October 1582 is 86400 and 1 January 1970 is 141428 days,
    // 12219379200. 1600 and 2000 have 29 February but 1900 and 2100 do not. A time of {1, 2, 3,
    // 4.5} is 86400 + 7200 + 180 + 4.5 = 93784.5.
    const Row rows[] = {
        // clang-format off
        {kDate, {14, 10, 1582}, 0, {0}}, {kDate, {15, 10, 1582}, 0, {86400}},
        {kDate, {1, 1, 1970}, 0, {12219379200.0}}, {kDate, {28, 2, 1600}, 0, {548294400}},
        {kDate, {29, 2, 1600}, 0, {548380800}}, {kDate, {29, 2, 2000}, 0, {13171161600.0}},
        {kDate, {1, 3, 2000}, 0, {13171248000.0}}, {kDate, {31, 12, 9999}, 0, {kLastDate}},
        {kDate, {13, 10, 1582}, kDateBad}, {kDate, {1, 1, 1582}, kDateBad},
        {kDate, {1, 1, 1581}, kDateBad}, {kDate, {1, 1, 10000}, kDateBad},
        {kDate, {29, 2, 1900}, kDateBad}, {kDate, {29, 2, 2100}, kDateBad},
        {kDate, {30, 2, 2000}, kDateBad}, {kDate, {31, 4, 2000}, kDateBad},
        {kDate, {31, 6, 2000}, kDateBad}, {kDate, {31, 9, 2000}, kDateBad},
        {kDate, {31, 11, 2000}, kDateBad}, {kDate, {0, 1, 2000}, kDateBad},
        {kDate, {32, 1, 2000}, kDateBad}, {kDate, {1, 0, 2000}, kDateBad},
        {kDate, {1, 13, 2000}, kDateBad}, {kDate, {-1, -1, -1}, kDateBad},
        {kSplitDate, {0}, 0, {14, 10, 1582}}, {kSplitDate, {-0.0}, 0, {14, 10, 1582}},
        {kSplitDate, {86399}, 0, {14, 10, 1582}}, {kSplitDate, {86400}, 0, {15, 10, 1582}},
        {kSplitDate, {12219379200.0}, 0, {1, 1, 1970}},
        {kSplitDate, {kLastDate + 86400}, 0, {1, 1, 10000}},
        // A day count where 32-bit arithmetic would overflow.
        {kSplitDate, {600000000.0 * 86400}, 0, {28, 12, 1644326}},
        {kSplitDate, {-1}, kDateBad}, {kSplitDate, {-86400}, kDateBad},
        {kSplitDate, {kNaN}, kDateBad}, {kSplitDate, {-kInf}, kDateBad},
        {kSplitDate, {kInf}, kDateBad}, {kSplitDate, {1e300}, kDateBad},
        {kSplitDate, {9.3e18}, kDateBad}, {kSplitDate, {1e17}, kDateBad},
        {kTime, {1, 2, 3, 4.5}, 0, {93784.5}},
        {kTime, {0, 23, 59, 59.9990234375}, 0, {86399.9990234375}},
        {kTime, {2147483647, 23, 59, 0}, 0, {185542587187140.0}},
        {kTime, {0, 0, 0, 60}, kTimeBad}, {kTime, {0, 0, 0, -0.5}, kTimeBad},
        {kTime, {0, 0, 0, kNaN}, kTimeBad}, {kTime, {0, 0, 0, kInf}, kTimeBad},
        {kTime, {-1, 0, 0, 0}, kTimeBad}, {kTime, {0, 24, 0, 0}, kTimeBad},
        {kTime, {0, -1, 0, 0}, kTimeBad}, {kTime, {0, 0, 60, 0}, kTimeBad},
        {kTime, {0, 0, -1, 0}, kTimeBad},
        {kSplitTime, {93784.5}, 0, {1, 2, 3, 4.5}}, {kSplitTime, {86399.25}, 0, {0, 23, 59, 59.25}},
        {kSplitTime, {0}, 0, {0, 0, 0, 0}},
        {kSplitTime, {kLastDay + 3661}, 0, {2147483647, 1, 1, 1}},
        {kSplitTime, {-1}, kTimeBad}, {kSplitTime, {-1e-300}, kTimeBad},
        {kSplitTime, {kNaN}, kTimeBad}, {kSplitTime, {kInf}, kTimeBad},
        {kSplitTime, {1e300}, kTimeBad}, {kSplitTime, {kLastDay + 86400}, kTimeBad},
        // clang-format on
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "call " << r.call << " (" << r.in[0] << ", " << r.in[1]
                                        << ", " << r.in[2] << ", " << r.in[3] << ")");
        double out[4] = {kU, kU, kU, kU};
        EXPECT_EQ(Convert(r, out), r.status);
        // kDate and kTime give one output, kSplitDate three and kSplitTime four.
        const int outputs = r.call == kDate || r.call == kTime ? 1 : r.call == kSplitDate ? 3 : 4;
        // A failing kDate still writes 0, so its out is checked against the row's default zero;
        // other failures must keep kU.
        const bool untouched = r.status != 0 && r.call != kDate;
        for (int k = 0; k < outputs; ++k)
            EXPECT_EQ(out[k], untouched ? kU : r.out[k]) << "output " << k;
    }
    // Dates every few days up to the last come back as they went.
    for (double date = 0.0; date <= kLastDate; date += 86400.0 * 37) {
        int day = 0, month = 0, year = 0;
        double back = -1;
        // The extra 43200.5 seconds, half a day and half a second, must not change the split date.
        ASSERT_EQ(qoraConvertQORADate(&day, &month, &year, date + 43200.5), QORA_STATUS_OK);
        ASSERT_EQ(qoraConvertDate(day, month, year, &back), QORA_STATUS_OK);
        // Converting back gives the day's midnight, so it must equal date exactly.
        ASSERT_EQ(back, date) << day << "." << month << "." << year;
    }
}

}  // namespace
