/* The package's glue to the library: the dictionary calls one variable at a
 * time, and the case calls one block of cases per call from R, so that no
 * value crosses into R on its own. Text crosses in UTF-8. Errors close
 * nothing themselves: the R side closes its handles on exit. */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>
#include <float.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qoraio32.h"

/* Maps each library error status to its symbolic name and a sentence for messages; check scans it
   linearly, and codes missing from it (19, 24, 26 and others) fall back to the unknown name and
   the general sentence. */
static const struct {
    int code;
    const char *name, *sentence;
} kStatuses[] = {
    {1, "QORA_STATUS_CANNOT_OPEN", "the file cannot be opened"},
    {2, "QORA_STATUS_WRITE_FAILED", "writing the case data failed"},
    {3, "QORA_STATUS_READ_FAILED", "reading the case data failed"},
    {4, "QORA_STATUS_TOO_MANY_FILES", "too many files are open"},
    {5, "QORA_STATUS_BAD_FILE_HANDLE", "the file handle is not valid"},
    {6, "QORA_STATUS_BAD_FILE", "the file is not a readable system file"},
    {7, "QORA_STATUS_NO_MEMORY", "there is not enough memory"},
    {8, "QORA_STATUS_OPENED_FOR_READING", "the file is opened for reading"},
    {9, "QORA_STATUS_NOT_OPENED_FOR_READING", "the file is not opened for reading"},
    {10, "QORA_STATUS_BAD_VAR_NAME", "the variable name is not valid"},
    {11, "QORA_STATUS_NO_VARIABLES", "the dictionary has no variables"},
    {12, "QORA_STATUS_VAR_NOT_FOUND", "there is no such variable"},
    {13, "QORA_STATUS_DUPLICATE_VAR", "the variable name is already defined"},
    {14, "QORA_STATUS_NUMERIC_REQUIRED", "the variable must be numeric"},
    {15, "QORA_STATUS_STRING_REQUIRED", "the variable must be a string"},
    {16, "QORA_STATUS_SHORT_STRING_REQUIRED", "the string variable must be 8 bytes or narrower"},
    {17, "QORA_STATUS_BAD_VAR_TYPE", "the variable type is not valid"},
    {18, "QORA_STATUS_BAD_MISSING_SPEC", "the missing values are not valid"},
    {20, "QORA_STATUS_BAD_PRINT_FORMAT", "the print format is not valid"},
    {21, "QORA_STATUS_BAD_WRITE_FORMAT", "the write format is not valid"},
    {22, "QORA_STATUS_BAD_DATE", "the date is not valid"},
    {23, "QORA_STATUS_BAD_TIME", "the time is not valid"},
    {25, "QORA_STATUS_WIDTH_MISMATCH", "the string variables differ in width"},
    {29, "QORA_STATUS_NO_SYSTEM_FILE", "the handle gives no system file"},
    {30, "QORA_STATUS_DICT_COMMITTED", "the dictionary is already committed"},
    {31, "QORA_STATUS_DICT_NOT_COMMITTED", "the dictionary is not committed yet"},
    {41, "QORA_STATUS_NO_RELEASE_INFO", "the file carries no release information"},
    {45, "QORA_STATUS_BAD_DATE_INFO", "the date variable information is not valid"},
    {47, "QORA_STATUS_STRING_TOO_LONG", "the string is longer than the variable"},
    {48, "QORA_STATUS_CANNOT_FREE", "the memory cannot be freed"},
    {49, "QORA_STATUS_BUFFER_TOO_SHORT", "the buffer is too short"},
    {50, "QORA_STATUS_NO_CURRENT_CASE", "no case is loaded"},
    {52, "QORA_STATUS_CANNOT_APPEND", "cases cannot be added to this file"},
    {57, "QORA_STATUS_BAD_EXTENSION", "that extension record may not be touched"},
    {58, "QORA_STATUS_BAD_VAR_HANDLE", "the variable handle is not valid"},
    {59, "QORA_STATUS_BAD_ENCODING", "the interface encoding is not valid"},
    {60, "QORA_STATUS_FILES_OPEN", "files are open"},
    {70, "QORA_STATUS_BAD_MRSET_DEF", "the multiple response set is not valid"},
    {71, "QORA_STATUS_BAD_MRSET_NAME", "the multiple response set name is not valid"},
    {72, "QORA_STATUS_DUPLICATE_MRSET", "the multiple response set is already defined"},
    {73, "QORA_STATUS_BAD_SUBTYPE", "the extension subtype is not valid"},
    {75, "QORA_STATUS_BAD_ATTR_NAME", "the attribute name is not valid"},
    {76, "QORA_STATUS_BAD_ATTR_DEF", "the attribute is not valid"},
    {77, "QORA_STATUS_BAD_MRSET_INDEX", "there is no multiple response set of that index"},
};

