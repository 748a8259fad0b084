// The system's locale catalogue: the installed locales with their English
// language and country names and their ISO codes, as the library's locale
// lookup enumerates them.
#pragma once

#include <cstddef>
#include <string>

struct SystemLocale {
    const char* englishLanguage;  // "German"
    const char* englishCountry;   // "Germany"
    const char* isoLanguage;      // ISO 639: "de"
    const char* isoCountry;       // ISO 3166: "DE"
};

// The known locales, in enumeration order; count receives their number.
const SystemLocale* SystemLocales(size_t& count);

// The name of the runtime's current character-type locale, and the code set
// in which the C library reads its multibyte text ("CP1252", "UTF-8",
// "ANSI_X3.4-1968" for the C locale); empty when the runtime tells none.
std::string RuntimeCharacterLocale();
std::string RuntimeCodeSet();
