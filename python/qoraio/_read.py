"""A system file into a DataFrame, and its dictionary into Python objects."""

import ctypes
import os
import warnings

import numpy as np
import pandas as pd

from . import _dates
from ._dictionary import (Handle, file_items, format_of, missing_of, names_and_widths, serial, units, value_labels_of,
                          variable)
from ._lib import DateRangeWarning, QoraError, check, lib, loops, move_cases, raw, spooled, text


def read_meta(path):
    """The dictionary of the file (a path or a binary file-like object): a
    dict with the file's items and, under "variables", one dict per
    variable in file order.

    The file's items are its id_string, weight, compressed, case_count and
    attributes; multiple_response_sets and variable_sets, the text of their
    records (None when there are none); date_variables, the list of
    integers of the date variable calls (None when there are none); and
    extension_records, the other stored records a caller may set, by
    subtype (the text info is 10, the KIV data 8 and its identifier 12),
    each as {"element_size": bytes per element, "data": bytes}. The
    documents are not among them: no call of the library hands out their
    text, so they are not carried to a file written with this dictionary."""
    with spooled(path) as name, Handle(name, lib.qoraOpenRead, lib.qoraCloseRead) as h:
        meta = file_items(h)
        meta["variables"] = [variable(h, name, width) for name, width in names_and_widths(h)]
        return meta


def read(path, columns=None, cases=None, labels=False, convert_missing=False, chunksize=None):
    """The cases of the file (a path, or a binary file-like object, which is
    copied into a temporary file first) as a DataFrame.

    columns: names of the variables to read, in the order wanted (all when
        None); only their values are kept, a block of cases at a time.
    cases: (start, stop) numbered as a slice, from 0 and stop excluded; the
        reader seeks to start, so parts of a file can be read separately.
    labels: labelled variables become categoricals of their labels.
    convert_missing: user-missing values become NaN; by default they keep
        their values, which `write` with the metadata of `read_meta` marks
        as missing again.
    chunksize: instead of one DataFrame, an iterator of DataFrames of that
        many cases (the last may have fewer), indexed on from the first,
        that keeps the file open until it is exhausted or closed.

    Numeric variables shown without decimals whose values are all whole
    come as int64; dates as datetime64, or as datetime.date/datetime
    objects (with a DateRangeWarning) when one lies beyond its years.
    """
    if chunksize is not None:
        if int(chunksize) < 1:
            raise ValueError("chunksize must be 1 or more, not %r" % chunksize)
        return _chunks(path, columns, cases, labels, convert_missing, int(chunksize))
    with spooled(path) as name, Handle(name, lib.qoraOpenRead, lib.qoraCloseRead) as h:
        chosen = _Cases(h, name, columns, cases, labels)
        numbers, arrays = chosen.read(h, chosen.rows)
    return _frame(numbers, arrays, chosen.variables, labels, convert_missing)


def _chunks(path, columns, cases, labels, convert_missing, chunksize):
    # Other files may be read between two chunks: the lock is taken per call.
    with spooled(path) as name, Handle(name, lib.qoraOpenRead, lib.qoraCloseRead, hold=False) as h:
        with serial:
            chosen = _Cases(h, name, columns, cases, labels)
        first = 0
        while True:
            with serial:
                numbers, arrays = chosen.read(h, chunksize)
            if not numbers.shape[1]:
                return
            frame = _frame(numbers, arrays, chosen.variables, labels, convert_missing)
            frame.index = pd.RangeIndex(first, first + len(frame))
            first += len(frame)
            yield frame


class _Cases:
    """The chosen variables of an open file, each with its first unit in a
    case, and the cases still to read, the file positioned at the first of
    them."""

    def __init__(self, h, name, columns, cases, labels):
        all_vars = names_and_widths(h)
        offsets = np.cumsum([0] + [units(w) for _, w in all_vars])
        self.units = _case_size(h, int(offsets[-1])) // 8
        picked = _choose(all_vars, columns)
        self.variables = [_essentials(h, *all_vars[i], labels) for i in picked]
        self.places = [int(offsets[i]) for i in picked]
        self.next, self.rows = _case_range(h, name, self.units, cases)
        if self.next > 0 and self.rows > 0:
            check(lib.qoraSeekNextCase(h, self.next), "cannot seek to case %d" % self.next)

    def read(self, h, count):
        """Up to count more cases as the numeric variables' values, one row
        of a float64 array each (system-missing NaN), and one array per
        chosen variable: its row of those, or its string bytes."""
        count = min(count, self.rows)
        widths = [var["width"] for var in self.variables]
        if self.places == list(range(self.units)) and not any(widths):
            # Numbers alone, all of them: whole cases go straight into the
            # block the frame takes over, a row per case.
            numbers, done = np.empty((count, self.units)).T, ctypes.c_int64()
            status = loops.qoraio_read_numbers(ctypes.cast(lib.qoraWholeCaseIn, ctypes.c_void_p), h,
                                               numbers.ctypes.data, count, self.units, ctypes.byref(done))
            done, arrays = done.value, list(numbers)
        else:
            numbers = np.empty((widths.count(0), count))
            rows = iter(numbers)
            arrays = [next(rows) if w == 0 else np.empty(count, "S%d" % (units(w) * 8)) for w in widths]
            done, status = move_cases(loops.qoraio_read_columns, lib.qoraWholeCaseIn, h, self.units, count, arrays,
                                      self.places)
        check(status, "cannot read case %d" % (self.next + done))
        self.next += done
        self.rows = self.rows - done if done == count else 0
        return numbers[:, :done], [a[:done] for a in arrays]


