/*
 * Maps Windows code page numbers to ICU converter names and back, and keeps the process-wide
 * current code-page converter and collator. Names resolve through the table and ICU's alias lists
 * before ucnv_open, and OpenWithSubstitution installs callbacks that write "?" and leave a warning
 * code. CurrentConverter and CurrentCollator make their object lazily, checking once without
 * gLocaleLock and again under it. The setters open the new object first, then install it under the
 * lock only when its encoding or valid locale differs. Installed objects stay alive in Retain's
 * vectors until unload, and gConverterChanges lets cached clones tell that the converter has
 * changed.
 */
#include "codepage.h"

#include <unicode/uchar.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uloc.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "qoralocale.h"
#include "qoralock.h"

namespace {

struct CodePageName {
    long codePage;
    const char* name;
};

// Code pages with a preferred ICU name; TableName returns the first match, and
// CodePageToEncodingName uses a name only if ICU knows it.
const CodePageName kCodePages[] = {
    {932, "windows-31j"}, {936, "GBK"},          {949, "iso-ir-149"}, {950, "Big5"},
    {1250, "cp1250"},     {1251, "cp1251"},      {1252, "cp1252"},    {1253, "cp1253"},
    {1254, "cp1254"},     {1255, "cp1255"},      {1256, "cp1256"},    {1257, "cp1257"},
    {1258, "cp1258"},     {28591, "ISO-8859-1"}, {65001, "UTF-8"},
};

// Process-wide state: replaced only while no file is open and no call
// overlaps. A replaced converter or collator stays open until unload: a
// caller may still hold the pointer it was given. Each is made on first use,
// which files opened by several threads at once may reach together: hence
// the atomics, and the lock below around the making.
std::atomic<UConverter*> gConverter{nullptr};
// Bumped when the first converter is made, when SetCodePageConverter installs a different one, and
// on every exchange; CodePageConverterChanges exposes it.
std::atomic<unsigned> gConverterChanges{0};
std::atomic<UCollator*> gCollator{nullptr};

// The one process-wide lock: the locale lookup works on shared texts, and
// the converter and collator are made and retained under it.
CriticalSection gLocaleLock;

struct CollatorCloser {
    void operator()(UCollator* coll) const { ucol_close(coll); }
};

// Takes ownership until unload and returns the converter. Under gLocaleLock.
UConverter* Retain(UConverter* cnv) {
    // A function-local static, so its ConverterPtrs close the retained converters only at unload,
    // and pointers handed out stay valid after a replacement.
    static std::vector<ConverterPtr> retained;
    retained.emplace_back(cnv);
    return cnv;
}

UCollator* Retain(UCollator* coll) {
    static std::vector<std::unique_ptr<UCollator, CollatorCloser>> retained;
    retained.emplace_back(coll);
    return coll;
}

const char* TableName(long codePage) {
    for (const CodePageName& entry : kCodePages)
        if (entry.codePage == codePage) return entry.name;
    return nullptr;
}

bool IcuKnows(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    // ICU reports an unknown name as zero aliases, possibly with an error; either one means
    // unknown.
    return ucnv_countAliases(name, &err) > 0 && U_SUCCESS(err);
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (u_tolower(static_cast<unsigned char>(*a)) != u_tolower(static_cast<unsigned char>(*b)))
            return false;
    // Equal only when both texts end together, so "cp1252" and "cp125" differ.
    return *a == *b;
}

bool StartsNoCase(const char* text, const char* prefix) {
    // Fails as soon as text ends before prefix does.
    for (; *prefix; ++text, ++prefix)
        if (!*text || u_tolower(static_cast<unsigned char>(*text)) !=
                          u_tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// A decimal number from 1 to 99999 that makes up all of text, else 0.
long CodePageNumber(const char* text) {
    size_t digits = strspn(text, "0123456789");
    // "1252" gives 1252; "1252a" and "123456" give 0; "0" also gives 0 through strtol, so it
    // counts as no number.
    if (digits == 0 || digits > 5 || text[digits] != '\0') return 0;
    return strtol(text, nullptr, 10);
}

// The number of a "cp<number>" alias, else 0.
long CpFormNumber(const char* alias) {
    // At least five characters means "cp" plus three or more: "cp37" gives 0, "cp1252" gives 1252.
    return strlen(alias) >= 5 && StartsNoCase(alias, "cp") ? CodePageNumber(alias + 2) : 0;
}

// The number of a "windows-<number>" or "windows_<number>" alias, else 0.
long WindowsFormNumber(const char* alias) {
    // "windows" takes seven characters, so the separator is at index 7 and the digits start at 8;
    // length 11 demands at least three digits, as in "windows-874".
    if (strlen(alias) < 11 || (alias[7] != '-' && alias[7] != '_')) return 0;
    return StartsNoCase(alias, "windows") ? CodePageNumber(alias + 8) : 0;
}

const char* Alias(const char* name, uint16_t i) {
    UErrorCode err = U_ZERO_ERROR;
    const char* alias = ucnv_getAlias(name, i, &err);
    return U_SUCCESS(err) ? alias : nullptr;
}

uint16_t AliasCount(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    uint16_t n = ucnv_countAliases(name, &err);
    return U_SUCCESS(err) ? n : 0;
}

const char* IanaName(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    const char* iana = ucnv_getStandardName(name, "IANA", &err);
    return U_SUCCESS(err) ? iana : nullptr;
}

// Substitutes "?" and leaves a warning that tells unassigned from illegal
// input, so a conversion can report a loss.
UErrorCode SubstitutionWarning(UConverterCallbackReason reason) {
    // Illegal and irregular input both count as illegal.
    return reason == UCNV_UNASSIGNED ? kSubstitutedUnassigned : kSubstitutedIllegal;
}

void ToUnicodeSubstitute(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* err) {
    // Reasons past UCNV_IRREGULAR (reset, close, clone) carry no character, so nothing is written.
    if (reason > UCNV_IRREGULAR) return;
    *err = U_ZERO_ERROR;
    const UChar question = 0x3F;
    ucnv_cbToUWriteUChars(args, &question, 1, 0, err);
    if (U_SUCCESS(*err)) *err = SubstitutionWarning(reason);
}

void FromUnicodeSubstitute(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                           int32_t length, UChar32 c, UConverterCallbackReason reason,
                           UErrorCode* err) {
    if (reason > UCNV_IRREGULAR) return;
    // ICU's substitute callback writes the converter's substitution string, which
    // OpenWithSubstitution sets to "?".
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(context, args, units, length, c, reason, err);
    if (U_SUCCESS(*err)) *err = SubstitutionWarning(reason);
}

UConverter* OpenWithSubstitution(const char* name) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &err);
    if (U_FAILURE(err)) return nullptr;
    const UChar question = 0x3F;
    // Errors accumulate in err: once one call fails, the later ICU calls return at once and the
    // converter is closed below.
    ucnv_setSubstString(cnv, &question, 1, &err);
    ucnv_setToUCallBack(cnv, ToUnicodeSubstitute, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv, FromUnicodeSubstitute, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
        ucnv_close(cnv);
        return nullptr;
    }
    return cnv;
}

const char* ConverterName(UConverter* cnv) {
    UErrorCode err = U_ZERO_ERROR;
    const char* name = ucnv_getName(cnv, &err);
    // An empty name on failure, so comparisons such as SetCodePageConverter's still have a string
    // to work with.
    return U_SUCCESS(err) ? name : "";
}

// The display name chosen among the aliases of an encoding without an IANA name.
std::string DisplayNameFromAliases(const char* name) {
    // One candidate per class, picked in the order of the loop below; each class keeps its first
    // alias, except cp, which keeps the shortest: "cp01252" is replaced by a later "cp1252".
    std::string utf, iso, windows, cp, other;
    for (uint16_t i = 0, n = AliasCount(name); i < n; ++i) {
        const char* alias = Alias(name, i);
        if (!alias) continue;
        if (StartsNoCase(alias, "UTF")) {
            if (utf.empty()) utf = alias;
        } else if (StartsNoCase(alias, "ISO")) {
            if (iso.empty()) iso = alias;
        } else if (long number = WindowsFormNumber(alias)) {
            const char* tableName = TableName(number);
            if (windows.empty()) windows = tableName ? tableName : alias;
        } else if (CpFormNumber(alias)) {
            if (cp.empty() || strlen(alias) < cp.size()) cp = alias;
        } else if (other.empty() && !(strlen(alias) > 3 && StartsNoCase(alias, "ibm"))) {
            other = alias;
        }
    }
    for (const std::string* found : {&utf, &iso, &windows, &cp, &other})
        if (!found->empty()) return *found;
    // Without any usable alias, ICU's own name stands.
    return name;
}

}  // namespace