/* Raises an R error for an error status; warnings and success return it. */
static int check(int status, const char* what, const char* name) {
    /* Zero is success and negative statuses are warnings: both come back to the caller, which can
       test for a result below zero, as qr_define does to notice a cut label. */
    if (status <= 0) return status;
    /* Defaults for a status not found in kStatuses. */
    const char *code = "QORA_STATUS_UNKNOWN", *sentence = "the library failed";
    for (size_t i = 0; i < sizeof kStatuses / sizeof *kStatuses; ++i) {
        if (kStatuses[i].code == status) code = kStatuses[i].name, sentence = kStatuses[i].sentence;
    }
    /* Rf_error does not return; it unwinds to R. A message reads, for example, "age: cannot read
       the label: there is no such variable (QORA_STATUS_VAR_NOT_FOUND, 12)". */
    Rf_error("%s: %s %s (%s, %d)", name, what, sentence, code, status);
    /* Not reached; present only so that every path returns a value. */
    return status;
}

/* A null text from the library becomes NA; any other text is marked as UTF-8, the encoding in
   which text crosses. */
static SEXP utf8(const char* text) { return text ? Rf_mkCharCE(text, CE_UTF8) : NA_STRING; }

/* The first n bytes of a string value, trailing blanks dropped. */
static SEXP trimmed(const char* text, size_t n) {
    while (n > 0 && text[n - 1] == ' ') --n;
    /* The length is passed explicitly, so the text need not be terminated: "ab  " with n = 4
       becomes "ab", and a cell of only blanks becomes "". */
    return Rf_mkCharLenCE(text, (int)n, CE_UTF8);
}

/* Text of element i of an R character vector, or null for NA. */
static const char* text_at(SEXP strings, R_xlen_t i) {
    /* NA becomes null, which the library setters receive as "no text"; any other element is
       translated into UTF-8 first. */
    SEXP s = STRING_ELT(strings, i);
    return s == NA_STRING ? NULL : Rf_translateCharUTF8(s);
}

static int handle_of(SEXP h) { return Rf_asInteger(h); }

/* Builds a character vector of texts named by the parallel names; both vectors are protected
   because the second allocation could otherwise reclaim the first. Null entries become NA. */
static SEXP pairs(char** names, char** texts, int count) {
    SEXP out = PROTECT(Rf_allocVector(STRSXP, count));
    SEXP keys = PROTECT(Rf_allocVector(STRSXP, count));
    for (int i = 0; i < count; ++i) {
        SET_STRING_ELT(out, i, utf8(texts[i]));
        SET_STRING_ELT(keys, i, utf8(names[i]));
    }
    Rf_setAttrib(out, R_NamesSymbol, keys);
    UNPROTECT(2);
    return out;
}

/* The path is translated to the native encoding, not UTF-8, because the operating system opens the
   file. The handle stays -1 unless the library sets it, and a failure raises with the path as the
   name. */
static SEXP qr_open(SEXP path, SEXP write) {
    int handle = -1;
    const char* name = Rf_translateChar(STRING_ELT(path, 0));
    check(Rf_asLogical(write) ? qoraOpenWrite(name, &handle) : qoraOpenRead(name, &handle),
          "cannot open the file:", name);
    return Rf_ScalarInteger(handle);
}

static SEXP qr_close(SEXP h, SEXP write) {
    /* The write flag selects the closing call, so it has to say how the handle was opened. */
    int status = Rf_asLogical(write) ? qoraCloseWrite(handle_of(h)) : qoraCloseRead(handle_of(h));
    check(status, "cannot finish the file:", "close");
    return R_NilValue;
}

/* Names and widths (0 numeric) of the variables in file order. */
static SEXP qr_variables(SEXP h) {
    /* The type array doubles as the width: 0 for numeric, otherwise the string width in bytes. */
    int count = 0, *types = NULL;
    char** names = NULL;
    check(qoraGetVarNames(handle_of(h), &count, &names, &types),
          "cannot list the variables:", "dictionary");
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    SEXP n = Rf_allocVector(STRSXP, count), w = Rf_allocVector(INTSXP, count);
    SET_VECTOR_ELT(out, 0, n);
    SET_VECTOR_ELT(out, 1, w);
    for (int i = 0; i < count; ++i) {
        SET_STRING_ELT(n, i, utf8(names[i]));
        INTEGER(w)[i] = types[i];
    }
    /* The library's arrays are released only after their contents have been copied into the R
       vectors. */
    qoraFreeVarNames(names, types, count);
    UNPROTECT(1);
    return out;
}

