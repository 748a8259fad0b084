#include "casetext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "qoraio32.h"
#include "status.h"

namespace {

void AppendNumber(std::string& out, double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, size_t(result.ptr - text));
}

// `count` decimal digits of value, with leading zeros, at `text`.
void PutDigits(char* text, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) text[i] = char('0' + value % 10);
}

// A date value as yyyy-mm-dd (with hh:mm:ss when asked); a number that is no
// date is shown as a number.
// The seconds show the format's decimals.
void AppendDate(std::string& out, double value, bool withTime, int decimals) {
    int day = 0, month = 0, year = 0, days = 0, hour = 0, minute = 0;
    double second = 0;
    if (qoraConvertQORADate(&day, &month, &year, value) != QORA_STATUS_OK) {
        AppendNumber(out, value);
        return;
    }
    char text[64] = "yyyy-mm-dd";
    int length = 10;
    if (year >= 0 && year <= 9999) {
        PutDigits(text, year, 4);
        PutDigits(text + 5, month, 2);
        PutDigits(text + 8, day, 2);
    } else {
        length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    }
    if (withTime && qoraConvertQORATime(&days, &hour, &minute, &second, value) == QORA_STATUS_OK)
        length += std::snprintf(text + length, sizeof text - size_t(length), " %02d:%02d:%0*.*f",
                                hour, minute, decimals > 0 ? decimals + 3 : 2, decimals,
                                decimals > 0 ? second : std::floor(second));
    out.append(text, size_t(length));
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

void AppendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The field of a value whose bytes begin at `value`: a double, or a
// string's bytes up to its first NUL, without its trailing blanks.
void AppendValue(std::string& out, const char* value, const Variable& var, double sysmis) {
    if (var.type != 0) {
        const char* nul = static_cast<const char*>(std::memchr(value, '\0', size_t(var.type)));
        size_t length = nul ? size_t(nul - value) : size_t(var.type);
        while (length > 0 && value[length - 1] == ' ') --length;
        AppendField(out, std::string_view(value, length));
        return;
    }
    double number;
    std::memcpy(&number, value, sizeof number);
    if (number == sysmis) return;
    if (IsDateFormat(var.printFormat))
        AppendDate(out, number, false, 0);
    else if (IsDateTimeFormat(var.printFormat))
        AppendDate(out, number, true, var.decimals);
    else
        AppendNumber(out, number);
}

}  // namespace

bool IsDateFormat(int code) {
    return code == 20 || code == 23 || code == 24 || code == 28 || code == 29 || code == 30 ||
           code == 38 || code == 39;
}
bool IsDateTimeFormat(int code) { return code == 22; }

std::string NumberText(double value) {
    std::string text;
    AppendNumber(text, value);
    return text;
}

std::string TrimBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string CsvField(const std::string& text) {
    std::string field;
    AppendField(field, text);
    return field;
}

CaseLines::CaseLines(int handle, const std::vector<Variable>& variables)
    : fHandle(handle), fVariables(variables), fSysmis(qoraSysmisVal()) {
    size_t offset = 0;
    for (const Variable& var : variables) {
        fOffsets.push_back(offset);
        offset += var.type == 0 ? 8 : (size_t(var.type) + 7) / 8 * 8;
    }
    int size = 0;
    Check(qoraGetCaseSize(handle, &size), "reading the case size");
    // Values are found by their offsets, which must span the library's case.
    if (size_t(size) != offset) Check(QORA_STATUS_READ_FAILED, "reading the case layout");
    fCase.resize(std::max<size_t>(offset, 8));
}

bool CaseLines::Next(std::string& out, long number) {
    const int status = qoraWholeCaseIn(fHandle, fCase.data());
    if (status > 0) Check(status, "reading case " + std::to_string(number));
    if (status == QORA_WARN_END_OF_FILE) return false;
    for (size_t i = 0; i < fVariables.size(); ++i) {
        if (i) out += ',';
        AppendValue(out, fCase.data() + fOffsets[i], fVariables[i], fSysmis);
    }
    out += '\n';
    return true;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Plain decimals, digits with a point or none and at most 15 digits in all,
// read exactly as from_chars reads them: the digits as a whole number are a
// double, and dividing by a power of ten up to 10^15 rounds once. False
// for any other text, which from_chars takes.
bool PlainDecimal(std::string_view text, char point, double& value) {
    static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    int64_t digits = 0;
    size_t count = 0, pointAt = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
            if (++count > 15) return false;
        } else if (c == point && pointAt == std::string_view::npos && i > 0) {
            pointAt = i;
        } else {
            return false;
        }
    }
    if (count == 0 || pointAt + 1 == text.size()) return false;
    const size_t decimals = pointAt == std::string_view::npos ? 0 : text.size() - pointAt - 1;
    value = double(digits) / kPowers[decimals];
    if (negative) value = -value;
    return true;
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

}  // namespace

bool ParseNumber(std::string_view text, const CellDialect& dialect, double& value) {
    text = Trimmed(text);
    const bool plus = text.size() > 1 && text[0] == '+' && text[1] != '-';
    if (PlainDecimal(text.substr(plus), dialect.decimal, value)) return true;
    if (SameWord(text, "nan")) {
        value = qoraSysmisVal();
        return true;
    }
    text.remove_prefix(plus);
    std::string local;
    if (dialect.decimal != '.') {
        if (text.find('.') != std::string_view::npos) return false;
        local.assign(text);
        std::replace(local.begin(), local.end(), dialect.decimal, '.');
        text = local;
    }
    const char* end = text.data() + text.size();
    auto [last, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && last == end && std::isfinite(value);
}

bool IsInfinity(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    return SameWord(text, "inf") || SameWord(text, "infinity");
}

bool ParseDate(std::string_view text, bool withTime, const CellDialect& dialect, double& value,
               int& fraction) {
    text = Trimmed(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, whole = 0;
    double second = 0;
    size_t pos = 0;
    fraction = 0;
    if (!DatePart(text, dialect, pos, day, month, year)) return false;
    if (pos < text.size()) {
        if (!withTime || (text[pos] != ' ' && text[pos] != 'T')) return false;
        ++pos;
        if (!Number(text, pos, 2, 2, hour) || !Take(text, pos, ':') ||
            !Number(text, pos, 2, 2, minute) || hour > 23 || minute > 59)
            return false;
        const bool seconds = Take(text, pos, ':');
        if (seconds && (!Number(text, pos, 2, 2, whole) || whole > 59)) return false;
        second = whole;
        const size_t point = pos;
        int digits = 0;
        if (seconds && Take(text, pos, '.')) {
            if (!Number(text, pos, 1, 9, digits)) return false;
            fraction = int(pos - point - 1);
            second += digits / std::pow(10.0, fraction);
        }
        if (pos != text.size()) return false;
    }
    double date = 0, time = 0;
    if (qoraConvertDate(day, month, year, &date) != QORA_STATUS_OK ||
        qoraConvertTime(0, hour, minute, second, &time) != QORA_STATUS_OK)
        return false;
    value = date + time;
    return true;
}
