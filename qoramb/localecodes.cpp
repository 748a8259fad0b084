#include "localecodes.h"

#include <clocale>
#include <cstring>

#include "codepage.h"
#include "qoralocale.h"
#include "qoralock.h"
#include "qoramb.h"

namespace {

// The working texts of the lookup, under the locale lock.
std::string gLocaleLanguage;
std::string gLocaleCountry;

// A name part matches a locale by its English name (the Windows form,
// "German_Germany.1252") or by its ISO code (the POSIX form, "de_DE.UTF-8").
bool NameMatches(const std::string& part, const char* english, const char* iso) {
    return mbEqualNoCase(part.c_str(), -1, english, -1, nullptr) ||
           mbEqualNoCase(part.c_str(), -1, iso, -1, nullptr);
}

}  // namespace

void LocaleToIsoCodes(std::string& language, std::string& country) {
    LocaleNameToIsoCodes(setlocale(LC_CTYPE, nullptr), language, country);
}

void LocaleNameToIsoCodes(const char* name, std::string& language, std::string& country) {
    CriticalSection::Lock lock(LocaleLock());
    gLocaleLanguage.clear();
    gLocaleCountry.clear();
    if (const char* underscore = name ? strchr(name, '_') : nullptr) {
        gLocaleLanguage.assign(name, underscore - name);
        // The country runs to the code page, or to a POSIX modifier or the end.
        gLocaleCountry.assign(underscore + 1, strcspn(underscore + 1, ".@"));
    }
    language = "en";
    country.clear();
    size_t count = 0;
    const SystemLocale* locales = SystemLocales(count);
    for (size_t i = 0; i < count && !gLocaleLanguage.empty(); ++i) {
        const SystemLocale& known = locales[i];
        if (!NameMatches(gLocaleLanguage, known.englishLanguage, known.isoLanguage)) continue;
        if (gLocaleCountry.empty()) {
            language = known.isoLanguage;
            break;
        }
        if (!NameMatches(gLocaleCountry, known.englishCountry, known.isoCountry)) continue;
        language = known.isoLanguage;
        country = known.isoCountry;
        break;
    }
    gLocaleLanguage.clear();
    gLocaleCountry.clear();
}

bool GetSystemLocaleInfo(std::string& locale, std::string& encoding) {
    locale.clear();
    encoding.clear();
    const char* name = setlocale(LC_ALL, nullptr);
    const char* dot = name ? strchr(name, '.') : nullptr;
    if (!dot) return false;
    // A POSIX name may end in a modifier ("@euro") that is no part of the code page.
    std::string codePage(dot + 1, strcspn(dot + 1, "@;"));
    ConverterPtr cnv(OpenConverter(codePage.c_str()));
    if (!cnv) return false;
    std::string language, country;
    LocaleToIsoCodes(language, country);
    std::string id = country.empty() ? language : language + "_" + country;
    UErrorCode err = U_ZERO_ERROR;
    UCollator* coll = ucol_open(id.c_str(), &err);
    if (U_FAILURE(err)) return false;
    locale = ValidLocale(coll);
    ucol_close(coll);
    encoding = EncodingDisplayName(cnv.get());
    if (locale.empty() || encoding.empty()) {
        locale.clear();
        encoding.clear();
        return false;
    }
    return true;
}
