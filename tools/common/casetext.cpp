#include "casetext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "qoraio32.h"
#include "status.h"

namespace {

// Room for any number or date text, terminator included: a date of three
// numbers of up to 11 characters and a time of up to 26.
constexpr int kNumberRoom = 64;

// Exact powers of ten, as doubles.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whole numbers below 10^15 hold at most 15 digits, and two decimals of at
// most 15 digits never read as one double.
constexpr double kExactDigits = 1e15;

// The text of each number from 0 to 99, in two digits.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// value, below 100, in two digits.
char* PutPair(char* out, int value) {
    std::memcpy(out, kPairs + 2 * value, 2);
    return out + 2;
}

// How many decimal digits value has.
int DigitCount(uint64_t value) {
    int count = 1;
    for (; value >= 10000; value /= 10000) count += 4;
    return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// The decimal digits of value, at least `count` of them, with leading zeros.
char* PutDigits(char* out, uint64_t value, int count = 1) {
    count = std::max(count, DigitCount(value));
    char* at = out + count;
    for (; value >= 100; value /= 100) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * (value % 100), 2);
    }
    if (value >= 10) {
        at -= 2;
        std::memcpy(at, kPairs + 2 * value, 2);
    } else {
        *--at = char('0' + value);
    }
    while (at > out) *--at = '0';
    return out + count;
}

// value as std::to_chars writes it, the shortest text that reads back as it.
// A value that is a whole number of millionths (or so) of at most 15 digits
// is written directly: it reads back from the fewest decimals d for which
// round(|value| * 10^d) / 10^d gives it again (both operands exact, so the
// quotient rounds as reading the text would), and written without exponent
// that text is the shortest, as long as |value| is at least 0.001 and a whole
// number ends in fewer zeros than an exponent would save.
char* PutNumber(char* out, double value) {
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-3 && magnitude < kExactDigits) {
        for (int decimals = 0; decimals < 16; ++decimals) {
            const double scaled = magnitude * kPowers[decimals];
            if (scaled >= kExactDigits) break;
            const uint64_t digits = uint64_t(scaled + 0.5);
            if (double(digits) / kPowers[decimals] != magnitude) continue;
            const uint64_t scale = uint64_t(kPowers[decimals]);
            if (decimals == 0) {
                const int length = DigitCount(digits);
                int zeros = 0;
                for (uint64_t rest = digits; rest % 10 == 0; rest /= 10) ++zeros;
                const int significant = length - zeros;
                if (significant + (significant > 1) + 4 < length) break;
            }
            if (value < 0) *out++ = '-';
            out = PutDigits(out, digits / scale);
            if (decimals == 0) return out;
            *out++ = '.';
            return PutDigits(out, digits % scale, decimals);
        }
    }
    return std::to_chars(out, out + kNumberRoom, value).ptr;
}

// The seconds of a day, and the value of 31 December 9999, the last date.
constexpr int64_t kSecondsPerDay = 86400;
constexpr double kLastDate = 265621593600;

// A date value as yyyy-mm-dd (with hh:mm:ss when asked); a number that is no
// date is shown as a number. The seconds show the format's decimals. Dates
// of the years up to 9999 are split here, as the library splits them.
char* PutDate(char* out, double value, bool withTime, int decimals) {
    // A format has at most 16 decimals; a file that says more gets 16, which
    // keeps the text within its room.
    decimals = std::min(decimals, 16);
    int day = 0, month = 0, year = 0, days = 0, hour = 0, minute = 0;
    double second = 0;
    const bool near = value >= 0 && value < kLastDate + kSecondsPerDay;
    if (near) {
        const int32_t count = int32_t(int64_t(value) / kSecondsPerDay);
        const int32_t j = (count + 578041) * 4 - 1;
        const int32_t d = j % 146097 / 4 * 4 + 3;
        const int32_t e = (d % 1461 + 4) / 4 * 5 - 3;
        const int32_t m = e / 153;
        day = (e % 153 + 5) / 5;
        year = 100 * (j / 146097) + d / 1461 + (m >= 10);
        month = m >= 10 ? m - 9 : m + 3;
        if (withTime) {
            // The remainders of the library's split, as exact as its own:
            // whole seconds below 2^53 and their fraction add up exactly.
            const int64_t whole = int64_t(value);
            const double fraction = value - double(whole);
            second = double(whole % 60) + fraction;
            const int minutes = int((double(whole % kSecondsPerDay) + fraction) / 60);
            hour = minutes / 60;
            minute = minutes % 60;
        }
    } else if (qoraConvertQORADate(&day, &month, &year, value) != QORA_STATUS_OK) {
        return PutNumber(out, value);
    }
    if (year >= 0 && year <= 9999) {
        out = PutPair(PutPair(out, year / 100), year % 100);
        *out++ = '-';
        out = PutPair(out, month);
        *out++ = '-';
        out = PutPair(out, day);
    } else {
        out += std::snprintf(out, kNumberRoom, "%04d-%02d-%02d", year, month, day);
    }
    if (!withTime ||
        (!near && qoraConvertQORATime(&days, &hour, &minute, &second, value) != QORA_STATUS_OK))
        return out;
    if (near && decimals <= 0) {
        *out++ = ' ';
        out = PutPair(out, hour);
        *out++ = ':';
        out = PutPair(out, minute);
        *out++ = ':';
        return PutPair(out, int(second));
    }
    return out + std::snprintf(out, kNumberRoom, " %02d:%02d:%0*.*f", hour, minute,
                               decimals > 0 ? decimals + 3 : 2, decimals,
                               decimals > 0 ? second : std::floor(second));
}