/* The library reports type, decimals, width, but the vector holds them as type, width, decimals;
   qr_define reads p[0], p[2], p[1] to pass them back in the library's order. */
static SEXP format_of(int status, const char* name, int type, int decimals, int width) {
    check(status, "cannot read the format:", name);
    SEXP out = Rf_allocVector(INTSXP, 3);
    INTEGER(out)[0] = type, INTEGER(out)[1] = width, INTEGER(out)[2] = decimals;
    return out;
}

/* Missing values: numbers or short texts, and the count as the library gives
 * it (negative for a range, the range first). */
static SEXP missing_of(int h, const char* name, int width) {
    /* A negative count means a range: -2 is low and high, and -3 adds one discrete value.
       abs(count) therefore gives the number of values, and the raw count is kept as an attribute
       so that R can tell a range from discrete values. */
    int count = 0;
    SEXP out;
    if (width == 0) {
        double v[3];
        check(qoraGetVarNMissingValues(h, name, &count, v, v + 1, v + 2),
              "cannot read the missing values:", name);
        out = PROTECT(Rf_allocVector(REALSXP, abs(count)));
        for (int i = 0; i < abs(count); ++i) REAL(out)[i] = v[i];
    } else if (width <= 8) {
        char v[3][9];
        check(qoraGetVarCMissingValues(h, name, &count, v[0], v[1], v[2]),
              "cannot read the missing values:", name);
        out = PROTECT(Rf_allocVector(STRSXP, abs(count)));
        for (int i = 0; i < abs(count); ++i) {
            SET_STRING_ELT(out, i, trimmed(v[i], strlen(v[i])));
        }
    } else {
        out = PROTECT(Rf_allocVector(REALSXP, 0));
    }
    Rf_setAttrib(out, Rf_install("count"), Rf_ScalarInteger(count));
    UNPROTECT(1);
    return out;
}

/* Value labels as a list of the values and their labels. */
static SEXP value_labels_of(int h, const char* name, int width) {
    /* Numeric variables give values in numbers and string variables give them in texts; labels are
       filled in either case. */
    char **labels = NULL, **texts = NULL;
    double* numbers = NULL;
    int count = 0;
    check(width == 0 ? qoraGetVarNValueLabels(h, name, &numbers, &labels, &count)
                     : qoraGetVarCValueLabels(h, name, &texts, &labels, &count),
          "cannot read the value labels:", name);
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
    /* The values vector takes the variable's type, and names holds the labels in the same order. */
    SEXP values = Rf_allocVector(width == 0 ? REALSXP : STRSXP, count);
    SET_VECTOR_ELT(out, 0, values);
    SEXP names = Rf_allocVector(STRSXP, count);
    SET_VECTOR_ELT(out, 1, names);
    for (int i = 0; i < count; ++i) {
        SET_STRING_ELT(names, i, utf8(labels[i]));
        if (width == 0) {
            REAL(values)[i] = numbers[i];
        } else {
            SET_STRING_ELT(values, i, trimmed(texts[i], strlen(texts[i])));
        }
    }
    /* With no labels nothing is released. */
    if (count > 0) {
        if (width == 0)
            qoraFreeVarNValueLabels(numbers, labels, count);
        else
            qoraFreeVarCValueLabels(texts, labels, count);
    }
    UNPROTECT(1);
    return out;
}

/* Checks the status before any pointer is used, converts the pairs, then releases the library's
   arrays. */
static SEXP attributes_of(int status, const char* name, char** names, char** texts, int count) {
    check(status, "cannot read the attributes:", name);
    SEXP out = pairs(names, texts, count);
    if (count > 0) qoraFreeAttributes(names, texts, count);
    return out;
}

/* Raises on an error status, so the caller can use the value directly. */
static int one_int(int status, const char* name, int value) {
    check(status, "cannot read a display property:", name);
    return value;
}

