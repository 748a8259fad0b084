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
 * marks a column of doubles, where NaN stands for system-missing, a size
 * below 0 one of the other kinds of number below (minus its kind), written
 * as doubles, and any other size string bytes (or whole cases) copied as
 * they are. */
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

typedef int (*WholeCaseIn)(int handle, void* caseRecord);
typedef int (*WholeCaseOut)(int handle, const void* caseRecord);

enum { kEndOfFile = -5 };
/* System-missing is the lowest double; no other bits compare equal to it. */
static const double kSysmis = -DBL_MAX;

/* A pass over every value of a frame goes as fast as memory gives them
 * when it takes four doubles at a time, where the processor can. */
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTORS
#endif

/* The other kinds of number, in the order of the package's NUMBER_KINDS. */
enum { kInt8 = 1, kInt16, kInt32, kInt64, kUInt8, kUInt16, kUInt32, kUInt64, kFloat32 };

/* The number of that kind at `at` as a double (NaN stays NaN). */
static inline double number_at(const unsigned char* at, int kind) {
#define NUMBER_AS(type)                   \
    {                                     \
        type value;                       \
        memcpy(&value, at, sizeof value); \
        return (double)value;             \
    }
    switch (kind) {
        case kInt8:
            NUMBER_AS(int8_t)
        case kInt16:
            NUMBER_AS(int16_t)
        case kInt32:
            NUMBER_AS(int32_t)
        case kInt64:
            NUMBER_AS(int64_t)
        case kUInt8:
            NUMBER_AS(uint8_t)
        case kUInt16:
            NUMBER_AS(uint16_t)
        case kUInt32:
            NUMBER_AS(uint32_t)
        case kUInt64:
            NUMBER_AS(uint64_t)
        default:
            NUMBER_AS(float)
    }
#undef NUMBER_AS
}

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
 * the column after them. Columns without places count as side by side in
 * the case. */
