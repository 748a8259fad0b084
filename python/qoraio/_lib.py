"""The library and its calls as Python sees them: where the shared objects
are found, the prototypes of the calls the package uses, the text encoding
of the interface, and the exception that carries a status code."""

import contextlib
import ctypes
import locale
import os
import shutil
import tempfile
from pathlib import Path

import numpy as np

# Every status a call may return, with its name and a plain sentence.
STATUSES = {
    1: ("QORA_STATUS_CANNOT_OPEN", "the file cannot be opened"),
    2: ("QORA_STATUS_WRITE_FAILED", "writing the case data failed"),
    3: ("QORA_STATUS_READ_FAILED", "reading the case data failed"),
    4: ("QORA_STATUS_TOO_MANY_FILES", "too many files are open"),
    5: ("QORA_STATUS_BAD_FILE_HANDLE", "the file handle is not valid"),
    6: ("QORA_STATUS_BAD_FILE", "the file is not a readable system file"),
    7: ("QORA_STATUS_NO_MEMORY", "there is not enough memory"),
    8: ("QORA_STATUS_OPENED_FOR_READING", "the file is opened for reading"),
    9: ("QORA_STATUS_NOT_OPENED_FOR_READING", "the file is not opened for reading"),
    10: ("QORA_STATUS_BAD_VAR_NAME", "the variable name is not valid"),
    11: ("QORA_STATUS_NO_VARIABLES", "the dictionary has no variables"),
    12: ("QORA_STATUS_VAR_NOT_FOUND", "there is no such variable"),
    13: ("QORA_STATUS_DUPLICATE_VAR", "the variable name is already defined"),
    14: ("QORA_STATUS_NUMERIC_REQUIRED", "the variable must be numeric"),
    15: ("QORA_STATUS_STRING_REQUIRED", "the variable must be a string"),
    16: ("QORA_STATUS_SHORT_STRING_REQUIRED", "the string variable must be 8 bytes or narrower"),
    17: ("QORA_STATUS_BAD_VAR_TYPE", "the variable type is not valid"),
    18: ("QORA_STATUS_BAD_MISSING_SPEC", "the missing values are not valid"),
    20: ("QORA_STATUS_BAD_PRINT_FORMAT", "the print format is not valid"),
    21: ("QORA_STATUS_BAD_WRITE_FORMAT", "the write format is not valid"),
    22: ("QORA_STATUS_BAD_DATE", "the date is not valid"),
    23: ("QORA_STATUS_BAD_TIME", "the time is not valid"),
    25: ("QORA_STATUS_WIDTH_MISMATCH", "the string variables differ in width"),
    29: ("QORA_STATUS_NO_SYSTEM_FILE", "the handle gives no system file"),
    30: ("QORA_STATUS_DICT_COMMITTED", "the dictionary is already committed"),
    31: ("QORA_STATUS_DICT_NOT_COMMITTED", "the dictionary is not committed yet"),
    41: ("QORA_STATUS_NO_RELEASE_INFO", "the file carries no release information"),
    45: ("QORA_STATUS_BAD_DATE_INFO", "the date variable information is not valid"),
    47: ("QORA_STATUS_STRING_TOO_LONG", "the string is longer than the variable"),
    48: ("QORA_STATUS_CANNOT_FREE", "the memory cannot be freed"),
    49: ("QORA_STATUS_BUFFER_TOO_SHORT", "the buffer is too short"),
    50: ("QORA_STATUS_NO_CURRENT_CASE", "no case is loaded"),
    52: ("QORA_STATUS_CANNOT_APPEND", "cases cannot be added to this file"),
    57: ("QORA_STATUS_BAD_EXTENSION", "that extension record may not be touched"),
    58: ("QORA_STATUS_BAD_VAR_HANDLE", "the variable handle is not valid"),
    59: ("QORA_STATUS_BAD_ENCODING", "the interface encoding is not valid"),
    60: ("QORA_STATUS_FILES_OPEN", "files are open"),
    70: ("QORA_STATUS_BAD_MRSET_DEF", "the multiple response set is not valid"),
    71: ("QORA_STATUS_BAD_MRSET_NAME", "the multiple response set name is not valid"),
    72: ("QORA_STATUS_DUPLICATE_MRSET", "the multiple response set is already defined"),
    73: ("QORA_STATUS_BAD_SUBTYPE", "the extension subtype is not valid"),
    75: ("QORA_STATUS_BAD_ATTR_NAME", "the attribute name is not valid"),
    76: ("QORA_STATUS_BAD_ATTR_DEF", "the attribute is not valid"),
    77: ("QORA_STATUS_BAD_MRSET_INDEX", "there is no multiple response set of that index"),
}

