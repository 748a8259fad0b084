/* Case loops of the Python package, so that moving a file's cases costs one
 * call from Python instead of one per case or per value. The library's own
 * entry points come in as pointers, taken from the instance the package
 * loaded, so the handles always belong to that one library.
 *
 * Cases pass through a tile: as many whole cases as stay in the cache, which
 * the library fills or empties one case per call and the caller's columns
 * empty or fill a tile at a time. A frame of numbers alone is read without
 * a tile, straight into the block it takes over.
 *
 * A column is given by its address, the stride in bytes between its cases,
 * its size in bytes and the unit of the case it starts at; a size of 0
 * marks a column of doubles, where NaN stands for system-missing, any other
 * size string bytes (or whole cases) copied as they are. */
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

typedef int (*WholeCaseIn)(int handle, void* caseRecord);
typedef int (*WholeCaseOut)(int handle, const void* caseRecord);

enum { kEndOfFile = -5 };
/* System-missing is the lowest double; no other bits compare equal to it. */
static const double kSysmis = -DBL_MAX;

typedef struct {
    const intptr_t* addresses;
    const int64_t* strides;
    const int* sizes;
    const int* places;
    int count;
} Columns;

static unsigned char* column_at(const Columns* columns, int c, int64_t i) {
    return (unsigned char*)columns->addresses[c] + i * columns->strides[c];
}

/* Numeric columns are moved a few runs at a time, case by case, so that
 * each case's units are read or written as whole cache lines and each column
 * is walked straight through. A run is numeric columns that lie side by side
 * both in the caller's memory and in the case, as in a frame that keeps its
 * numbers in one block laid out as the cases are: one loop over each case's
 * run of units. */
enum { kGroup = 8 };

typedef struct {
    unsigned char* at; /* the run's first value at the group's first case */
    int64_t stride;
    int place;
    int length;
} Run;

typedef struct {
    Run runs[kGroup];
    int count;
} Group;

/* The numeric columns from c on, in at most kGroup runs, at case `first`;
 * the column after them. */
static int group_from(const Columns* columns, int c, int64_t first, Group* group) {
    for (group->count = 0; c < columns->count && columns->sizes[c] == 0; ++c) {
        Run* last = group->runs + group->count - 1;
        unsigned char* at = column_at(columns, c, first);
        if (group->count > 0 && at == last->at + 8 * last->length &&
            columns->strides[c] == last->stride &&
            columns->places[c] == last->place + last->length) {
            ++last->length;
            continue;
        }
        if (group->count == kGroup) break;
        Run next = {at, columns->strides[c], columns->places[c], 1};
        group->runs[group->count++] = next;
    }
    return c;
}

/* Cases first .. first + cases - 1 of the tile (units each) into the columns. */
static void scatter(const double* tile, int64_t cases, int units, const Columns* columns,
                    int64_t first) {
    for (int c = 0; c < columns->count;) {
        Group g;
        int next = group_from(columns, c, first, &g);
        for (int64_t i = 0; i < cases; ++i) {
            for (const Run* run = g.runs; run < g.runs + g.count; ++run) {
                const double* from = tile + i * units + run->place;
                unsigned char* to = run->at + i * run->stride;
                if (run->length == 1) {
                    double value = *from == kSysmis ? NAN : *from;
                    memcpy(to, &value, sizeof value);
                    continue;
                }
                for (int u = 0; u < run->length; ++u) {
                    double value = from[u] == kSysmis ? NAN : from[u];
                    memcpy(to + 8 * u, &value, sizeof value);
                }
            }
        }
        if (next > c) {
            c = next;
            continue;
        }
        for (int64_t i = 0; i < cases; ++i) {
            memcpy(column_at(columns, c, first + i), tile + i * units + columns->places[c],
                   (size_t)columns->sizes[c]);
        }
        ++c;
    }
}

/* The columns' cases first .. first + cases - 1 into the tile. */
static void gather(double* tile, int64_t cases, int units, const Columns* columns, int64_t first) {
    for (int c = 0; c < columns->count;) {
        Group g;
        int next = group_from(columns, c, first, &g);
        for (int64_t i = 0; i < cases; ++i) {
            for (const Run* run = g.runs; run < g.runs + g.count; ++run) {
                const unsigned char* from = run->at + i * run->stride;
                double* to = tile + i * units + run->place;
                if (run->length == 1) {
                    double value;
                    memcpy(&value, from, sizeof value);
                    *to = value != value ? kSysmis : value;
                    continue;
                }
                for (int u = 0; u < run->length; ++u) {
                    double value;
                    memcpy(&value, from + 8 * u, sizeof value);
                    to[u] = value != value ? kSysmis : value;
                }
            }
        }
        if (next > c) {
            c = next;
            continue;
        }
        for (int64_t i = 0; i < cases; ++i) {
            memcpy(tile + i * units + columns->places[c], column_at(columns, c, first + i),
                   (size_t)columns->sizes[c]);
        }
        ++c;
    }
}

