/* A client as programs of either platform are written: it loads the library
 * at run time, finds its calls by name (on Windows by the decorated and by
 * the plain name, which must be one call), writes a file and reads it back.
 * Given the same file written by the library of the other platform, it
 * reads that one too and compares the two byte by byte, but for the
 * creation stamp.
 *
 *   client LIBRARY OUT.qsf [OTHER.qsf]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "qoraio32.h"

/* Entry points looked up by Load, each with the QORA_API calling convention and the argument list
   of the call it holds. Write and Read call through them with no null checks, so Load must have
   returned nonzero first. */
static struct {
    int(QORA_API* SetInterfaceEncoding)(int);
    int(QORA_API* OpenWrite)(const char*, int*);
    int(QORA_API* SetVarName)(int, const char*, int);
    int(QORA_API* CommitHeader)(int);
    int(QORA_API* SetValueNumeric)(int, double, double);
    int(QORA_API* SetValueChar)(int, double, const char*);
    int(QORA_API* CommitCaseRecord)(int);
    int(QORA_API* CloseWrite)(int);
    int(QORA_API* OpenRead)(const char*, int*);
    int(QORA_API* GetNumberofCases)(int, int*);
    int(QORA_API* ReadCaseRecord)(int);
    int(QORA_API* GetValueNumeric)(int, double, double*);
    int(QORA_API* GetValueChar)(int, double, char*, int);
    int(QORA_API* CloseRead)(int);
} q;

/* Module handle from LoadLibraryA or dlopen, set once by Load and read by Find for every lookup. */
static void* library;

/* Returns the address exported under name, or null after printing a message. On Windows bytes is
   the byte count of the call's arguments: Find("qoraOpenWrite", 8) also looks up
   "qoraOpenWrite@8", and the address is returned only when both names give the same one. Elsewhere
   bytes appears only in the message. */
static void* Find(const char* name, int bytes) {
#if defined(_WIN32)
    char decorated[64];
    snprintf(decorated, sizeof decorated, "%s@%d", name, bytes);
    void* plain = (void*)GetProcAddress((HMODULE)library, name);
    /* Two different addresses, or one found and one missing, count as not found; two missing ones
       leave plain null anyway. */
    if (plain != (void*)GetProcAddress((HMODULE)library, decorated)) plain = NULL;
#else
    void* plain = dlsym(library, name);
    (void)bytes;
#endif
    if (!plain) fprintf(stderr, "client: no call %s (%d bytes)\n", name, bytes);
    return plain;
}

/* Stringizing puts the field name after "qora", so LOAD(OpenWrite, 8) stores Find("qoraOpenWrite",
   8) in q.OpenWrite and is true when the call was found. */
#define LOAD(call, bytes) (q.call = Find("qora" #call, bytes)) != NULL

static int Load(const char* path) {
#if defined(_WIN32)
    library = (void*)LoadLibraryA(path);
#else
    library = dlopen(path, RTLD_NOW);
#endif
    /* The counts take 4 bytes for each int or pointer and 8 for each double, so
       SetValueNumeric(int, double, double) gives 4 + 8 + 8 = 20. The && chain stops at the first
       missing call and leaves the later fields null; a library that did not load yields 0 before
       any lookup. */
    return library && LOAD(SetInterfaceEncoding, 4) && LOAD(OpenWrite, 8) && LOAD(SetVarName, 12) &&
           LOAD(CommitHeader, 4) && LOAD(SetValueNumeric, 20) && LOAD(SetValueChar, 16) &&
           LOAD(CommitCaseRecord, 4) && LOAD(CloseWrite, 4) && LOAD(OpenRead, 8) &&
           LOAD(GetNumberofCases, 8) && LOAD(ReadCaseRecord, 4) && LOAD(GetValueNumeric, 16) &&
           LOAD(GetValueChar, 20) && LOAD(CloseRead, 4);
}

/* Variables 1 to 3: a number, a string of 12 bytes and a very long one. */
static const int kWidths[] = {0, 12, 300};
/* Matched to kWidths by index; Write defines them in this order, so the value calls address them
   as variables 1, 2 and 3. */
static const char* kNames[] = {"id", "name", "note"};
/* One record per case; a null note stands for longNote, and the empty name checks that an empty
   string reads back as blanks. */
static const struct {
    double id;
    const char* name;
    const char* note;
} kCases[] = {{1, "Gr\xC3\xBC\xC3\x9F" "e", "plain"}, {2.5, "\xE5\x8C\x97\xE4\xBA\xAC", NULL}, {-1e100, "", ""}};
/* main fills in 280 letters, and static storage already holds the terminating zero; the value is
   shorter than the 300-byte width, so it reads back followed by 20 blanks. */
static char longNote[281];

/* Prints what failed only when ok is zero, and hands ok back so calls can be chained in one
   expression. */