_LIBRARY = "libqoraio32.so"
TILE_BYTES = 256 << 10  # whole cases the case loops hold at a time, within the cache
END_OF_FILE = -5
NO_LABELS = -8
NO_LABEL = -9
BAD_DATE_INFO = 45
BAD_EXTENSION = 57


class QoraError(Exception):
    """A call of the library failed. `status` is the code, `name` its name."""

    def __init__(self, status, what):
        self.status = status
        self.name, sentence = STATUSES.get(status, ("QORA_STATUS_%d" % status, "unknown status"))
        super().__init__("%s (%s, %d): %s" % (what, self.name, status, sentence))


class QoraioWarning(UserWarning):
    """Something was changed on the way to or from a file, as the message
    says; the subclasses tell what."""


class TruncatedLabelWarning(QoraioWarning):
    """A label longer than the file holds was cut at a whole character."""


class RenamedVariableWarning(QoraioWarning):
    """A column name that is no valid variable name was written under another."""


class TimezoneWarning(QoraioWarning):
    """Timezone-aware moments were written as UTC, without their zone."""


class PrecisionLossWarning(QoraioWarning):
    """64-bit integers beyond a double's precision were written as the
    nearest double, on request (allow_int64_loss=True)."""


class LeftOutWarning(QoraioWarning):
    """An item of the dictionary was left out of the file written: date
    variables that do not hold for the variables written, which the library
    refuses, or the variables that a set names but the file does not have."""


class DateRangeWarning(QoraioWarning):
    """Dates beyond datetime64[ns] were read as Python dates or datetimes."""


def check(status, what):
    """Raises for an error; warnings and success pass."""
    if status > 0:
        raise QoraError(status, what)
    return status


def _library_places():
    """Where the library is looked for, in order, each with how to name it:
    the one installed together with this package, the one QORAIO_LIBRARY
    names (the file or its folder), the build folder of the source tree,
    and last whatever the system's loader finds under the bare name."""
    here = Path(__file__).resolve().parent
    try:
        from ._installed import LIBRARY_DIR
        yield "installed with the package", here / LIBRARY_DIR / _LIBRARY
    except ImportError:
        pass
    chosen = os.environ.get("QORAIO_LIBRARY")
    if chosen:
        yield "QORAIO_LIBRARY", Path(chosen) / _LIBRARY if Path(chosen).is_dir() else Path(chosen)
    yield "the build folder", here.parent.parent / "build" / _LIBRARY
    yield "the system's library path", None


def _open_library():
    tried = []
    for place, path in _library_places():
        if path is not None and not path.is_file():
            tried.append("%s (%s)" % (path, place))
            continue
        try:
            return ctypes.CDLL(str(path) if path else _LIBRARY), path
        except OSError as error:
            tried.append("%s (%s): %s" % (path or _LIBRARY, place, error))
    raise ImportError("the qoraio32 library was not found; looked in %s. Install it (make install), build it "
                      "(make build), or set QORAIO_LIBRARY to the path of %s" % ("; ".join(tried), _LIBRARY))


def _case_loops(library_path):
    """The compiled case loops: built into the package by pip or make
    install, or beside the library in a build folder."""
    here = Path(__file__).resolve().parent
    built = sorted(here.glob("_cases*.so")) + [here / "libqoraio_cases.so"]
    if library_path is not None:
        built.append(library_path.parent / "libqoraio_cases.so")
    for path in built:
        if path.is_file():
            return ctypes.CDLL(str(path))
    raise ImportError("the compiled case loops of the package were not found in %s; reinstall the package "
                      "(pip install ./python) or build them (make build)" % ", ".join(map(str, built)))