def _essentials(h, name, width, labels):
    """What shaping a variable's column needs of its dictionary entry."""
    key = raw(name)
    missing, missing_range = missing_of(h, key, width)
    return {"name": name, "width": width, "print_format": format_of(lib.qoraGetVarPrintFormat, h, key),
            "missing_values": missing, "missing_range": missing_range,
            "value_labels": value_labels_of(h, key, width) if labels else {}}


def _case_size(h, expected_units):
    size = ctypes.c_int()
    check(lib.qoraGetCaseSize(h, ctypes.byref(size)), "cannot read the case size")
    if size.value != expected_units * 8:
        raise QoraError(6, "the case size %d does not match the variables' %d bytes" % (size.value, expected_units * 8))
    return size.value


def _choose(all_vars, columns):
    if columns is None:
        return list(range(len(all_vars)))
    index = {name: i for i, (name, _) in enumerate(all_vars)}
    missing = [c for c in columns if c not in index]
    if missing:
        raise KeyError("no such variables: %s" % ", ".join(map(str, missing)))
    return [index[c] for c in columns]


def _case_range(h, path, units_per_case, cases):
    """First case and the most cases to read. A count from the header is
    trusted only as far as the file has bytes for it."""
    count, compressed = ctypes.c_int(), ctypes.c_int()
    check(lib.qoraGetNumberofCases(h, ctypes.byref(count)), "cannot read the case count")
    check(lib.qoraGetCompression(h, ctypes.byref(compressed)), "cannot read the compression")
    # A compressed value takes at least one code byte, a raw one 8 bytes.
    room = os.path.getsize(path) // (units_per_case * (1 if compressed.value else 8)) + 1
    total = count.value if count.value >= 0 else None
    start, stop = cases if cases is not None else (0, None)
    if total is not None:
        start, stop, _ = slice(start, stop).indices(total)
    elif start < 0 or (stop is not None and stop < 0):
        raise ValueError("the file does not record its case count: cases must count from the start")
    stop = start + room if stop is None else stop
    return start, max(0, min(stop - start, room))


def _frame(numbers, arrays, chosen, labels, convert_missing):
    """The frame of what _Cases.read returns. When every variable is numeric
    the frame takes the float64 array as its one block, without a copy."""
    for var, values in zip(chosen, arrays):
        if var["width"] == 0:
            _user_missing(values, var, convert_missing)
    names = [var["name"] for var in chosen]
    if len(numbers) == len(chosen):
        frame = pd.DataFrame(numbers.T, columns=names, copy=False)
    else:
        frame = pd.DataFrame({var["name"]: _strings(values, var["width"]) if var["width"] else values
                              for var, values in zip(chosen, arrays)})
    for var in chosen:
        name, dated = var["name"], var["print_format"][0] in _dates.DATE_FORMATS
        if var["width"] == 0 and dated:
            frame[name] = _moments(name, frame[name].to_numpy())
        if labels and var["value_labels"]:
            frame[name] = _categorical(frame[name], var["value_labels"])
        elif var["width"] == 0 and not dated and var["print_format"][2] == 0:
            frame[name] = _whole(frame[name])
    return frame


def _moments(name, seconds):
    """datetime64 of the dates; Python objects when one is beyond it, or the
    seconds themselves when one is beyond those too."""
    moments, lost = _dates.to_datetime64(seconds)
    if not lost:
        return moments
    try:
        kept, how = _dates.to_objects(seconds), "Python dates"
    except OverflowError:
        kept, how = seconds, "seconds since 14 October 1582"
    warnings.warn("%s: %d dates lie outside the years 1678 to 2261 of datetime64[ns]; the column holds %s"
                  % (name, lost, how), DateRangeWarning, stacklevel=4)
    return kept


def _whole(column):
    """int64 when every value is whole and none is missing."""
    values = column.to_numpy()
    if np.all((values == np.round(values)) & (np.abs(values) <= 2.0**53)):
        return column.astype(np.int64)
    return column


def _strings(cells, width):
    """Whole string values of one variable, trailing blanks trimmed."""
    return pd.Series([text(b.rstrip(b" ")) for b in cells.astype("S%d" % width)], dtype=object)


def _user_missing(values, var, convert):
    """Turns the variable's user-missing values into NaN, in place."""
    if not convert or not (var["missing_values"] or var["missing_range"]):
        return values
    missing = np.isin(values.view(np.int64), np.array(var["missing_values"], np.float64).view(np.int64))
    if var["missing_range"] is not None:
        low, high = var["missing_range"]
        missing |= (values >= low) & (values <= high)
    values[missing] = np.nan
    return values


def _categorical(column, value_labels):
    """Labels in place of labelled values; a value without a label keeps its
    own text, so that nothing is lost. Each distinct value is looked up once."""
    codes, distinct = pd.factorize(column.to_numpy())
    names = [value_labels.get(v, v if isinstance(v, str) else "%g" % v) for v in distinct]
    categories = list(dict.fromkeys(value_labels.values()))
    categories += sorted(set(names) - set(categories))
    position = {c: i for i, c in enumerate(categories)}
    # factorize numbers a missing value -1, which picks the appended -1.
    return pd.Categorical.from_codes(np.array([position[n] for n in names] + [-1])[codes], categories)
