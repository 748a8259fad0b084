"""Reading and writing a 200 MiB file of numeric variables through the Python
package, beside NumPy moving the same bytes: numpy.fromfile of the file's
case data (the floor for getting those bytes into Python) and
numpy.ndarray.tofile of the same array. Figures are bytes of case data per
second, best of a few runs, with the page cache warm, and beside the ratio
of times that of processor times, which other work on a shared machine
sways less. Every write makes a new file, the earlier one being removed
before the clock starts: writing over a file gives back its pages inside
the timed call, in the truncation of tofile but in the rename of the
package (which keeps the old file until the new one is complete), and the
file system may start writing the new file out at that rename. The "calls"
line is the library's own share: the same cases moved by the package's C
case loop between one block and the exported calls, with no DataFrame on
either side. Then the peak memory (tracemalloc, which sees NumPy's buffers)
of reading one of the 100 variables, and the time of a read with
labels=True beside a plain read of 10 labelled variables. Last, the sums of
a 1 GB file's variables through read_dask on two local worker processes,
beside read, and beside two plain processes that each read half of the cases
with read(cases=...): what two readers give on this machine without Dask.

    python3 bench/python_bench.py          (after building into build/)
"""

import ctypes
import multiprocessing
import os
import sys
import tempfile
import time
import tracemalloc
from pathlib import Path

import numpy as np
import pandas as pd

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "python"))
import qoraio  # noqa: E402
from qoraio._lib import TILE_BYTES, lib, loops, move_cases  # noqa: E402

VARIABLES, CASES = 100, 262144  # 200 MiB of case data, as the C benchmarks
RUNS = 3


def best(action, output=None):
    """The shortest time and the shortest processor time (of this process,
    its own and the system's on its behalf) of a few runs of action, each
    into a new output file when one is named."""
    times, processor = [], []
    for _ in range(RUNS):
        if output and os.path.exists(output):
            os.remove(output)
        start, start_processor = time.perf_counter(), time.process_time()
        action()
        times.append(time.perf_counter() - start)
        processor.append(time.process_time() - start_processor)
    return min(times), min(processor)


def report(what, seconds, floor_seconds, target):
    """Speeds and their ratio, then the ratio of processor times, which
    other work on a shared machine sways less."""
    size = VARIABLES * CASES * 8
    print("%-8s qoraio %7.0f MB/s   numpy %7.0f MB/s   %3.0f%% of numpy, %3.0f%% in processor time (target %d%%)"
          % (what, size / seconds[0] / 1e6, size / floor_seconds[0] / 1e6, 100 * floor_seconds[0] / seconds[0],
             100 * floor_seconds[1] / seconds[1], target))


def whole_cases(block):
    """The block's cases as one column of whole cases, which the case loop
    copies as they are."""
    return [block.view("S%d" % (VARIABLES * 8)).ravel()]


def calls_read(path, block):
    h = ctypes.c_int()
    lib.qoraOpenRead(path.encode(), ctypes.byref(h))
    done, _ = move_cases(loops.qoraio_read_columns, lib.qoraWholeCaseIn, h.value, VARIABLES, CASES,
                         whole_cases(block), [0])
    lib.qoraCloseRead(h.value)
    assert done == CASES


def calls_write(path, block):
    h = ctypes.c_int()
    lib.qoraOpenWrite(path.encode(), ctypes.byref(h))
    for i in range(VARIABLES):
        lib.qoraSetVarName(h.value, b"V%d" % (i + 1), 0)
    lib.qoraCommitHeader(h.value)
    move_cases(loops.qoraio_write_columns, lib.qoraWholeCaseOut, h.value, VARIABLES, CASES, whole_cases(block), [0])
    lib.qoraCloseWrite(h.value)


def main():
    values = np.random.default_rng(1).random((CASES, VARIABLES)) * 1000
    frame = pd.DataFrame(values, columns=["V%d" % (i + 1) for i in range(VARIABLES)])
    with tempfile.TemporaryDirectory() as folder:
        path, plain = os.path.join(folder, "bench.qsf"), os.path.join(folder, "plain.bin")
        write = best(lambda: qoraio.write(frame, path, compress=False), path)
        tofile = best(lambda: values.tofile(plain), plain)
        report("write", write, tofile, 60)
        report("  calls", best(lambda: calls_write(plain + ".qsf", values), plain + ".qsf"), tofile, 60)
        offset = os.path.getsize(path) - values.nbytes  # the case data ends the file
        read = best(lambda: qoraio.read(path))
        fromfile = best(lambda: np.fromfile(path, np.float64, offset=offset))
        report("read", read, fromfile, 90)
        report("  calls", best(lambda: calls_read(path, np.empty_like(values))), fromfile, 90)
        assert np.array_equal(qoraio.read(path).to_numpy(), values)
        tracemalloc.start()
        qoraio.read(path, columns=["V50"])
        peak = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
        print("columns= one of %d: peak %.1f MB, %.2f of the column (%.1f MB) and a chunk (%.1f MB) (target 1.2)"
              % (VARIABLES, peak / 1e6, peak / (CASES * 8 + TILE_BYTES), CASES * 8 / 1e6, TILE_BYTES / 1e6))
        codes = pd.DataFrame(np.random.default_rng(2).integers(1, 6, (CASES, 10)), columns=["C%d" % i for i in range(10)])
        labels = {"variables": [{"name": c, "value_labels": {v: "label %d" % v for v in range(1, 6)}} for c in codes]}
        qoraio.write(codes, path, meta=labels)
        plain, labelled = best(lambda: qoraio.read(path))[0], best(lambda: qoraio.read(path, labels=True))[0]
        print("labels=True %.2fx the time of a plain read (target at most 1.3x)" % (labelled / plain))
        dask_figure(path)


def dask_figure(path):
    try:
        import distributed
    except ImportError:
        print("read_dask: skipped, python3-distributed is not installed")
        return
    values = np.random.default_rng(3).random((CASES * 5, VARIABLES))
    qoraio.write(pd.DataFrame(values, columns=["V%d" % (i + 1) for i in range(VARIABLES)]), path, compress=False)
    del values
    halves = [(path, 0, CASES * 5 // 2), (path, CASES * 5 // 2, CASES * 5)]
    # The processes start before the cluster's threads, which a fork must not copy.
    with multiprocessing.get_context("forkserver").Pool(2) as pool, \
            distributed.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        one = best(lambda: qoraio.read(path).sum())[0]
        two = best(lambda: qoraio.read_dask(path).sum().compute())[0]
        split = best(lambda: sum(pool.map(half_sums, halves)))[0]
    print("read_dask 1 GB, 2 workers: %.2fx the speed of one read (target at least 1.5x); two processes each "
          "reading half: %.2fx" % (one / two, one / split))


def half_sums(part):
    path, start, stop = part
    return qoraio.read(path, cases=(start, stop)).sum()


if __name__ == "__main__":
    main()