/* Everything the dictionary says about one variable. */
static SEXP qr_variable(SEXP hs, SEXP var, SEXP ws) {
    /* The width that R passes in chooses the numeric or string form of the missing-value and
       value-label calls. The nine slots are label, print format, write format, missing values,
       value labels, measure, alignment, column width and attributes. */
    int h = handle_of(hs), width = Rf_asInteger(ws), t = 0, d = 0, w = 0, count = 0;
    const char* name = Rf_translateCharUTF8(STRING_ELT(var, 0));
    /* The library is given this buffer's size, so a label longer than 1023 bytes is limited to the
       buffer. */
    char label[1024];
    char **names = NULL, **texts = NULL;
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 9));
    int status = check(qoraGetVarLabelLong(h, name, label, sizeof label, NULL),
                       "cannot read the label:", name);
    /* The label becomes NA unless the status is exactly zero and the label is non-empty, so a
       warning status also yields NA. */
    SET_VECTOR_ELT(out, 0, Rf_ScalarString(status == 0 && *label ? utf8(label) : NA_STRING));
    /* t, d and w are reused for each query; each call overwrites them before they are read. */
    status = qoraGetVarPrintFormat(h, name, &t, &d, &w);
    SET_VECTOR_ELT(out, 1, format_of(status, name, t, d, w));
    status = qoraGetVarWriteFormat(h, name, &t, &d, &w);
    SET_VECTOR_ELT(out, 2, format_of(status, name, t, d, w));
    /* These helpers protect their own allocations, and each result is protected as soon as it is
       stored in out, which is itself protected. */
    SET_VECTOR_ELT(out, 3, missing_of(h, name, width));
    SET_VECTOR_ELT(out, 4, value_labels_of(h, name, width));
    status = qoraGetVarMeasureLevel(h, name, &t);
    SET_VECTOR_ELT(out, 5, Rf_ScalarInteger(one_int(status, name, t)));
    status = qoraGetVarAlignment(h, name, &t);
    SET_VECTOR_ELT(out, 6, Rf_ScalarInteger(one_int(status, name, t)));
    status = qoraGetVarColumnWidth(h, name, &t);
    SET_VECTOR_ELT(out, 7, Rf_ScalarInteger(one_int(status, name, t)));
    status = qoraGetVarAttributes(h, name, &names, &texts, &count);
    SET_VECTOR_ELT(out, 8, attributes_of(status, name, names, texts, count));
    UNPROTECT(1);
    return out;
}

/* A set definition text the library hands out, or NA. */
static SEXP sets_text(int status, char* text, int (*release)(char*)) {
    check(status, "cannot read the sets:", "dictionary");
    SEXP out = Rf_ScalarString(text ? utf8(text) : NA_STRING);
    if (text) release(text);
    return out;
}

/* The date variable array as the library hands it out, or NULL. */
static SEXP date_variables_of(int h) {
    int count = 0, *elements = NULL;
    /* check raises on errors, so a non-zero result here is a warning status, and it yields NULL
       instead of a vector. */
    if (check(qoraGetDateVariables(h, &count, &elements),
              "cannot read the date variables:", "dictionary") != 0)
        return R_NilValue;
    SEXP out = Rf_allocVector(INTSXP, count);
    /* Copies count ints from the library's array; a count of zero copies nothing. */
    memcpy(INTEGER(out), elements, (size_t)count * sizeof(int));
    qoraFreeDateVariables(elements);
    return out;
}

/* The stored records a caller may touch, each as its bytes with its element
 * size, named by subtype. The set texts (5, 7) travel as texts instead. */
static SEXP extension_records_of(int h) {
    /* Subtypes 0 to 40 are probed. The list is sized for all of them and shortened afterwards to
       the number kept. */
    enum { kLastSubtype = 40 };
    SEXP out = PROTECT(Rf_allocVector(VECSXP, kLastSubtype + 1));
    SEXP names = PROTECT(Rf_allocVector(STRSXP, kLastSubtype + 1));
    int kept = 0;
    for (int subtype = 0; subtype <= kLastSubtype; ++subtype) {
        int size = 0, count = 0, status = 0;
        /* Subtypes 5 and 7 are reported as set texts in qr_file's slots 5 and 6. A record the
           library refuses as QORA_STATUS_BAD_EXTENSION is skipped silently, while any other error
           status raises with the subtype as the name. */
        if (subtype == 5 || subtype == 7 ||
            (status = qoraGetExtensionDataDesc(h, subtype, &size, &count)) ==
                QORA_STATUS_BAD_EXTENSION)
            continue;
        char name[16];
        snprintf(name, sizeof name, "%d", subtype);
        check(status, "cannot read an extension record:", name);
        /* A record with no elements is left out of the list. */
        if (count == 0) continue;
        /* The product is formed in double so the test cannot overflow: size 8 with count
           300,000,000 gives 2.4e9, which is above INT_MAX and raises. */
        if ((double)size * count > INT_MAX) Rf_error("extension record %s: too large", name);
        SEXP bytes = Rf_allocVector(RAWSXP, (R_xlen_t)size * count);
        /* Stored into the protected list at once, so the raw vector stays protected through the
           calls that follow. */
        SET_VECTOR_ELT(out, kept, bytes);
        check(qoraGetExtensionData(h, subtype, size * count, &count, RAW(bytes)),
              "cannot read an extension record:", name);
        Rf_setAttrib(bytes, Rf_install("element_size"), Rf_ScalarInteger(size));
        /* kept is advanced only here, so each name stays at the same index as its record. */
        SET_STRING_ELT(names, kept++, Rf_mkChar(name));
    }
    /* Rf_lengthgets returns a new vector, which is protected as the third object; the shortened
       names become its names attribute. */
    out = PROTECT(Rf_lengthgets(out, kept));
    Rf_setAttrib(out, R_NamesSymbol, Rf_lengthgets(names, kept));
    UNPROTECT(3);
    return out;
}

