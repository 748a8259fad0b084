// The runtime's locale as ISO codes and as a collator locale, through the
// system's locale catalogue and name comparisons in the interface encoding.
#pragma once

#include <string>

// The ISO 639 language and ISO 3166 country codes of the runtime's current
// character-type locale; "en" and "" when it matches no known locale.
void LocaleToIsoCodes(std::string& language, std::string& country);
// The same for a locale name of the form language_country.codepage, where
// language and country are English names ("German_Germany.1252") or ISO codes
// ("de_DE.UTF-8"); a POSIX modifier ("@euro") is ignored.
void LocaleNameToIsoCodes(const char* name, std::string& language, std::string& country);
// The collator locale and encoding name of the runtime's current locale;
// false and both empty when any part cannot be resolved.
bool GetSystemLocaleInfo(std::string& locale, std::string& encoding);
