"""A DataFrame into a system file, with the dictionary it implies or the one
given, in the shape `read_meta` returns."""

import ctypes
import datetime
import os
import shutil
import tempfile
import warnings

import numpy as np
import pandas as pd

from . import _dates
from ._dictionary import Handle, set_texts, units
from ._lib import (BAD_DATE_INFO, ENCODING, NUMBER_KINDS, LeftOutWarning, PrecisionLossWarning, RenamedVariableWarning,
                   TimezoneWarning, TruncatedLabelWarning, check, encoded, file_name, has, lib, loops, move_cases, pointers,
                   raw)

_MAX_STRING = 32767
_MAX_NAME = 64
_RESERVED = {"ALL", "AND", "BY", "EQ", "GE", "GT", "LE", "LT", "NE", "NOT", "OR", "TO", "WITH"}
# Warnings of the label calls: the label was stored cut at a whole character.
_LABEL_CUT = {-2: 256, -4: 120}


def write(df, path, meta=None, compress=True, write_index=True, strict=False, allow_int64_loss=False):
    """Writes the DataFrame as a system file, at a path or into a writable
    binary file-like object (through a temporary file).

    Columns become variables in order: numbers and booleans numeric,
    datetime64 numeric with a date format, categoricals numeric codes 1, 2,
    ... labelled with their categories, anything else strings as wide as the
    longest value. meta (as read_meta returns it, or any part of it) adds
    labels, formats, missing values, value labels, display properties,
    attributes and the file's items (all but the documents, which it does
    not carry); a string keeps a width given there when its values fit.
    Date variables that do not hold for the variables written are left out,
    and sets that name variables not written lose them, each with a
    LeftOutWarning.

    write_index: a named or non-default index is written as the first
        variables (a default RangeIndex never is).
    strict: a name that must be repaired, a label longer than the file
        holds or timezone-aware moments raise ValueError instead of a
        RenamedVariableWarning, TruncatedLabelWarning or TimezoneWarning
        (the moments being written as UTC). Columns of timedeltas, bytes
        or mixed types raise TypeError.
    allow_int64_loss: 64-bit integers that a double cannot hold exactly
        (beyond 2**53) are written as the nearest double with a
        PrecisionLossWarning; by default they raise ValueError.
    """
    if hasattr(path, "write"):
        with tempfile.TemporaryDirectory(prefix="qoraio-") as folder:
            write(df, os.path.join(folder, "data"), meta, compress, write_index, strict, allow_int64_loss)
            with open(os.path.join(folder, "data"), "rb") as data:
                shutil.copyfileobj(data, path)
        return
    index = df.index
    if write_index and not (isinstance(index, pd.RangeIndex) and index.start == 0 and index.step == 1
                            and index.name is None):
        df = df.reset_index()
    given = {v["name"]: v for v in (meta or {}).get("variables", [])}
    names = _variable_names([str(name) for name in df.columns], strict)
    columns = [_Column(new, series, given.get(old, {}), strict, allow_int64_loss) for (old, new), (_, series) in zip(names, df.items())]
    # A format is worked out only where the dictionary does not give both.
    _number_formats([c for c in columns if c.format is None and not (
        c.given.get("print_format") and c.given.get("write_format"))], len(df))
    if (meta or {}).get("weight"):
        meta = {**meta, "weight": dict(names).get(meta["weight"], meta["weight"])}
    # The file is written in a folder of its own beside the target and put
    # in its place only when complete, so that a failed write leaves no
    # half-written file and an earlier file at the target as it was. A link
    # is written through; a device or pipe can only be written in place.
    target = os.path.realpath(file_name(path))
    in_place = os.path.exists(target) and not os.path.isfile(target)
    folder = None if in_place else tempfile.mkdtemp(prefix=b".qoraio-", dir=os.path.dirname(target))
    name = target if in_place else os.path.join(folder, os.path.basename(target))
    try:
        with Handle(name, lib.qoraOpenWrite, lib.qoraCloseWrite) as h:
            check(lib.qoraSetCompression(h, int(bool(compress))), "cannot set the compression")
            for column in columns:
                column.define(h)
            _define_file(h, meta or {})
            check(lib.qoraCommitHeader(h), "cannot write the dictionary")
            _write_cases(h, columns, len(df))
        if folder:
            _warn_of_pruned_sets(name, meta or {})
            os.replace(name, target)
    finally:
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