/* What the dictionary says about the file as a whole: its label, weight,
 * case count, compression, attributes, the two kinds of sets, case size,
 * date variables and the other stored records. */
static SEXP qr_file(SEXP hs) {
    int h = handle_of(hs), count = 0, cases = 0, compressed = 0;
    /* Zero-initialised, so an id or weight the library leaves unwritten reads as empty. */
    char id[256] = "", weight[256] = "", *text = NULL;
    char **names = NULL, **texts = NULL;
    SEXP out = PROTECT(Rf_allocVector(VECSXP, 10));
    check(qoraGetIdString(h, id), "cannot read the file label:", "dictionary");
    size_t n = strlen(id);
    SET_VECTOR_ELT(out, 0, Rf_ScalarString(trimmed(id, n)));
    check(qoraGetCaseWeightVar(h, weight), "cannot read the weight:", "dictionary");
    /* An empty weight name means the file has no weight variable, which becomes NA. */
    SET_VECTOR_ELT(out, 1, Rf_ScalarString(*weight ? utf8(weight) : NA_STRING));
    check(qoraGetNumberofCases(h, &cases), "cannot read the case count:", "dictionary");
    SET_VECTOR_ELT(out, 2, Rf_ScalarInteger(cases));
    check(qoraGetCompression(h, &compressed), "cannot read the compression:", "dictionary");
    SET_VECTOR_ELT(out, 3, Rf_ScalarLogical(compressed != 0));
    int status = qoraGetFileAttributes(h, &names, &texts, &count);
    SET_VECTOR_ELT(out, 4, attributes_of(status, "file", names, texts, count));
    status = qoraGetMultRespDefs(h, &text);
    SET_VECTOR_ELT(out, 5, sets_text(status, text, qoraFreeMultRespDefs));
    /* Reset after the first text is released, so that if the second call leaves text unset,
       sets_text sees null rather than a pointer already freed. */
    text = NULL;
    status = qoraGetVariableSets(h, &text);
    SET_VECTOR_ELT(out, 6, sets_text(status, text, qoraFreeVariableSets));
    /* count is reused to hold the case size, in units. */
    check(qoraGetCaseSize(h, &count), "cannot read the case size:", "dictionary");
    SET_VECTOR_ELT(out, 7, Rf_ScalarInteger(count));
    SET_VECTOR_ELT(out, 8, date_variables_of(h));
    SET_VECTOR_ELT(out, 9, extension_records_of(h));
    UNPROTECT(1);
    return out;
}

/* Whole cases held at a time while reading: a tile that stays in the cache,
 * from which each column takes its values in one run. */
enum { kTileBytes = 256 * 1024 };

/* Values of cases done .. done + got - 1 of the tile (`size` units each)
 * into the chosen variables' vectors. */
static void scatter(const double* tile, R_xlen_t got, int size, SEXP out, int k, const int* at,
                    const int* width, SEXP names, R_xlen_t done, double first0) {
    /* Each column starts at its unit offset within the first case and steps size units per case,
       so every column is written in one pass over the tile. */
    for (int j = 0; j < k; ++j) {
        SEXP column = VECTOR_ELT(out, j);
        const double* from = tile + at[j];
        if (!width[j]) {
            double* to = REAL(column) + done;
            for (R_xlen_t i = 0; i < got; ++i, from += size) {
                /* -DBL_MAX is the system-missing value the write side stores, and it becomes
                   NA_real_ here. */
                to[i] = *from == -DBL_MAX ? NA_REAL : *from;
            }
            continue;
        }
        for (R_xlen_t i = 0; i < got; ++i, from += size) {
            const char* cell = (const char*)from;
            /* An R string cannot contain NUL, so a cell with one raises. The case is numbered from
               1: with first0 = 100, done = 256 and i = 3, it reports case 360. */
            if (memchr(cell, 0, width[j])) {
                Rf_error("%s: case %.0f holds a NUL byte, which an R string cannot hold",
                         Rf_translateCharUTF8(STRING_ELT(names, j)),
                         first0 + (double)(done + i) + 1);
            }
            SET_STRING_ELT(column, done + i, trimmed(cell, width[j]));
        }
    }
}

/* Reads up to `rows` cases from case `first` (0-based) into one R vector per
 * chosen variable (named for errors), each at its unit offset in the case,
 * of its width. */