bool NeedsQuotes(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

char* PutField(char* out, std::string_view text) {
    if (std::none_of(text.begin(), text.end(), NeedsQuotes)) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    *out++ = '"';
    for (char c : text) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

// The field of a value whose bytes begin at `value`: a double, or a
// string's bytes up to its first NUL, without its trailing blanks.
char* PutValue(char* out, const char* value, const Variable& var, double sysmis) {
    if (var.type != 0) {
        const char* nul = static_cast<const char*>(std::memchr(value, '\0', size_t(var.type)));
        size_t length = nul ? size_t(nul - value) : size_t(var.type);
        while (length > 0 && value[length - 1] == ' ') --length;
        return PutField(out, std::string_view(value, length));
    }
    double number;
    std::memcpy(&number, value, sizeof number);
    if (number == sysmis) return out;
    if (IsDateFormat(var.printFormat)) return PutDate(out, number, false, 0);
    if (IsDateTimeFormat(var.printFormat)) return PutDate(out, number, true, var.decimals);
    return PutNumber(out, number);
}

// Reads exactly `digits` decimal digits at `pos`.
bool Digits(std::string_view text, size_t pos, size_t digits, int& out) {
    if (pos + digits > text.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

bool IsDateFormat(int code) {
    return code == 20 || code == 23 || code == 24 || code == 28 || code == 29 || code == 30 ||
           code == 38 || code == 39;
}
bool IsDateTimeFormat(int code) { return code == 22; }

std::string NumberText(double value) {
    char text[kNumberRoom];
    return std::string(text, PutNumber(text, value));
}

std::string TrimBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string CsvField(const std::string& text) {
    std::string field(2 * text.size() + 2, '\0');
    field.erase(size_t(PutField(field.data(), text) - field.data()));
    return field;
}

CaseLines::CaseLines(int handle, const std::vector<Variable>& variables)
    : fHandle(handle), fVariables(variables), fSysmis(qoraSysmisVal()) {
    size_t offset = 0;
    for (const Variable& var : variables) {
        fOffsets.push_back(offset);
        offset += var.type == 0 ? 8 : (size_t(var.type) + 7) / 8 * 8;
        // A comma or the line feed, and the field: a number or a date, or
        // a string quoted with every byte a doubled quote.
        fLongest += 1 + (var.type == 0 ? size_t(kNumberRoom) : 2 * size_t(var.type) + 2);
    }
    int size = 0;
    Check(qoraGetCaseSize(handle, &size), "reading the case size");
    // Values are found by their offsets, which must span the library's case.
    if (size_t(size) != offset) Check(QORA_STATUS_READ_FAILED, "reading the case layout");
    fCase.resize(std::max<size_t>(offset, 8));
}

char* CaseLines::Next(char* out, long number) {
    const int status = qoraWholeCaseIn(fHandle, fCase.data());
    if (status > 0) Check(status, "reading case " + std::to_string(number));
    if (status == QORA_WARN_END_OF_FILE) return nullptr;
    for (size_t i = 0; i < fVariables.size(); ++i) {
        if (i) *out++ = ',';
        out = PutValue(out, fCase.data() + fOffsets[i], fVariables[i], fSysmis);
    }
    *out++ = '\n';
    return out;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimmedEnds(std::string_view text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Most cells have no blanks around them, which is told from their two ends.
inline std::string_view Trimmed(std::string_view text) {
    return text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back())) ? text
                                                                             : TrimmedEnds(text);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How a text reads as a number.
enum class NumberScan {
    kNone,   // not as a finite number
    kExact,  // read here
    kLong,   // a number, left to from_chars
};

// Reads text as from_chars reads a whole finite number, with `point` as the
// decimal point: -? digits [point digits] [(e|E) [+-] digits], with a digit
// before the exponent. Its digits as a whole number up to 2^53 and a power
// of ten up to 10^22 are both exact doubles, so their product or quotient
// rounds once, as from_chars rounds; longer numbers are left to it.
inline NumberScan ScanNumber(std::string_view text, char point, double& value, int& decimals) {
    constexpr int kMostDigits = 19;  // whole numbers of 19 digits fit in 64 bits
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    // Past 19 digits the mantissa wraps round, and is not used.
    uint64_t mantissa = 0;
    const char* const first = p;
    const char* dot = nullptr;
    for (; p < end; ++p) {
        const unsigned digit = unsigned(uint8_t(*p)) - '0';
        if (digit < 10)
            mantissa = mantissa * 10 + digit;
        else if (*p == point && !dot)
            dot = p;
        else
            break;
    }
    int exponent = dot ? -int(p - dot - 1) : 0;
    const int digits = int(p - first) - (dot != nullptr);
    if (digits == 0) return NumberScan::kNone;
    decimals = -exponent;
    if (p < end && (*p == 'e' || *p == 'E')) {
        decimals = 0;
        ++p;
        const bool down = p < end && *p == '-';
        p += p < end && (*p == '-' || *p == '+');
        if (p == end || !IsDigit(*p)) return NumberScan::kNone;
        int power = 0;
        for (; p < end && IsDigit(*p); ++p) power = std::min(power * 10 + (*p - '0'), 100000);
        exponent += down ? -power : power;
    }
    if (p != end) return NumberScan::kNone;
    // Where doubles are worked out wider (the x87 unit), a product or
    // quotient would be rounded twice.
    constexpr int kExactPowers = FLT_EVAL_METHOD == 0 ? int(std::size(kPowers)) - 1 : 0;
    if (digits > kMostDigits || mantissa > (uint64_t(1) << 53) || exponent < -kExactPowers ||
        exponent > kExactPowers)
        return NumberScan::kLong;
    value =
        exponent < 0 ? double(mantissa) / kPowers[-exponent] : double(mantissa) * kPowers[exponent];
    if (negative) value = -value;
    return NumberScan::kExact;
}

bool SameWord(std::string_view text, std::string_view word) {
    return text.size() == word.size() &&
           std::equal(text.begin(), text.end(), word.begin(),
                      [](char a, char b) { return std::tolower(a) == b; });
}

// Digits at `pos`, at least `least` and at most `most` of them.
bool Number(std::string_view text, size_t& pos, size_t least, size_t most, int& out) {
    size_t digits = 0;
    while (pos + digits < text.size() && digits < most && text[pos + digits] >= '0' &&
           text[pos + digits] <= '9')
        ++digits;
    if (digits < least) return false;
    return Digits(text, std::exchange(pos, pos + digits), digits, out);
}

bool Take(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// The date at the start of `text`, its day, month and year; `pos` after it.
bool DatePart(std::string_view text, const CellDialect& dialect, size_t& pos, int& day, int& month,
              int& year) {
    // yyyy-mm-dd, by far the most common, read straight.
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-' && Digits(text, 0, 4, year) &&
        Digits(text, 5, 2, month) && Digits(text, 8, 2, day)) {
        pos = 10;
        return true;
    }
    if (Number(text, pos, 4, 4, year))
        return Take(text, pos, '-') && Number(text, pos, 1, 2, month) && Take(text, pos, '-') &&
               Number(text, pos, 1, 2, day);
    int first = 0, second = 0;
    if (!Number(text, pos, 1, 2, first) || pos >= text.size()) return false;
    const char separator = text[pos];
    if ((separator != '.' && separator != '/') || !Take(text, pos, separator) ||
        !Number(text, pos, 1, 2, second) || !Take(text, pos, separator) ||
        !Number(text, pos, 4, 4, year))
        return false;
    const bool dayFirst = separator == '.' || dialect.dayFirst;
    day = dayFirst ? first : second;
    month = dayFirst ? second : first;
    return true;
}

// A number too long for ScanNumber, as from_chars reads it.
[[gnu::noinline]] bool ParseLongNumber(std::string_view text, const CellDialect& dialect,
                                       double& value) {
    std::string local;
    if (dialect.decimal != '.') {
        local.assign(text);
        std::replace(local.begin(), local.end(), dialect.decimal, '.');
        text = local;
    }
    const char* end = text.data() + text.size();
    auto [last, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && last == end && std::isfinite(value);
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The first and last year a date can have.
constexpr int kFirstYear = 1582;
constexpr int kLastYear = 9999;

// Days from 14 October 1582, the first date, to 1 January of each year that
// a date can have (negative for 1582 itself).
const std::array<int32_t, kLastYear - kFirstYear + 1>& YearStarts() {
    static const auto starts = [] {
        std::array<int32_t, kLastYear - kFirstYear + 1> days{};
        days[0] = -286;  // 14 October is the 287th day of 1582
        for (int year = kFirstYear; year < kLastYear; ++year)
            days[size_t(year - kFirstYear + 1)] =
                days[size_t(year - kFirstYear)] + (IsLeapYear(year) ? 366 : 365);
        return days;
    }();
    return starts;
}

// Days from 14 October 1582 to the date, or -1 for no date of the calendar
// or one before that day.
int32_t DayNumber(int day, int month, int year) {
    static const int32_t kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return -1;
    const int32_t leap = month > 2 && IsLeapYear(year);
    const int32_t length = kBefore[month] - kBefore[month - 1] + (month == 2 && IsLeapYear(year));
    if (day > length) return -1;
    const int32_t days =
        YearStarts()[size_t(year - kFirstYear)] + kBefore[month - 1] + leap + day - 1;
    return days < 0 ? -1 : days;
}

// ParseNumber for all but the numbers ScanNumber reads as they stand.
[[gnu::noinline]] bool ParseOtherNumber(std::string_view text, const CellDialect& dialect,
                                        double& value, int* decimals) {
    text = Trimmed(text);
    const bool plus = text.size() > 1 && text[0] == '+' && text[1] != '-';
    int written = 0;
    const NumberScan scan = ScanNumber(text.substr(plus), dialect.decimal, value, written);
    if (decimals) *decimals = written;
    if (scan == NumberScan::kExact) return true;
    if (scan == NumberScan::kLong) return ParseLongNumber(text.substr(plus), dialect, value);
    if (!SameWord(text, "nan")) return false;
    value = qoraSysmisVal();
    return true;
}

}  // namespace

// Most cells are numbers as they stand, read here at once; blanks around
// one, a plus before it or many digits are seen to after.
bool ParseNumber(std::string_view text, const CellDialect& dialect, double& value, int* decimals) {
    int written = 0;
    if (ScanNumber(text, dialect.decimal, value, written) != NumberScan::kExact)
        return ParseOtherNumber(text, dialect, value, decimals);
    if (decimals) *decimals = written;
    return true;
}

bool IsInfinity(std::string_view text) {
    text = Trimmed(text);
    if (text.size() < 3 || text.size() > 9) return false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    return SameWord(text, "inf") || SameWord(text, "infinity");
}

DateForm ParseDate(std::string_view text, const CellDialect& dialect, double& value,
                   int& fraction) {
    text = Trimmed(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, whole = 0;
    double second = 0;
    size_t pos = 0;
    fraction = 0;
    if (!DatePart(text, dialect, pos, day, month, year)) return kNoDate;
    const bool withTime = pos < text.size();
    if (withTime) {
        if (text[pos] != ' ' && text[pos] != 'T') return kNoDate;
        ++pos;
        if (!Number(text, pos, 2, 2, hour) || !Take(text, pos, ':') ||
            !Number(text, pos, 2, 2, minute) || hour > 23 || minute > 59)
            return kNoDate;
        const bool seconds = Take(text, pos, ':');
        if (seconds && (!Number(text, pos, 2, 2, whole) || whole > 59)) return kNoDate;
        second = whole;
        const size_t point = pos;
        int digits = 0;
        if (seconds && Take(text, pos, '.')) {
            if (!Number(text, pos, 1, 9, digits)) return kNoDate;
            fraction = int(pos - point - 1);
            second += digits / kPowers[fraction];
        }
        if (pos != text.size()) return kNoDate;
    }
    const int32_t days = DayNumber(day, month, year);
    if (days < 0) return kNoDate;
    // As the library adds a time of day to a date: the seconds of the whole
    // minutes are exact, and their sum with the seconds is rounded once.
    value = double(days) * kSecondsPerDay + (double((hour * 60 + minute) * 60) + second);
    return withTime ? kDateAndTime : kDateOnly;
}