class _Column:
    """One column: its variable's definition and its values as file units."""

    def __init__(self, name, series, given, strict, allow_int64_loss):
        self.name, self.given, self.labels, self.strict = name, dict(given), {}, strict
        if isinstance(series.dtype, pd.CategoricalDtype):
            series = self._categories(series)
        if pd.api.types.is_timedelta64_dtype(series.dtype):
            raise TypeError("column %r holds time spans (timedelta), which a file cannot hold" % name)
        if pd.api.types.is_datetime64_any_dtype(series.dtype):
            moments = series
            if series.dt.tz is not None:
                if strict:
                    raise ValueError("column %r holds moments in %s, not UTC" % (name, series.dt.tz))
                warnings.warn("column %r: moments in %s are written as UTC" % (name, series.dt.tz), TimezoneWarning,
                              stacklevel=3)
                moments = series.dt.tz_convert(None)
            self.values, self.width = _dates.to_seconds(moments.to_numpy()), 0
            self.format = _dates.format_for(moments.to_numpy())
        elif series.dtype == object and _kinds(series) and all(issubclass(k, datetime.date) for k in _kinds(series)):
            self.values, self.format = _dates.from_objects([None if _null(v) else v for v in series])
            self.width = 0
        elif pd.api.types.is_bool_dtype(series.dtype) or pd.api.types.is_numeric_dtype(series.dtype):
            _inexact(series, allow_int64_loss)
            # NumPy columns come as they are, the case loops turning them
            # into doubles; nullable ones give NaN for NA.
            plain = series.dtype in NUMBER_KINDS
            self.values = series.to_numpy() if plain else series.to_numpy(np.float64, na_value=np.nan)
            whole = pd.api.types.is_integer_dtype(series.dtype) or pd.api.types.is_bool_dtype(series.dtype)
            self.width, self.decimals, self.format = 0, 0 if whole else None, None
        else:
            self.values, self.width = _strings(series, given.get("width", 0))
            self.format = (1, self.width, 0)
        if "width" in given and (given["width"] == 0) != (self.width == 0):
            self.given = {}  # the column is not of the type the dictionary gives

    def _categories(self, series):
        """The values behind a categorical, when the given value labels name
        them (a category that is no label being its value's own text, as
        `read` makes it); numbers themselves; else codes 1, 2, ... labelled
        with the categories."""
        given = self.given.get("value_labels") or {}
        values = {label: value for value, label in given.items()}
        strings = bool(self.given.get("width"))
        try:
            if given:
                originals = [values[c] if c in values else (c if strings else float(c)) for c in series.cat.categories]
                return series.cat.rename_categories(originals).astype(object if strings else np.float64)
        except (TypeError, ValueError):
            pass
        kind = series.cat.categories.dtype
        if pd.api.types.is_numeric_dtype(kind) and not pd.api.types.is_bool_dtype(kind):
            return series.astype(np.float64 if series.isna().any() else kind)  # numbers stand for themselves
        self.given.pop("value_labels", None)
        self.labels = {float(i + 1): str(c) for i, c in enumerate(series.cat.categories)}
        codes = series.cat.codes.to_numpy().astype(np.float64)
        return pd.Series(np.where(codes < 0, np.nan, codes + 1), index=series.index)

    def define(self, h):
        key, given = raw(self.name), self.given
        check(lib.qoraSetVarName(h, key, self.width), "cannot define variable %r" % self.name)
        for call, item in ((lib.qoraSetVarPrintFormat, "print_format"), (lib.qoraSetVarWriteFormat, "write_format")):
            code, width, decimals = self._format(given.get(item))
            check(call(h, key, code, decimals, width), "cannot set the %s of %r" % (item.replace("_", " "), self.name))
        if given.get("label"):
            self._label(lib.qoraSetVarLabel(h, key, raw(given["label"])), "label")
        _define_missing(h, key, self.width, given)
        for value, label in {**self.labels, **(given.get("value_labels") or {})}.items():
            if self.width:
                status = lib.qoraSetVarCValueLabel(h, key, raw(value), raw(label))
            else:
                status = lib.qoraSetVarNValueLabel(h, key, float(value), raw(label))
            self._label(status, "value label %r" % label)
        for call, item in ((lib.qoraSetVarMeasureLevel, "measure"), (lib.qoraSetVarAlignment, "alignment"),
                           (lib.qoraSetVarColumnWidth, "column_width")):
            if given.get(item) is not None:
                check(call(h, key, given[item]), "cannot set the %s of %r" % (item.replace("_", " "), self.name))
        _define_attributes(h, "qoraSetVarAttributes", given.get("attributes"), key)

    def _label(self, status, what):
        check(status, "cannot set the %s of %r" % (what, self.name))
        if status in _LABEL_CUT:
            message = "the %s of %r is longer than %d bytes" % (what, self.name, _LABEL_CUT[status])
            if self.strict:
                raise ValueError(message)
            warnings.warn(message + "; it was cut", TruncatedLabelWarning, stacklevel=5)

    def _format(self, given):
        """A given format, unless it no longer fits a string grown wider."""
        if given and self.width and given[1] != self.width * (2 if given[0] == 2 else 1):
            return self.format
        return given or self.format