static SEXP qr_read_cases(SEXP hs, SEXP first, SEXP rows, SEXP units, SEXP offsets, SEXP widths,
                          SEXP names) {
    /* first is read as a double for the seek test and error numbering, while the seek itself uses
       its integer value. */
    double first0 = Rf_asReal(first);
    int h = handle_of(hs), k = Rf_length(offsets), size = Rf_asInteger(units);
    R_xlen_t n = (R_xlen_t)Rf_asReal(rows), done = 0;
    const int *at = INTEGER(offsets), *width = INTEGER(widths);
    /* Cases per tile are kTileBytes divided by 8-byte units times size. For example, 100 units is
       800 bytes, so 262144 / 800 = 327 cases. The count is clamped to at least 1 and at most n,
       and to 1 when n is 0. */
    R_xlen_t tileCases = size > 0 ? kTileBytes / ((R_xlen_t)size * 8) : 1;
    if (tileCases < 1) tileCases = 1;
    if (tileCases > n) tileCases = n > 0 ? n : 1;
    /* R_alloc memory is reclaimed by R when the call ends, including when it ends with an error. */
    double* tile = (double*)R_alloc((size_t)tileCases * (size > 0 ? size : 1), sizeof(double));
    SEXP out = PROTECT(Rf_allocVector(VECSXP, k));
    for (int j = 0; j < k; ++j)
        SET_VECTOR_ELT(out, j, Rf_allocVector(width[j] ? STRSXP : REALSXP, n));
    /* No seek is made when reading starts at case 0 or nothing is wanted. */
    if (n > 0 && first0 > 0) {
        check(qoraSeekNextCase(h, Rf_asInteger(first)), "cannot seek to the first case:", "cases");
    }
    int status = 0;
    while (done < n && status == 0) {
        R_xlen_t want = n - done < tileCases ? n - done : tileCases, got = 0;
        while (got < want && (status = qoraWholeCaseIn(h, tile + got * size)) == 0) ++got;
        scatter(tile, got, size, out, k, at, width, names, done, first0);
        done += got;
    }
    /* A positive status raises; a negative one passes and simply leaves fewer cases than were
       asked for. */
    check(status, "cannot read a case:", "cases");
    /* Runs only when reading stopped early, shortening every column to the number of cases
       actually read. */
    for (int j = 0; done < n && j < k; ++j) {
        SET_VECTOR_ELT(out, j, Rf_xlengthgets(VECTOR_ELT(out, j), done));
    }
    UNPROTECT(1);
    return out;
}

/* Writes every row of the columns (doubles, or texts that fit their widths)
 * as whole cases; NA becomes system-missing or blanks. */
static SEXP qr_write_cases(SEXP hs, SEXP columns, SEXP units, SEXP offsets, SEXP widths) {
    int h = handle_of(hs), k = Rf_length(columns), size = Rf_asInteger(units);
    const int *at = INTEGER(offsets), *width = INTEGER(widths);
    /* The row count comes from the first column, and every other column is indexed with the same
       rows. */
    R_xlen_t n = k ? Rf_xlength(VECTOR_ELT(columns, 0)) : 0;
    double* record = (double*)R_alloc(size > 0 ? size : 1, sizeof(double));
    const double** numbers = (const double**)R_alloc(k > 0 ? k : 1, sizeof(double*));
    /* Data pointers for numeric columns are looked up once; string columns are read element by
       element. */
    for (int j = 0; j < k; ++j) numbers[j] = width[j] ? NULL : REAL(VECTOR_ELT(columns, j));
    /* The header is committed here, before the first case, so every qr_define and qr_define_file
       call for the handle has to come before this one. */
    check(qoraCommitHeader(h), "cannot write the dictionary:", "dictionary");
    for (R_xlen_t i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j) {
            if (width[j]) {
                char* cell = (char*)(record + at[j]);
                const char* text = text_at(VECTOR_ELT(columns, j), i);
                size_t len = text ? strlen(text) : 0;
                /* Blanks the cell in whole 8-byte units, so a width of 10 clears 16 bytes and no
                   text from the previous row survives. */
                memset(cell, ' ', ((width[j] + 7) / 8) * 8);
                /* A text longer than its variable raises QORA_STATUS_STRING_TOO_LONG with the name
                   "cases" before any byte is copied. */
                if (len > (size_t)width[j]) check(QORA_STATUS_STRING_TOO_LONG, "", "cases");
                if (len) memcpy(cell, text, len);
            } else {
                double value = numbers[j][i];
                /* NA and NaN alike are stored as -DBL_MAX, the value that reading turns back into
                   NA. */
                record[at[j]] = ISNAN(value) ? -DBL_MAX : value;
            }
        }
        check(qoraWholeCaseOut(h, record), "cannot write a case:", "cases");
    }
    return R_NilValue;
}