static int group_from(const Columns* columns, int c, int64_t first, Group* group) {
    for (group->count = 0; c < columns->count && columns->sizes[c] == 0; ++c) {
        Run* last = group->runs + group->count - 1;
        unsigned char* at = column_at(columns, c, first);
        const int place = columns->places ? columns->places[c] : c;
        if (group->count > 0 && at == last->at + 8 * last->length &&
            columns->strides[c] == last->stride && place == last->place + last->length) {
            ++last->length;
            continue;
        }
        if (group->count == kGroup) break;
        Run next = {at, columns->strides[c], place, 1};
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
        const int size = columns->sizes[c];
        for (int64_t i = 0; i < cases; ++i) {
            double* to = tile + i * units + columns->places[c];
            if (size > 0) {
                memcpy(to, column_at(columns, c, first + i), (size_t)size);
                continue;
            }
            const double value = number_at(column_at(columns, c, first + i), -size);
            *to = value != value ? kSysmis : value;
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

/* Whether the value is among the values (NaN finds NaN). The flag is a
 * double, which lets the compiler check several values at a time. */
static int holds(const double* values, int count, double value) {
    double found = 0.0;
    if (value != value)
        for (int i = 0; i < count; ++i) found = values[i] != values[i] ? 1.0 : found;
    else
        for (int i = 0; i < count; ++i) found = values[i] == value ? 1.0 : found;
    return found != 0.0;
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
        if (holds(unit, units, kSysmis))
            for (int u = 0; u < units; ++u) unit[u] = unit[u] == kSysmis ? NAN : unit[u];
    }
    return 0;
}

/* Writes the cases of a run of doubles that holds whole cases, each from
 * where it lies; a case with NaN goes through `room` (one case), with
 * system-missing in the place of NaN. The doubles must be aligned. */
static int write_in_place(WholeCaseOut out, int handle, double* room, const Run* run, int64_t cases,
                          int64_t* done) {
    for (*done = 0; *done < cases; ++*done) {
        const double* from = (const double*)(run->at + *done * run->stride);
        if (holds(from, run->length, NAN)) {
            for (int u = 0; u < run->length; ++u) room[u] = from[u] != from[u] ? kSysmis : from[u];
            from = room;
        }
        int status = out(handle, from);
        if (status != 0) return status;
    }
    return 0;
}

/* Writes `cases` cases of `units` value units each from the `count` columns
 * (see above), which must cover every unit of a case, through `tile` (room
 * for tileCases cases), or from where they lie when the columns are
 * numbers laid out as the cases are (a frame that keeps its numbers in one
 * block, a row per case). Stores the number of cases written in *done;
 * returns the first failing status, else 0. */
int qoraio_write_columns(WholeCaseOut out, int handle, double* tile, int64_t tileCases, int units,
                         int64_t cases, int count, const intptr_t* addresses,
                         const int64_t* strides, const int* sizes, const int* places,
                         int64_t* done) {
    const Columns columns = {addresses, strides, sizes, places, count};
    Group whole;
    if (group_from(&columns, 0, 0, &whole) == count && whole.count == 1 &&
        whole.runs[0].length == units && whole.runs[0].place == 0 &&
        (uintptr_t)whole.runs[0].at % sizeof(double) == 0 &&
        whole.runs[0].stride % (int64_t)sizeof(double) == 0)
        return write_in_place(out, handle, tile, &whole.runs[0], cases, done);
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

/* The magnitude of a finite number; 0 for infinities and NaN. */
static inline double finite_magnitude(double value) {
    const double magnitude = fabs(value);
    return magnitude < INFINITY ? magnitude : 0.0;
}

static inline double larger(double a, double b) { return a > b ? a : b; }

/* The largest finite magnitude of each column of a run of doubles into
 * top[0 .. length - 1]: a run of several columns case by case, each case's
 * values side by side; a single column with four maxima at a time, which
 * keeps the comparisons independent. */
WIDE_VECTORS static void run_tops(const Run* run, int64_t cases, double* top) {
    if (run->length > 1) {
        for (int64_t i = 0; i < cases; ++i) {
            const unsigned char* from = run->at + i * run->stride;
            for (int u = 0; u < run->length; ++u) {
                double value;
                memcpy(&value, from + 8 * u, sizeof value);
                top[u] = larger(top[u], finite_magnitude(value));
            }
        }
        return;
    }
    double a = 0.0, b = 0.0, d = 0.0, e = 0.0, value[4];
    int64_t i = 0;
    for (const int64_t s = run->stride; i + 4 <= cases; i += 4) {
        for (int k = 0; k < 4; ++k) memcpy(&value[k], run->at + (i + k) * s, sizeof value[k]);
        a = larger(a, finite_magnitude(value[0]));
        b = larger(b, finite_magnitude(value[1]));
        d = larger(d, finite_magnitude(value[2]));
        e = larger(e, finite_magnitude(value[3]));
    }
    for (; i < cases; ++i) {
        memcpy(&value[0], run->at + i * run->stride, sizeof value[0]);
        a = larger(a, finite_magnitude(value[0]));
    }
    top[0] = larger(larger(a, b), larger(d, e));
}

/* The fewest decimals, 1 to 16, that show each finite value of the
 * column's cases 0, step, 2 step, ... exactly, rounded as NumPy rounds:
 * times 10^d, to the nearest whole number, divided by 10^d again. */
static int fewest_decimals(const Columns* columns, int c, int64_t cases, int64_t step) {
    double scale = 1.0;
    for (int decimals = 1; decimals < 16; ++decimals) {
        scale *= 10.0;
        int64_t i = 0;
        for (; i < cases; i += step) {
            const unsigned char* at = column_at(columns, c, i);
            double value;
            if (columns->sizes[c] == 0)
                memcpy(&value, at, sizeof value);
            else
                value = number_at(at, -columns->sizes[c]);
            if (isfinite(value) && rint(value * scale) / scale != value) break;
        }
        if (i >= cases) return decimals;
    }
    return 16;
}

/* What the formats of `count` columns of numbers (addresses, strides and
 * sizes as above, no strings, of `cases` cases) need: each one's largest finite
 * magnitude into top[c], and into decimals[c] the fewest decimals that
 * show its values of every step-th case exactly (see fewest_decimals).
 * The values are walked once; the sample alone again for the decimals. */
void qoraio_column_formats(int64_t cases, int count, const intptr_t* addresses,
                           const int64_t* strides, const int* sizes, int64_t step, double* top,
                           int* decimals) {
    const Columns columns = {addresses, strides, sizes, NULL, count};
    for (int c = 0; c < count;) {
        decimals[c] = fewest_decimals(&columns, c, cases, step);
        top[c] = 0.0;
        if (sizes[c] != 0) {
            for (int64_t i = 0; i < cases; ++i)
                top[c] = larger(top[c],
                                finite_magnitude(number_at(column_at(&columns, c, i), -sizes[c])));
            ++c;
            continue;
        }
        Group g;
        const int next = group_from(&columns, c, 0, &g);
        for (int k = c + 1; k < next; ++k) {
            decimals[k] = fewest_decimals(&columns, k, cases, step);
            top[k] = 0.0;
        }
        for (const Run* run = g.runs; run < g.runs + g.count; c += run->length, ++run)
            run_tops(run, cases, top + c);
    }
}