_c = ctypes
_int, _dbl, _str, _p = _c.c_int, _c.c_double, _c.c_char_p, _c.POINTER
_PROTOTYPES = {
    "qoraOpenRead": [_str, _p(_int)],
    "qoraOpenWrite": [_str, _p(_int)],
    "qoraCloseRead": [_int],
    "qoraCloseWrite": [_int],
    "qoraGetNumberofCases": [_int, _p(_int)],
    "qoraGetCaseSize": [_int, _p(_int)],
    "qoraGetCompression": [_int, _p(_int)],
    "qoraSetCompression": [_int, _int],
    "qoraCommitHeader": [_int],
    "qoraGetIdString": [_int, _str],
    "qoraSetIdString": [_int, _str],
    "qoraGetCaseWeightVar": [_int, _str],
    "qoraSetCaseWeightVar": [_int, _str],
    "qoraGetVarNames": [_int, _p(_int), _p(_p(_str)), _p(_p(_int))],
    "qoraFreeVarNames": [_p(_str), _p(_int), _int],
    "qoraSetVarName": [_int, _str, _int],
    "qoraValidateVarname": [_str],
    "qoraGetVarLabelLong": [_int, _str, _str, _int, _p(_int)],
    "qoraSetVarLabel": [_int, _str, _str],
    "qoraGetVarPrintFormat": [_int, _str, _p(_int), _p(_int), _p(_int)],
    "qoraGetVarWriteFormat": [_int, _str, _p(_int), _p(_int), _p(_int)],
    "qoraSetVarPrintFormat": [_int, _str, _int, _int, _int],
    "qoraSetVarWriteFormat": [_int, _str, _int, _int, _int],
    "qoraGetVarNMissingValues": [_int, _str, _p(_int), _p(_dbl), _p(_dbl), _p(_dbl)],
    "qoraSetVarNMissingValues": [_int, _str, _int, _dbl, _dbl, _dbl],
    "qoraGetVarCMissingValues": [_int, _str, _p(_int), _str, _str, _str],
    "qoraSetVarCMissingValues": [_int, _str, _int, _str, _str, _str],
    "qoraGetVarMeasureLevel": [_int, _str, _p(_int)],
    "qoraSetVarMeasureLevel": [_int, _str, _int],
    "qoraGetVarAlignment": [_int, _str, _p(_int)],
    "qoraSetVarAlignment": [_int, _str, _int],
    "qoraGetVarColumnWidth": [_int, _str, _p(_int)],
    "qoraSetVarColumnWidth": [_int, _str, _int],
    "qoraGetVarNValueLabels": [_int, _str, _p(_p(_dbl)), _p(_p(_str)), _p(_int)],
    "qoraFreeVarNValueLabels": [_p(_dbl), _p(_str), _int],
    "qoraGetVarCValueLabels": [_int, _str, _p(_p(_str)), _p(_p(_str)), _p(_int)],
    "qoraFreeVarCValueLabels": [_p(_str), _p(_str), _int],
    "qoraSetVarNValueLabel": [_int, _str, _dbl, _str],
    "qoraSetVarCValueLabel": [_int, _str, _str, _str],
    "qoraGetFileAttributes": [_int, _p(_p(_str)), _p(_p(_str)), _p(_int)],
    "qoraGetVarAttributes": [_int, _str, _p(_p(_str)), _p(_p(_str)), _p(_int)],
    "qoraFreeAttributes": [_p(_str), _p(_str), _int],
    "qoraGetMultRespDefs": [_int, _p(_c.c_void_p)],
    "qoraFreeMultRespDefs": [_c.c_void_p],
    "qoraSetMultRespDefs": [_int, _str],
    "qoraGetVariableSets": [_int, _p(_c.c_void_p)],
    "qoraFreeVariableSets": [_c.c_void_p],
    "qoraSetVariableSets": [_int, _str],
    "qoraGetDateVariables": [_int, _p(_int), _p(_p(_int))],
    "qoraFreeDateVariables": [_p(_int)],
    "qoraSetDateVariables": [_int, _int, _p(_int)],
    "qoraGetExtensionDataDesc": [_int, _int, _p(_int), _p(_int)],
    "qoraGetExtensionData": [_int, _int, _int, _p(_int), _c.c_void_p],
    "qoraSetExtensionData": [_int, _int, _int, _int, _c.c_void_p],
    "qoraSeekNextCase": [_int, _int],
    "qoraWholeCaseIn": [_int, _c.c_void_p],
    "qoraWholeCaseOut": [_int, _c.c_void_p],
}
# Calls that other parts of the library may not offer yet: used when present.
_OPTIONAL = {
    "qoraSetInterfaceEncoding": [_int],
    "qoraSetFileAttributes": [_int, _p(_str), _p(_str), _int],
    "qoraSetVarAttributes": [_int, _str, _p(_str), _p(_str), _int],
}