/* A zero-length slot and an NA element both give null, which callers treat as "not given". */
static const char* optional_text(SEXP list, int i) {
    SEXP item = VECTOR_ELT(list, i);
    return Rf_length(item) ? text_at(item, 0) : NULL;
}

/* Custom attributes as parallel arrays; names come from the vector's names. */
static void set_attributes(int h, const char* var, SEXP attributes) {
    int count = Rf_length(attributes);
    /* An empty vector makes no library call. */
    if (count == 0) return;
    SEXP keys = Rf_getAttrib(attributes, R_NamesSymbol);
    const char** names = (const char**)R_alloc(count, sizeof(char*));
    const char** texts = (const char**)R_alloc(count, sizeof(char*));
    /* Names come from the names attribute and texts from the elements, in parallel; NA in either
       becomes null. */
    for (int i = 0; i < count; ++i) names[i] = text_at(keys, i), texts[i] = text_at(attributes, i);
    /* A null var sets the file's attributes instead of a variable's. */
    check(var ? qoraSetVarAttributes(h, var, names, texts, count)
              : qoraSetFileAttributes(h, names, texts, count),
          "cannot set the attributes:", var ? var : "file");
}

/* Defines one variable from a list: name, width, label, print and write
 * formats, missing values and their count, value label values and labels,
 * measure, alignment, column width, attributes. */
static SEXP qr_define(SEXP hs, SEXP spec) {
    int h = handle_of(hs), width = Rf_asInteger(VECTOR_ELT(spec, 1));
    const char *name = optional_text(spec, 0), *label = optional_text(spec, 2);
    /* The variable is created first because every later call in this function refers to it by
       name. */
    check(qoraSetVarName(h, name, width), "cannot define the variable:", name);
    const int *p = INTEGER(VECTOR_ELT(spec, 3)), *w = INTEGER(VECTOR_ELT(spec, 4));
    /* p and w hold type, width, decimals, as format_of returns them; the library takes type,
       decimals, width. */
    check(qoraSetVarPrintFormat(h, name, p[0], p[2], p[1]), "cannot set the format:", name);
    check(qoraSetVarWriteFormat(h, name, w[0], w[2], w[1]), "cannot set the write format:", name);
    /* A negative status from the label call is a warning, reported here as the label being cut to
       256 bytes. */
    if (label && check(qoraSetVarLabel(h, name, label), "cannot set the label:", name) < 0) {
        Rf_warning("%s: the label was cut to 256 bytes", name);
    }
    SEXP missing = VECTOR_ELT(spec, 5);
    int count = Rf_asInteger(VECTOR_ELT(spec, 6));
    /* A numeric variable takes a non-zero count, where a negative count means a range, while a
       string variable takes values only when the count is positive. Unused value slots stay 0, or
       null for strings. */
    if (count != 0 && width == 0) {
        double v[3] = {0, 0, 0};
        for (int i = 0; i < Rf_length(missing) && i < 3; ++i) v[i] = REAL(missing)[i];
        check(qoraSetVarNMissingValues(h, name, count, v[0], v[1], v[2]),
              "cannot set the missing values:", name);
    } else if (count > 0) {
        const char* v[3] = {NULL, NULL, NULL};
        for (int i = 0; i < Rf_length(missing) && i < 3; ++i) v[i] = text_at(missing, i);
        check(qoraSetVarCMissingValues(h, name, count, v[0], v[1], v[2]),
              "cannot set the missing values:", name);
    }
    SEXP values = VECTOR_ELT(spec, 7), labels = VECTOR_ELT(spec, 8);
    int cut = 0;
    for (int i = 0; i < Rf_length(values); ++i) {
        int status = width ? qoraSetVarCValueLabel(h, name, text_at(values, i), text_at(labels, i))
                           : qoraSetVarNValueLabel(h, name, REAL(values)[i], text_at(labels, i));
        /* Any warning status sets cut, so a single warning is given after all the labels are set. */
        cut |= check(status, "cannot set a value label:", name) < 0;
    }
    if (cut) Rf_warning("%s: value labels were cut to 120 bytes", name);
    for (int i = 0; i < 3; ++i) {
        /* Slots 9, 10 and 11 are measure, alignment and column width; an NA slot leaves that
           property untouched. */
        int value = Rf_asInteger(VECTOR_ELT(spec, 9 + i));
        if (value == NA_INTEGER) continue;
        int status = i == 0   ? qoraSetVarMeasureLevel(h, name, value)
                     : i == 1 ? qoraSetVarAlignment(h, name, value)
                              : qoraSetVarColumnWidth(h, name, value);
        check(status, "cannot set a display property:", name);
    }
    set_attributes(h, name, VECTOR_ELT(spec, 12));
    return R_NilValue;
}