/* Reads up to `cases` cases of `units` value units each, through `tile`
 * (room for tileCases cases), into the `count` columns (see above), which
 * need name only the units wanted. Stores the number of cases read in *done;
 * returns the first failing status, else 0. */
int qoraio_read_columns(WholeCaseIn in, int handle, double* tile, int64_t tileCases, int units,
                        int64_t cases, int count, const intptr_t* addresses, const int64_t* strides,
                        const int* sizes, const int* places, int64_t* done) {
    const Columns columns = {addresses, strides, sizes, places, count};
    *done = 0;
    while (*done < cases) {
        int64_t want = cases - *done < tileCases ? cases - *done : tileCases, got = 0;
        int status = 0;
        while (got < want && (status = in(handle, tile + got * units)) == 0) ++got;
        scatter(tile, got, units, &columns, *done);
        *done += got;
        if (status == kEndOfFile) return 0;
        if (status != 0) return status;
    }
    return 0;
}

/* Reads up to `cases` cases of `units` numeric units each straight into
 * `block`, system-missing turned into NaN while the case is in the cache:
 * the one copy a frame of numbers alone needs. Stores the number of cases
 * read in *done; returns the first failing status, else 0. */
int qoraio_read_numbers(WholeCaseIn in, int handle, double* block, int64_t cases, int units,
                        int64_t* done) {
    for (*done = 0; *done < cases; ++*done) {
        double* unit = block + *done * units;
        int status = in(handle, unit);
        if (status != 0) return status == kEndOfFile ? 0 : status;
        for (int u = 0; u < units; ++u) unit[u] = unit[u] == kSysmis ? NAN : unit[u];
    }
    return 0;
}

/* Writes `cases` cases of `units` value units each from the `count` columns
 * (see above), which must cover every unit of a case, through `tile` (room
 * for tileCases cases). Stores the number of cases written in *done;
 * returns the first failing status, else 0. */
int qoraio_write_columns(WholeCaseOut out, int handle, double* tile, int64_t tileCases, int units,
                         int64_t cases, int count, const intptr_t* addresses,
                         const int64_t* strides, const int* sizes, const int* places,
                         int64_t* done) {
    const Columns columns = {addresses, strides, sizes, places, count};
    for (*done = 0; *done < cases;) {
        int64_t want = cases - *done < tileCases ? cases - *done : tileCases;
        gather(tile, want, units, &columns, *done);
        for (int64_t i = 0; i < want; ++i, ++*done) {
            int status = out(handle, tile + i * units);
            if (status != 0) return status;
        }
    }
    return 0;
}

/* The magnitude of the double at `at` as the integer of its bits, which
 * orders as the numbers do; 0 for infinities and NaN. */
static inline uint64_t finite_magnitude(const unsigned char* at) {
    uint64_t bits;
    memcpy(&bits, at, sizeof bits);
    bits &= 0x7fffffffffffffffu;
    return bits < 0x7ff0000000000000u ? bits : 0;
}

static inline uint64_t larger(uint64_t a, uint64_t b) { return a > b ? a : b; }

/* The largest finite magnitude in each of `count` columns of doubles
 * (addresses and strides as above) into top[c], a tile of cases at a time;
 * four cases at a time keep the comparisons independent. */
void qoraio_column_tops(int64_t cases, int64_t tileCases, int count, const intptr_t* addresses,
                        const int64_t* strides, double* top) {
    for (int c = 0; c < count; ++c) top[c] = 0.0;
    for (int64_t first = 0; first < cases; first += tileCases) {
        int64_t n = cases - first < tileCases ? cases - first : tileCases, i = 0;
        for (int c = 0; c < count; ++c) {
            const int64_t s = strides[c];
            const unsigned char* from = (const unsigned char*)addresses[c] + first * s;
            uint64_t a = 0, b = 0, d = 0, e = 0;
            memcpy(&a, &top[c], sizeof a);
            for (i = 0; i + 4 <= n; i += 4, from += 4 * s) {
                a = larger(a, finite_magnitude(from));
                b = larger(b, finite_magnitude(from + s));
                d = larger(d, finite_magnitude(from + 2 * s));
                e = larger(e, finite_magnitude(from + 3 * s));
            }
            for (; i < n; ++i, from += s) a = larger(a, finite_magnitude(from));
            a = larger(larger(a, b), larger(d, e));
            memcpy(&top[c], &a, sizeof a);
        }
    }
}
