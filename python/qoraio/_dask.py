"""A file as a Dask DataFrame: each partition is a range of cases that the
worker computing it reads by seeking, so partitions are read in parallel
wherever the workers see the file."""

import math
import os
import uuid

import pandas as pd

from ._dictionary import units
from ._read import read, read_meta

_PARTITION_BYTES = 64 << 20  # of case data, when npartitions is not given


def read_dask(path, npartitions=None, columns=None, **options):
    """The cases of the file as a dask.dataframe.DataFrame of npartitions
    case ranges (by default about 64 MB of cases each), indexed from 0 as
    `read` numbers them; options (labels, convert_missing) go to `read`.
    The path must name the same file on every worker."""
    import dask.dataframe as dd

    if hasattr(path, "read"):
        raise TypeError("read_dask needs a path that every worker can open, not a file-like object")
    path = os.path.abspath(os.fspath(path))
    meta = read_meta(path)
    count = meta["case_count"]
    if count is None:  # cases can only be counted by reading them all
        count = len(read(path, columns=[]))
    if npartitions is None:
        case_bytes = 8 * sum(units(v["width"]) for v in meta["variables"])
        npartitions = math.ceil(count * case_bytes / _PARTITION_BYTES)
    npartitions = max(1, min(int(npartitions), count))
    bounds = [count * i // npartitions for i in range(npartitions + 1)]
    empty = read(path, columns=columns, cases=(0, 0), **options)
    divisions = bounds[:-1] + [max(count - 1, 0)]
    # One layer of reads, which Dask fuses with what follows part by part
    # (a sum, a selection): each part then goes from its read to its
    # result in one task, and the workers keep and weigh no frame of a whole
    # part. The random token keeps a file read again (perhaps changed) apart
    # from results still held of an earlier read.
    # Whole numbers come as int64 or, in a part with a missing value, float64.
    return dd.from_map(_cases, bounds[:-1], bounds[1:], args=(path, columns, options), meta=empty,
                       divisions=divisions, label="read_dask", token=uuid.uuid4().hex, enforce_metadata=False)


def _cases(start, stop, path, columns, options):
    frame = read(path, columns=columns, cases=(start, stop), **options)
    frame.index = pd.RangeIndex(start, start + len(frame))
    return frame