/* Date variable information the library refuses for these variables is
 * left out with a warning, so that the rest of the file is still written. */
static void set_date_variables(int h, SEXP elements) {
    /* NULL means no date variable information, and nothing is written. */
    if (Rf_isNull(elements)) return;
    int status = qoraSetDateVariables(h, Rf_length(elements), INTEGER(elements));
    if (status == QORA_STATUS_BAD_DATE_INFO) {
        Rf_warning(
            "date_variables not written: the library refuses them for these variables "
            "(QORA_STATUS_BAD_DATE_INFO, 45)");
    } else {
        check(status, "cannot set the date variables:", "file");
    }
}

/* Stored records by subtype, each of whole elements of its size. */
static void set_extension_records(int h, SEXP records, SEXP subtypes, SEXP sizes) {
    for (int i = 0; i < Rf_length(records); ++i) {
        SEXP bytes = VECTOR_ELT(records, i);
        int subtype = INTEGER(subtypes)[i], size = INTEGER(sizes)[i];
        char name[32];
        snprintf(name, sizeof name, "extension record %d", subtype);
        /* The element count is the byte length divided by the element size; for example, 24 bytes
           of size 8 gives 3 elements. */
        check(qoraSetExtensionData(h, subtype, size, (int)(Rf_xlength(bytes) / size), RAW(bytes)),
              "cannot set the record:", name);
    }
}

/* The file's items: compression, label, weight, attributes, sets, date
 * variables, stored records (their subtypes and element sizes beside). */
static SEXP qr_define_file(SEXP hs, SEXP spec) {
    /* The slots are compression, label, weight, attributes, multiple response sets, variable sets,
       date variables, and then records with their subtypes and sizes. Compression is always set;
       the other items only when given. */
    int h = handle_of(hs);
    const char *label = optional_text(spec, 1), *weight = optional_text(spec, 2);
    const char *mrsets = optional_text(spec, 4), *varsets = optional_text(spec, 5);
    check(qoraSetCompression(h, Rf_asLogical(VECTOR_ELT(spec, 0))),
          "cannot set compression:", "file");
    if (label) check(qoraSetIdString(h, label), "cannot set the file label:", "file");
    /* A weight error is reported under the weight variable's name. */
    if (weight) check(qoraSetCaseWeightVar(h, weight), "cannot set the weight:", weight);
    set_attributes(h, NULL, VECTOR_ELT(spec, 3));
    if (mrsets) check(qoraSetMultRespDefs(h, mrsets), "cannot set the sets:", "file");
    if (varsets) check(qoraSetVariableSets(h, varsets), "cannot set the sets:", "file");
    set_date_variables(h, VECTOR_ELT(spec, 6));
    set_extension_records(h, VECTOR_ELT(spec, 7), VECTOR_ELT(spec, 8), VECTOR_ELT(spec, 9));
    return R_NilValue;
}

static SEXP qr_valid_name(SEXP name) {
    /* The library's validation code goes back to R as it is, without check, so R interprets it. */
    return Rf_ScalarInteger(qoraValidateVarname(Rf_translateCharUTF8(STRING_ELT(name, 0))));
}

/* The argument counts have to match the R side's .Call arguments; the null entry ends the table. */
static const R_CallMethodDef kCalls[] = {
    {"qr_open", (DL_FUNC)&qr_open, 2},
    {"qr_close", (DL_FUNC)&qr_close, 2},
    {"qr_variables", (DL_FUNC)&qr_variables, 1},
    {"qr_variable", (DL_FUNC)&qr_variable, 3},
    {"qr_file", (DL_FUNC)&qr_file, 1},
    {"qr_read_cases", (DL_FUNC)&qr_read_cases, 7},
    {"qr_write_cases", (DL_FUNC)&qr_write_cases, 5},
    {"qr_define", (DL_FUNC)&qr_define, 2},
    {"qr_define_file", (DL_FUNC)&qr_define_file, 2},
    {"qr_valid_name", (DL_FUNC)&qr_valid_name, 1},
    {NULL, NULL, 0},
};

/* Runs when R loads the library. Only the registered routines can be called, and only by their
   symbols. The interface encoding is set at load, before any handle exists, so that text crosses
   in UTF-8 as utf8, trimmed and text_at assume. */
void R_init_qoraio(DllInfo* info) {
    R_registerRoutines(info, NULL, kCalls, NULL, NULL);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
    qoraSetInterfaceEncoding(1);
}