static int Check(int ok, const char* path, const char* what) {
    if (!ok) fprintf(stderr, "client: %s: %s\n", path, what);
    return ok;
}

static int Write(const char* path) {
    int h = -1, i, v, ok;
    ok = Check(q.OpenWrite(path, &h) == QORA_STATUS_OK, path, "cannot be opened for writing");
    for (v = 0; ok && v < 3; ++v) ok = q.SetVarName(h, kNames[v], kWidths[v]) == QORA_STATUS_OK;
    ok = ok && q.CommitHeader(h) == QORA_STATUS_OK;
    for (i = 0; ok && i < 3; ++i) {
        const char* note = kCases[i].note ? kCases[i].note : longNote;
        ok = q.SetValueNumeric(h, 1, kCases[i].id) == QORA_STATUS_OK &&
             q.SetValueChar(h, 2, kCases[i].name) == QORA_STATUS_OK &&
             q.SetValueChar(h, 3, note) == QORA_STATUS_OK && q.CommitCaseRecord(h) == QORA_STATUS_OK;
    }
    /* CloseWrite is evaluated before ok, so the handle is closed even after an earlier failure;
       after a failed open it is given -1. */
    return Check(q.CloseWrite(h) == QORA_STATUS_OK && ok, path, "writing failed");
}

static int Read(const char* path) {
    int h = -1, i, count = 0, ok;
    char value[512], expected[512];
    double number = 0;
    ok = Check(q.OpenRead(path, &h) == QORA_STATUS_OK, path, "cannot be opened for reading");
    /* Exactly three cases must be stored; a missing or extra case fails before any record is read. */
    ok = ok && q.GetNumberofCases(h, &count) == QORA_STATUS_OK && count == 3;
    for (i = 0; ok && i < 3; ++i) {
        const char* note = kCases[i].note ? kCases[i].note : longNote;
        ok = q.ReadCaseRecord(h) == QORA_STATUS_OK &&
             q.GetValueNumeric(h, 1, &number) == QORA_STATUS_OK && number == kCases[i].id;
        /* String values come back blank-padded to the variable width, so the expected text is
           padded the same way; the empty third name becomes 12 blanks. */
        snprintf(expected, sizeof expected, "%-12s", kCases[i].name);
        ok = ok && q.GetValueChar(h, 2, value, sizeof value) == QORA_STATUS_OK &&
             strcmp(value, expected) == 0;
        /* The 280 letters are expected with 20 blanks after them; the 512-byte buffers have room
           for the 300 bytes and the terminator. */
        snprintf(expected, sizeof expected, "%-300s", note);
        ok = ok && q.GetValueChar(h, 3, value, sizeof value) == QORA_STATUS_OK &&
             strcmp(value, expected) == 0;
    }
    /* A fourth read must report end of file, so nothing was written past the three committed
       cases. */
    ok = ok && q.ReadCaseRecord(h) == QORA_WARN_END_OF_FILE;
    q.CloseRead(h);
    return Check(ok, path, "does not read back as written");
}

/* Reads at most size bytes and returns the count read, or -1 when the file cannot be opened. */
static long Contents(const char* path, char* bytes, long size) {
    FILE* file = fopen(path, "rb");
    long got = file ? (long)fread(bytes, 1, size, file) : -1;
    if (file) fclose(file);
    return got;
}

/* The header's creation date and time: bytes 92 to 108. */
static int SameButStamp(const char* path, const char* other) {
    /* The static buffers keep both copies off the stack. The size must be below the buffer size,
       since a read that fills the buffer may have cut the file, and above 109 so the skipped bytes
       92 to 108 exist; requiring an equal size for the other file also rejects a -1 from it. */
    static char a[65536], b[65536];
    long size = Contents(path, a, sizeof a);
    int same = size > 109 && size < (long)sizeof a && size == Contents(other, b, sizeof b) &&
               memcmp(a, b, 92) == 0 && memcmp(a + 109, b + 109, size - 109) == 0;
    return Check(same, other, "differs from the file written here");
}

/* Exits with 2 on wrong usage, 1 on any failure and 0 when every step passes. */
int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: client LIBRARY OUT.qsf [OTHER.qsf]\n");
        return 2;
    }
    memset(longNote, 'n', sizeof longNote - 1);
    if (!Check(Load(argv[1]), argv[1], "cannot be loaded")) return 1;
    /* Called before any file is opened; its status is not checked. */
    q.SetInterfaceEncoding(1);
    if (!Write(argv[2]) || !Read(argv[2])) return 1;
    /* With a fourth argument the other file must read back as written and also match OUT apart
       from the stamp; the byte comparison is skipped when that read fails. */
    return argc == 4 && !(Read(argv[3]) && SameButStamp(argv[2], argv[3])) ? 1 : 0;
}