def _load():
    lib, library_path = _open_library()
    for table, required in ((_PROTOTYPES, True), (_OPTIONAL, False)):
        for name, argtypes in table.items():
            if not required and not hasattr(lib, name):
                continue
            call = getattr(lib, name)
            call.argtypes, call.restype = argtypes, _int
    loops = _case_loops(library_path)
    columns = [_c.c_int, _c.c_void_p, _c.c_void_p, _c.c_void_p, _c.c_void_p, _p(_c.c_int64)]
    for loop in (loops.qoraio_read_columns, loops.qoraio_write_columns):
        loop.argtypes = [_c.c_void_p, _int, _c.c_void_p, _c.c_int64, _int, _c.c_int64] + columns
        loop.restype = _int
    loops.qoraio_read_numbers.argtypes = [_c.c_void_p, _int, _c.c_void_p, _c.c_int64, _int, _p(_c.c_int64)]
    loops.qoraio_read_numbers.restype = _int
    loops.qoraio_column_formats.argtypes = [_c.c_int64, _int] + [_c.c_void_p] * 3 + [_c.c_int64] + [_c.c_void_p] * 2
    loops.qoraio_column_formats.restype = None
    return lib, loops


lib, loops = _load()


# Kinds of number the case loops write as doubles, in the order of the
# loops' own list, doubles first (0).
NUMBER_KINDS = {np.dtype(t): -kind
                for kind, t in enumerate(["f8", "i1", "i2", "i4", "i8", "u1", "u2", "u4", "u8", "f4"])}
NUMBER_KINDS[np.dtype(bool)] = NUMBER_KINDS[np.dtype("u1")]


def pointers(arrays):
    """Addresses, strides and sizes of 1-D arrays, for the case loops: a
    size is minus the kind for numbers, else the bytes of a value."""
    return (np.array([a.ctypes.data for a in arrays], np.intp), np.array([a.strides[0] for a in arrays], np.int64),
            np.array([a.itemsize if a.dtype.kind == "S" else NUMBER_KINDS[a.dtype] for a in arrays], np.intc))


def move_cases(loop, call, h, case_units, cases, arrays, places):
    """Runs a case loop of the package between the library's whole-case call
    and 1-D arrays, each starting at the case unit of `places`: arrays of
    numbers (of NUMBER_KINDS; float64 alone where cases are read) hold
    numbers, NaN system-missing; bytes arrays hold bytes as they are. The
    number of cases moved and the status."""
    tile = np.empty((max(1, min(cases, TILE_BYTES // (case_units * 8))), case_units))
    addresses, strides, sizes = pointers(arrays)
    places = np.array(places, np.intc)
    done = ctypes.c_int64()
    status = loop(ctypes.cast(call, ctypes.c_void_p), h, tile.ctypes.data, len(tile), case_units, cases, len(arrays),
                  addresses.ctypes.data, strides.ctypes.data, sizes.ctypes.data, places.ctypes.data,
                  ctypes.byref(done))
    return done.value, status


def has(name):
    """Whether the library offers an optional call."""
    return hasattr(lib, name)


def _interface_encoding():
    """UTF-8 where the library can be switched to it; otherwise the code page
    of the locale, which the library takes from the environment at load."""
    if has("qoraSetInterfaceEncoding") and lib.qoraSetInterfaceEncoding(1) == 0:
        return "utf-8"
    return locale.nl_langinfo(locale.CODESET) or "ascii"


ENCODING = _interface_encoding()


def text(value):
    """Bytes of the interface as a Python str."""
    return value.decode(ENCODING, "replace") if value is not None else None


def encoded(value):
    """A Python str as bytes of the interface; text the encoding cannot hold
    is refused rather than stored altered."""
    try:
        return value.encode(ENCODING)
    except UnicodeEncodeError as error:
        raise ValueError("%r cannot be written in %s" % (value, ENCODING)) from error


def raw(value):
    """A Python str as a text argument of a call. The library reads it up to
    its first NUL, so a text holding one is refused rather than cut."""
    data = encoded(value)
    if b"\0" in data:
        raise ValueError("%r holds a NUL character, which the file's texts cannot keep" % value)
    return data


def file_name(path):
    return os.fsencode(os.fspath(path))


@contextlib.contextmanager
def spooled(source):
    """The file name of a path; a readable binary file-like object is copied
    into a temporary file first, as the library opens files by name."""
    if not hasattr(source, "read"):
        yield file_name(source)
        return
    with tempfile.TemporaryDirectory(prefix="qoraio-") as folder:
        name = os.path.join(folder, "data")
        with open(name, "wb") as copy:
            shutil.copyfileobj(source, copy)
        yield file_name(name)