def _number_formats(columns, rows):
    """Each numeric column's format, as wide as its widest finite value.
    Integers get no decimals; floats the fewest, from one (so that they
    read back as floats) to 16, that show exactly a thousand values spread
    over the column (the format only shows the values, which are stored
    whole)."""
    addresses, strides, sizes = pointers([c.values for c in columns])
    tops, decimals = np.zeros(len(columns)), np.zeros(len(columns), np.intc)
    loops.qoraio_column_formats(rows, len(columns), addresses.ctypes.data, strides.ctypes.data, sizes.ctypes.data,
                                max(1, rows // 1000), tops.ctypes.data, decimals.ctypes.data)
    for column, top, fewest in zip(columns, tops, decimals):
        column.decimals = int(fewest) if column.decimals is None else column.decimals
        width = len("%d" % top) + 1 + (column.decimals + 1 if column.decimals else 0)
        column.format = (17, 40, 16) if width > 40 else (5, max(8, width), column.decimals)


def _null(value):
    return value is None or value is pd.NA or value is pd.NaT or (isinstance(value, float) and value != value)


def _kinds(series):
    """The types of the values of an object column, missing ones left out."""
    return {type(v) for v in series if not _null(v)}


def _variable_names(wanted, strict):
    """(column name, variable name) pairs: a name the library refuses, or
    one that repeats another, is repaired with a warning."""
    used = {n.upper() for n in wanted if _valid(n)}
    pairs, taken = [], set()  # taken: the variable names given so far
    for name in wanted:
        new = name
        if not _valid(name) or name.upper() in taken:
            new = _repaired(name, used)
            if strict:
                raise ValueError("column %r is no valid variable name (it could be written as %r)" % (name, new))
            warnings.warn("column %r is written as variable %r" % (name, new), RenamedVariableWarning, stacklevel=3)
        used.add(new.upper())
        taken.add(new.upper())
        pairs.append((name, new))
    return pairs


def _valid(name):
    return "\0" not in name and lib.qoraValidateVarname(raw(name)) == 0


def _repaired(name, used):
    """Other characters replaced by "_", a "V" before a bad start or a
    reserved word, cut to the longest name, and "_2", "_3", ... until the
    name is new."""
    fixed = "".join(c if not c.isascii() or c.isalnum() or c in "@#$_." else "_" for c in name.strip())
    if not fixed or fixed[0] in "0123456789_.#$" or fixed.upper() in _RESERVED:
        fixed = "V" + fixed
    candidate, n = _cut(fixed, _MAX_NAME), 1
    while candidate.upper() in used:
        n += 1
        candidate = _cut(fixed, _MAX_NAME - len("_%d" % n)) + "_%d" % n
    return candidate


def _cut(text, size):
    """The longest start of text that takes at most size bytes."""
    return encoded(text)[:size].decode(ENCODING, "ignore")


def _inexact(series, allow):
    """Numbers are stored as doubles: a 64-bit integer column is refused when
    a double would change one of its values, unless allowed, when they are
    written as the nearest doubles with a warning."""
    if not pd.api.types.is_integer_dtype(series.dtype) or series.dtype.itemsize < 8:
        return
    ints = series.dropna().to_numpy(np.dtype(series.dtype.kind + "8"))
    lost = [v for v in ints[np.abs(ints.astype(np.float64)) >= 2.0**53].tolist() if int(float(v)) != v]
    if not lost:
        return
    message = "column %r holds %d, which a double cannot hold exactly" % (series.name, lost[0])
    if not allow:
        raise ValueError(message + " (allow_int64_loss=True writes the nearest double)")
    warnings.warn("%s; %d such values are written as the nearest double" % (message, len(lost)), PrecisionLossWarning,
                  stacklevel=4)


def _strings(series, given_width):
    """Blank-padded bytes of each value, and the variable's width: the widest
    value, or the given width when every value fits in it."""
    kinds = _kinds(series)
    if any(issubclass(k, (bytes, bytearray, memoryview)) for k in kinds):
        raise TypeError("column %r holds bytes; only text (str) can be written as a string" % series.name)
    if not all(issubclass(k, str) for k in kinds):
        raise TypeError("column %r holds values of types %s; a column must hold text, numbers or dates alone"
                        % (series.name, ", ".join(sorted(k.__name__ for k in kinds))))
    values = [b"" if _null(v) else encoded(v) for v in series]
    width = max([len(b) for b in values] + [1])
    if width > _MAX_STRING:
        raise ValueError("column %r holds a value of %d bytes; at most %d fit" % (series.name, width, _MAX_STRING))
    width = max(width, min(given_width, _MAX_STRING))
    size = units(width) * 8
    return np.array([b.ljust(size, b" ") for b in values], "S%d" % size), width


def _define_missing(h, key, width, given):
    values, value_range = list(given.get("missing_values") or []), given.get("missing_range")
    if not values and value_range is None:
        return
    if width == 0:
        slots = list(value_range or []) + values
        count = -len(slots) if value_range is not None else len(slots)
        status = lib.qoraSetVarNMissingValues(h, key, count, *(slots + [0.0] * (3 - len(slots))))
    else:
        slots = [raw(v) for v in values] + [None] * (3 - len(values))
        status = lib.qoraSetVarCMissingValues(h, key, len(values), *slots)
    check(status, "cannot set the missing values of %r" % key.decode(errors="replace"))


def _define_attributes(h, call, attributes, *where):
    """Custom attributes, where the library offers the call to set them."""
    if not attributes:
        return
    if not has(call):
        warnings.warn("this library cannot write attributes; they are left out")
        return
    names = (ctypes.c_char_p * len(attributes))(*map(raw, attributes))
    texts = (ctypes.c_char_p * len(attributes))(*map(raw, attributes.values()))
    check(getattr(lib, call)(h, *where, names, texts, len(attributes)), "cannot set the attributes")


def _define_file(h, meta):
    """The file's items, in the order the converter sets them."""
    if meta.get("id_string"):
        check(lib.qoraSetIdString(h, raw(meta["id_string"])), "cannot set the id string")
    if meta.get("weight"):
        check(lib.qoraSetCaseWeightVar(h, raw(meta["weight"])), "cannot set the weight variable")
    _define_attributes(h, "qoraSetFileAttributes", meta.get("attributes"))
    for call, item in ((lib.qoraSetMultRespDefs, "multiple_response_sets"), (lib.qoraSetVariableSets, "variable_sets")):
        if meta.get(item):
            check(call(h, raw(meta[item])), "cannot set the %s" % item.replace("_", " "))
    if meta.get("date_variables"):
        elements = (ctypes.c_int * len(meta["date_variables"]))(*meta["date_variables"])
        status = lib.qoraSetDateVariables(h, len(elements), elements)
        if status == BAD_DATE_INFO:
            warnings.warn("the date variables %s do not hold for the variables written (each must lie at its "
                          "position, named as its kind wants); the file is written without them"
                          % list(meta["date_variables"]), LeftOutWarning, stacklevel=3)
        else:
            check(status, "cannot set the date variables")
    for subtype, record in (meta.get("extension_records") or {}).items():
        size, data = record["element_size"], bytes(record["data"])
        if size < 1 or len(data) % size:
            raise ValueError("extension record %d holds %d bytes, which are no whole elements of %d bytes"
                             % (subtype, len(data), size))
        check(lib.qoraSetExtensionData(h, subtype, size, len(data) // size, data),
              "cannot set extension record %d" % subtype)


def _warn_of_pruned_sets(name, meta):
    """A set keeps only the variables the file has: one naming others loses
    them, and goes when it names none, as the file is read."""
    given = {item: meta.get(item) for item in ("multiple_response_sets", "variable_sets") if meta.get(item)}
    if not given:
        return
    with Handle(name, lib.qoraOpenRead, lib.qoraCloseRead) as h:
        kept = set_texts(h)
    for item, text in given.items():
        if kept[item] != text:
            warnings.warn("the %s name variables that were not written, which the file leaves out: %r is read as %r"
                          % (item.replace("_", " "), text, kept[item]), LeftOutWarning, stacklevel=3)


def _write_cases(h, columns, rows):
    offsets = np.cumsum([0] + [units(c.width) for c in columns])
    done, status = move_cases(loops.qoraio_write_columns, lib.qoraWholeCaseOut, h, int(offsets[-1]), rows,
                              [c.values for c in columns], offsets[:-1])
    check(status, "cannot write case %d" % done)