CriticalSection& LocaleLock() { return gLocaleLock; }

std::string ValidLocale(const UCollator* coll) {
    UErrorCode err = U_ZERO_ERROR;
    const char* locale = ucol_getLocaleByType(coll, ULOC_VALID_LOCALE, &err);
    return U_SUCCESS(err) && locale ? locale : "";
}

bool CodePageToEncodingName(long codePage, std::string& name) {
    name.clear();
    const char* candidate = TableName(codePage);
    char formatted[32];
    // Example: 437 is not in the table, so "windows-437" is tried, then "cp437"; %03ld pads 37 to
    // "windows-037".
    if (!candidate || !IcuKnows(candidate)) {
        snprintf(formatted, sizeof formatted, "windows-%03ld", codePage);
        if (!IcuKnows(formatted)) snprintf(formatted, sizeof formatted, "cp%03ld", codePage);
        if (!IcuKnows(formatted)) return false;
        candidate = formatted;
    }
    const char* iana = IanaName(candidate);
    // The string copies the candidate, so the local buffer need not outlive the call.
    name = iana ? iana : candidate;
    return true;
}

long EncodingNameToCodePage(const char* name) {
    if (!name) return 0;
    uint16_t count = AliasCount(name);
    // An unknown name has no aliases; only "windows-28591" is still mapped, matching
    // OpenConverter's fallback to ISO-8859-1.
    if (count == 0) return EqualNoCase(name, "windows-28591") ? 28591 : 0;
    long windows = 0, cp = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const char* alias = Alias(name, i);
        if (!alias) continue;
        if (long number = CpFormNumber(alias)) {
            if (cp == 0) cp = number;
        } else if (long number = WindowsFormNumber(alias)) {
            if (windows == 0) windows = number;
        } else if (strcmp(alias, "ISO-8859-1") == 0) {
            // Sets 28591 even over an earlier windows form, and a later windows form no longer
            // replaces it.
            windows = 28591;
        }
    }
    // A windows form wins over a cp form.
    return windows > 0 ? windows : cp;
}

