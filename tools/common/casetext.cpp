#include "casetext.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "qoraio32.h"
#include "status.h"

namespace {

// A date value as yyyy-mm-dd (with hh:mm:ss when asked); a number that is no
// date is shown as a number.
// The seconds show the format's decimals.
std::string DateText(double value, bool withTime, int decimals) {
    int day = 0, month = 0, year = 0, days = 0, hour = 0, minute = 0;
    double second = 0;
    if (qoraConvertQORADate(&day, &month, &year, value) != QORA_STATUS_OK) return NumberText(value);
    char text[64];
    if (withTime && qoraConvertQORATime(&days, &hour, &minute, &second, value) == QORA_STATUS_OK)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%0*.*f", year, month, day, hour,
                      minute, decimals > 0 ? decimals + 3 : 2, decimals,
                      decimals > 0 ? second : std::floor(second));
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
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

// Says what failed only when a value cannot be read, so that reading costs no
// text.
void CheckValue(int status, const Variable& var) {
    if (status > 0) Check(status, "reading the value of " + var.name);
}

}  // namespace

bool IsDateFormat(int code) {
    return code == 20 || code == 23 || code == 24 || code == 28 || code == 29 || code == 30 ||
           code == 38 || code == 39;
}
bool IsDateTimeFormat(int code) { return code == 22; }

std::string NumberText(double value) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string TrimBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ValueText(int handle, int index, const Variable& var, std::vector<char>& buffer) {
    const double varHandle = index + 1;
    if (var.type == 0) {
        double value = 0;
        CheckValue(qoraGetValueNumeric(handle, varHandle, &value), var);
        if (value == qoraSysmisVal()) return std::string();
        if (IsDateFormat(var.printFormat)) return DateText(value, false, 0);
        if (IsDateTimeFormat(var.printFormat)) return DateText(value, true, var.decimals);
        return NumberText(value);
    }
    CheckValue(qoraGetValueChar(handle, varHandle, buffer.data(), int(buffer.size())), var);
    return CsvField(TrimBlanks(buffer.data()));
}

namespace {

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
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
    if (SameWord(text, "nan")) {
        value = qoraSysmisVal();
        return true;
    }
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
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
