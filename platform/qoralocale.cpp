/*
 * Gives the library its list of locales and the runtime's character settings. On Windows the
 * installed locales are enumerated once into a catalogue that lives for the whole process, so the
 * text pointers it hands out never go stale. Elsewhere a fixed table stands in for the
 * enumeration. The current LC_CTYPE locale name and its code set are read from the C runtime each
 * time they are asked for.
 */
#include "qoralocale.h"

#include <clocale>
#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

// The installed locales as the system enumerates them, read once: their
// texts live as long as the process.
struct Catalogue {
    // A deque, because adding at its end never moves the strings already in it, so the c_str
    // pointers stored in locales stay valid; a vector would reallocate them.
    std::deque<std::string> texts;
    std::vector<SystemLocale> locales;

    // Null when the system has no such text for the locale or it needs more than the 128 bytes,
    // terminator included; otherwise the copy kept in texts.
    const char* Info(LCID id, LCTYPE type) {
        char text[128];
        if (GetLocaleInfoA(id, type, text, sizeof text) <= 0) return nullptr;
        texts.emplace_back(text);
        return texts.back().c_str();
    }
};

// The enumeration callback takes no context argument, so it reaches the catalogue being filled
// through this pointer, which is set only while Installed runs the enumeration.
Catalogue* gFilling = nullptr;

// The id arrives as hexadecimal text. A locale that lacks any of the four texts is skipped, and
// returning TRUE keeps the enumeration going to the end.
BOOL CALLBACK AddLocale(LPSTR hexId) {
    const LCID id = static_cast<LCID>(std::strtoul(hexId, nullptr, 16));
    const SystemLocale locale{
        gFilling->Info(id, LOCALE_SENGLANGUAGE), gFilling->Info(id, LOCALE_SENGCOUNTRY),
        gFilling->Info(id, LOCALE_SISO639LANGNAME), gFilling->Info(id, LOCALE_SISO3166CTRYNAME)};
    if (locale.englishLanguage && locale.englishCountry && locale.isoLanguage && locale.isoCountry)
        gFilling->locales.push_back(locale);
    return TRUE;
}

const Catalogue& Installed() {
    // A function-local static is filled once, even with several threads calling. Returning filled
    // keeps the texts where they are, because moving a deque hands over its elements without
    // moving them.
    static const Catalogue catalogue = [] {
        Catalogue filled;
        gFilling = &filled;
        EnumSystemLocalesA(AddLocale, LCID_INSTALLED);
        gFilling = nullptr;
        return filled;
    }();
    return catalogue;
}

}  // namespace

// The pointer is into the static catalogue and is valid for the whole process; count is 0 when no
// locale passed AddLocale.
const SystemLocale* SystemLocales(size_t& count) {
    const Catalogue& catalogue = Installed();
    count = catalogue.locales.size();
    return catalogue.locales.data();
}

#else
#include <langinfo.h>

// A fixed catalogue: POSIX has no enumeration of locales with English names,
// and the C library's installed set differs between machines. Languages come
// first with their principal country, so a lookup by language alone finds it.
static const SystemLocale kLocales[] = {
    {"English", "United States", "en", "US"}, {"English", "United Kingdom", "en", "GB"},
    {"English", "Canada", "en", "CA"},        {"English", "Australia", "en", "AU"},
    {"English", "Ireland", "en", "IE"},       {"English", "New Zealand", "en", "NZ"},
    {"English", "India", "en", "IN"},         {"German", "Germany", "de", "DE"},
    {"German", "Austria", "de", "AT"},        {"German", "Switzerland", "de", "CH"},
    {"French", "France", "fr", "FR"},         {"French", "Canada", "fr", "CA"},
    {"French", "Belgium", "fr", "BE"},        {"French", "Switzerland", "fr", "CH"},
    {"Italian", "Italy", "it", "IT"},         {"Spanish", "Spain", "es", "ES"},
    {"Spanish", "Mexico", "es", "MX"},        {"Portuguese", "Brazil", "pt", "BR"},
    {"Portuguese", "Portugal", "pt", "PT"},   {"Dutch", "Netherlands", "nl", "NL"},
    {"Dutch", "Belgium", "nl", "BE"},         {"Danish", "Denmark", "da", "DK"},
    {"Swedish", "Sweden", "sv", "SE"},        {"Norwegian", "Norway", "nb", "NO"},
    {"Finnish", "Finland", "fi", "FI"},       {"Polish", "Poland", "pl", "PL"},
    {"Czech", "Czech Republic", "cs", "CZ"},  {"Hungarian", "Hungary", "hu", "HU"},
    {"Greek", "Greece", "el", "GR"},          {"Turkish", "Turkey", "tr", "TR"},
    {"Russian", "Russia", "ru", "RU"},        {"Ukrainian", "Ukraine", "uk", "UA"},
    {"Hebrew", "Israel", "he", "IL"},         {"Arabic", "Saudi Arabia", "ar", "SA"},
    {"Arabic", "Egypt", "ar", "EG"},          {"Thai", "Thailand", "th", "TH"},
    {"Vietnamese", "Vietnam", "vi", "VN"},    {"Japanese", "Japan", "ja", "JP"},
    {"Korean", "Korea", "ko", "KR"},          {"Chinese", "China", "zh", "CN"},
    {"Chinese", "Taiwan", "zh", "TW"},        {"Chinese", "Hong Kong", "zh", "HK"},
    {"Chinese", "Singapore", "zh", "SG"},
};

const SystemLocale* SystemLocales(size_t& count) {
    // The array's size divided by one element's size gives the number of entries, computed at
    // compile time.
    count = sizeof kLocales / sizeof kLocales[0];
    return kLocales;
}

#endif

std::string RuntimeCharacterLocale() {
    // Passing null only queries the locale and changes nothing; a null answer becomes the empty
    // string.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? name : "";
}

#if defined(_WIN32)
// The runtime names a locale Language_Country.codepage; its "C" locale
// carries no code page and knows ASCII only.
std::string RuntimeCodeSet() {
    const std::string name = RuntimeCharacterLocale();
    // For a name such as German_Germany.1252 this returns the text after the last dot, 1252. A
    // name without a dot, like C, yields US-ASCII.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? "US-ASCII" : name.substr(dot + 1);
}
#else
std::string RuntimeCodeSet() {
    // This reports the code set of the current LC_CTYPE locale, so it changes whenever setlocale
    // does.
    const char* codeSet = nl_langinfo(CODESET);
    return codeSet ? codeSet : "";
}
#endif