UConverter* OpenConverter(const char* name) {
    std::string resolved;
    if (!name) {
        // Without a name: the current converter's encoding, or ICU's default before any converter
        // exists.
        name = gConverter ? ConverterName(gConverter) : ucnv_getDefaultName();
    } else if (long codePage = CodePageNumber(name)) {
        if (!CodePageToEncodingName(codePage, resolved)) return nullptr;
        name = resolved.c_str();
    }
    UConverter* cnv = OpenWithSubstitution(name);
    if (!cnv && EqualNoCase(name, "windows-28591")) cnv = OpenWithSubstitution("ISO-8859-1");
    return cnv;
}

UConverter* CurrentConverter() {
    // Fast path without the lock; the second check under the lock keeps two threads from both
    // making one.
    if (UConverter* cnv = gConverter) return cnv;
    CriticalSection::Lock lock(gLocaleLock);
    if (!gConverter) {
        if (UConverter* cnv = OpenConverter(nullptr)) {
            gConverter = Retain(cnv);
            // The first converter counts as a change too, so readers of the count see that one now
            // exists.
            ++gConverterChanges;
        }
    }
    return gConverter;
}

ConverterPtr CloneConverter(UConverter* cnv) {
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr clone(ucnv_clone(cnv ? cnv : CurrentConverter(), &err));
    // A failed clone comes back empty rather than half made.
    if (U_FAILURE(err)) clone.reset();
    return clone;
}

UConverter* ExchangeCurrentConverter(UConverter* cnv) {
    // Nothing is retained here: the caller owns cnv and must put the returned converter back.
    ++gConverterChanges;
    return gConverter.exchange(cnv);
}

unsigned CodePageConverterChanges() { return gConverterChanges; }

std::string EncodingDisplayName(UConverter* cnv) {
    if (!cnv) cnv = CurrentConverter();
    if (!cnv) return "";
    const char* name = ConverterName(cnv);
    if (const char* iana = IanaName(name))
        return EqualNoCase(iana, "Shift_JIS") ? "windows-31j" : iana;
    return DisplayNameFromAliases(name);
}

bool SetCodePageConverter(const char* name) {
    UConverter* cnv = OpenConverter(name);
    if (!cnv) return false;
    CriticalSection::Lock lock(gLocaleLock);
    // Compares ICU names, so another spelling of the current encoding keeps the current converter
    // and closes the new one.
    if (!gConverter || strcmp(ConverterName(cnv), ConverterName(gConverter)) != 0) {
        gConverter = Retain(cnv);
        ++gConverterChanges;
    } else {
        ucnv_close(cnv);
    }
    return true;
}

void FollowRuntimeLocale() {
    // The last locale followed; an unchanged locale leaves the converter alone.
    static std::string followed;  // under gLocaleLock
    const std::string locale = RuntimeCharacterLocale();
    CriticalSection::Lock lock(gLocaleLock);
    if (locale == followed) return;
    followed = locale;
    // The C locale knows ASCII only: its text is taken as UTF-8, of which
    // ASCII is a part, so that no byte beyond it turns into a substitute.
    const std::string codeSet = RuntimeCodeSet();
    SetCodePageConverter(IsSameEncoding(codeSet.c_str(), "US-ASCII") ? "UTF-8" : codeSet.c_str());
}

UCollator* CurrentCollator() {
    if (UCollator* coll = gCollator) return coll;
    CriticalSection::Lock lock(gLocaleLock);
    if (!gCollator) {
        UErrorCode err = U_ZERO_ERROR;
        // ICU's default locale, as the header promises.
        UCollator* coll = ucol_open(uloc_getDefault(), &err);
        if (U_SUCCESS(err)) gCollator = Retain(coll);
    }
    return gCollator;
}

bool SetCollatorLocale(const char* locale) {
    UErrorCode err = U_ZERO_ERROR;
    UCollator* coll = ucol_open(locale, &err);
    if (U_FAILURE(err)) return false;
    CriticalSection::Lock lock(gLocaleLock);
    UCollator* current = CurrentCollator();
    // Two locale names that ICU resolves to the same valid locale keep the current collator.
    if (current && ValidLocale(coll) == ValidLocale(current)) {
        ucol_close(coll);
    } else {
        gCollator = Retain(coll);
    }
    return true;
}

int GetLocaleString(char* buffer, int size) {
    UCollator* coll = CurrentCollator();
    std::string locale = coll ? ValidLocale(coll) : "";
    std::string encoding = EncodingDisplayName(nullptr);
    if (locale.empty() || encoding.empty() || !buffer) return 0;
    std::string text = locale + "." + encoding;
    // Example: "de" and "windows-1252" give "de.windows-1252", 15 bytes, so size must be at least
    // 16.
    if (size < 0 || text.size() + 1 > static_cast<size_t>(size)) return 0;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

bool IsSameEncoding(const char* a, const char* b) {
    if (!a || !b || AliasCount(a) == 0 || AliasCount(b) == 0) return false;
    // Alias 0 is ICU's canonical name for the converter, so two aliases of one converter compare
    // equal.
    const char* canonicalA = Alias(a, 0);
    const char* canonicalB = Alias(b, 0);
    return canonicalA && canonicalB && strcmp(canonicalA, canonicalB) == 0;
}
