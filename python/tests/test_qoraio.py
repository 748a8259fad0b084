import ctypes.util
import datetime
import io
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import qoraio
from qoraio._lib import ENCODING, STATUSES, raw

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "examples" / "sample.qsf"


def test_status_table_matches_the_public_header():
    header = (ROOT / "api" / "qoraio32.h").read_text()
    defined = {int(n): name for name, n in re.findall(r"#define (QORA_STATUS_\w+) (\d+)", header)}
    del defined[0]
    assert {code: name for code, (name, _) in STATUSES.items()} == defined


def _frame():
    accent = "é" if ENCODING.lower().replace("-", "") == "utf8" else "e"
    return pd.DataFrame({
        "Score": [1.5, np.nan, -2.25, 1e10],
        "Count": np.array([1, 2, 3, 40000], np.int64),
        "Town": ["Paris", "", "Lyon  x", "N" + accent + "mes"],
        "Long": ["a" * 600, "b", "", "c" * 300],
        "Born": pd.to_datetime(["1970-01-01", None, "2000-02-29", "1700-01-01"]),
        "Seen": pd.to_datetime(["2020-05-01 12:30:15.5", "2021-01-01", None, "1999-12-31 23:59:59"]),
        "Sex": pd.Categorical(["m", "f", None, "m"], categories=["m", "f"]),
        "YEAR_": np.arange(2000, 2004),  # a date variable (kind 2) after 81 value units
        "DATE_": ["a", "b", "c", "d"],  # and the key (kind 11) after it
    })


FILE_ITEMS = {
    "id_string": "Round trip",
    "weight": "Count",
    "attributes": {"Source": "test", "Note[1]": "a", "Note[2]": "b"},
    "multiple_response_sets": "$both=C 4 Both Score Count\n",
    "variable_sets": "Places= Town Long\n",
    "date_variables": [0, 1, 1, 1, 1, 1, 82, 2, 1, 83, 11, 0],
    # Text info, KIV data and its identifier, and a subtype of no meaning here.
    "extension_records": {8: {"element_size": 1, "data": b"kiv\0\1"}, 10: {"element_size": 1, "data": b"info"},
                          12: {"element_size": 1, "data": b"{guid}"}, 30: {"element_size": 4, "data": bytes(8)}},
}
META = {
    **FILE_ITEMS,
    "variables": [
        {"name": "Score", "label": "The score", "missing_values": [99.0], "missing_range": (-9.0, -5.0),
         "measure": 3, "alignment": 2, "column_width": 12, "print_format": (5, 10, 3)},
        {"name": "Town", "width": 8, "value_labels": {"Paris": "Capital"}, "missing_values": ["none"]},
        {"name": "Count", "value_labels": {1.0: "one", 2.0: "two"}},
    ],
}


@pytest.mark.parametrize("compress", [True, False])
def test_a_frame_and_its_dictionary_round_trip(tmp_path, compress):
    frame, path = _frame(), tmp_path / "rt.qsf"
    qoraio.write(frame, path, meta=META, compress=compress)
    back = qoraio.read(path, labels=True)
    towns = ["Capital"] + frame.Town.tolist()[1:]
    expected = frame.assign(Count=pd.Categorical(["one", "two", "3", "40000"], categories=["one", "two", "3", "40000"]),
                            Town=pd.Categorical(towns, categories=["Capital"] + sorted(towns[1:])))
    pd.testing.assert_frame_equal(back, expected)

    meta = qoraio.read_meta(path)
    assert {k: meta[k] for k in FILE_ITEMS} == FILE_ITEMS
    assert (meta["compressed"], meta["case_count"]) == (compress, 4)
    score, count, town, long_, born, seen, sex, _, _ = meta["variables"]
    assert {k: score[k] for k in META["variables"][0]} == META["variables"][0]
    assert (town["width"], town["value_labels"], town["missing_values"]) == (8, {"Paris": "Capital"}, ["none"])
    inferred = (count["print_format"], long_["width"], born["print_format"], seen["print_format"])
    assert inferred == ((5, 8, 0), 600, (20, 11, 0), (22, 20, 0))
    assert sex["value_labels"] == {1.0: "m", 2.0: "f"}

    # The frame with labels and the dictionary read back write the same file again.
    qoraio.write(back, tmp_path / "again.qsf", meta=meta, compress=compress)
    assert qoraio.read_meta(tmp_path / "again.qsf") == meta
    pd.testing.assert_frame_equal(qoraio.read(tmp_path / "again.qsf"), qoraio.read(path))


def test_case_ranges_read_as_slices(tmp_path):
    frame = pd.DataFrame({"N": np.arange(100.0), "S": ["s%d" % i for i in range(100)]})
    qoraio.write(frame, tmp_path / "r.qsf")
    for start, stop in [(10, 20), (95, None), (-5, None), (0, 0), (200, 300), (None, 3)]:
        part = qoraio.read(tmp_path / "r.qsf", cases=(start, stop))
        pd.testing.assert_frame_equal(part, frame[start:stop].reset_index(drop=True))
    assert list(qoraio.read(tmp_path / "r.qsf", columns=["S", "N"]).columns) == ["S", "N"]
    with pytest.raises(KeyError):
        qoraio.read(tmp_path / "r.qsf", columns=["Nope"])


@pytest.mark.parametrize("compress", [True, False])
def test_chunks_and_chosen_columns_read_as_the_whole_file(tmp_path, monkeypatch, compress):
    frame = pd.DataFrame({"N": np.arange(1000.0) / 4, "S": ["s%d" % (i % 7) for i in range(1000)], "L": np.arange(1000) % 3})
    qoraio.write(frame, tmp_path / "c.qsf", meta={"variables": [{"name": "L", "value_labels": {0: "zero", 1: "one"}}]},
                 compress=compress)
    whole = qoraio.read(tmp_path / "c.qsf", labels=True)
    chunks = []
    for chunk in qoraio.read(tmp_path / "c.qsf", chunksize=300, labels=True):
        chunks.append(chunk)
        qoraio.read_meta(tmp_path / "c.qsf")  # the open file holds no lock between chunks
    assert [len(c) for c in chunks] == [300, 300, 300, 100]
    pd.testing.assert_frame_equal(pd.concat(chunks), whole)
    monkeypatch.setattr(qoraio._lib, "TILE_BYTES", 100)  # a few cases per pass
    for columns in (["S", "N"], ["L"], []):
        part = qoraio.read(tmp_path / "c.qsf", columns=columns, cases=(5, 995))
        pd.testing.assert_frame_equal(part, frame[columns][5:995].reset_index(drop=True))


@pytest.mark.parametrize("order", ["C", "F"])
def test_numbers_interleaved_or_in_columns_round_trip_across_tiles(tmp_path, monkeypatch, order):
    values = np.random.default_rng(5).normal(size=(500, 11)) * 1e5
    values[::7, 3], values[4, 5], values[9, 5], values[:, 10] = np.nan, np.inf, -np.inf, 2.5
    frame = pd.DataFrame(np.asarray(values, order=order), columns=["X%d" % i for i in range(11)])
    monkeypatch.setattr(qoraio._lib, "TILE_BYTES", 1000)  # eleven cases a tile
    for compress in (True, False):
        qoraio.write(frame, tmp_path / "n.qsf", compress=compress)
        pd.testing.assert_frame_equal(qoraio.read(tmp_path / "n.qsf"), frame)
        pd.testing.assert_frame_equal(qoraio.read(tmp_path / "n.qsf", columns=["X9", "X3"]), frame[["X9", "X3"]])
    # NaN is stored as system-missing, whichever way the cases were moved.
    cases = np.frombuffer((tmp_path / "n.qsf").read_bytes()[-values.nbytes:], np.uint64).reshape(values.shape)
    assert (cases[np.isnan(values)] == 0xFFEFFFFFFFFFFFFF).all() and not np.isnan(cases.view(np.float64)).any()
    # The widths of the formats count finite values alone.
    widths = [v["print_format"][1] for v in qoraio.read_meta(tmp_path / "n.qsf")["variables"]]
    assert widths[5] == len("%d" % np.abs(values[np.isfinite(values[:, 5]), 5]).max()) + 18 and widths[10] == 8


def test_read_dask_on_two_worker_processes_equals_read(tmp_path):
    distributed = pytest.importorskip("distributed")
    frame = pd.DataFrame({"N": np.arange(5000) * 0.5, "I": np.arange(5000), "S": ["s%d" % (i % 13) for i in range(5000)]})
    qoraio.write(frame, tmp_path / "c.qsf")
    qoraio.write(frame, tmp_path / "r.qsf", compress=False)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        for name in ("c.qsf", "r.qsf"):
            lazy = qoraio.read_dask(tmp_path / name, npartitions=3)
            assert lazy.npartitions == 3
            pd.testing.assert_frame_equal(lazy.compute(), qoraio.read(tmp_path / name))
            part = qoraio.read_dask(tmp_path / name, npartitions=4, columns=["S"]).partitions[2].compute()
            pd.testing.assert_frame_equal(part, frame[["S"]][2500:3750])


def test_the_readme_recipe_keeps_every_value_and_definition(tmp_path):
    with pytest.warns(qoraio.DateRangeWarning, match="Born: 1 dates"):  # 14 October 1582
        frame, meta = qoraio.read(SAMPLE), qoraio.read_meta(SAMPLE)
    # Its date variables name Id as a cycle, which the library refuses: the
    # file is written without them, and says so.
    with pytest.warns(qoraio.LeftOutWarning, match=re.escape("date variables %s" % meta["date_variables"])):
        qoraio.write(frame, tmp_path / "copy.qsf", meta=meta)
    with pytest.warns(qoraio.DateRangeWarning):
        pd.testing.assert_frame_equal(qoraio.read(tmp_path / "copy.qsf"), frame)
    assert qoraio.read_meta(tmp_path / "copy.qsf") == {**meta, "date_variables": None}
    # Sets that name variables left out of the frame lose them, and say so.
    with pytest.warns(qoraio.LeftOutWarning) as left_out:
        qoraio.write(frame.drop(columns=["Score", "City"]), tmp_path / "fewer.qsf", meta=meta)
    kept, said = qoraio.read_meta(tmp_path / "fewer.qsf"), " ".join(str(w.message) for w in left_out)
    assert all("is read as %r" % kept[item] in said for item in ("multiple_response_sets", "variable_sets"))
    # User-missing values (Sex 9, Score -99 to -1) are kept unless converted.
    with pytest.warns(qoraio.DateRangeWarning):
        converted = qoraio.read(SAMPLE, convert_missing=True)
    user_missing = (frame.Sex == 9) | frame.Score.between(-99, -1)
    assert user_missing.sum() >= 2
    assert (converted.Sex.isna() | converted.Score.isna()).tolist() == (
        user_missing | frame.Sex.isna() | frame.Score.isna()).tolist()


def test_the_sample_file_reads_as_the_dump_tool_prints_it():
    build = Path(os.environ.get("QORAIO_LIBRARY", ROOT / "build"))
    dump = subprocess.run([build / "tools" / "qoradump", "--cases", SAMPLE], capture_output=True, check=True).stdout
    expected = pd.read_csv(io.BytesIO(dump), dtype=str, keep_default_na=False)
    with pytest.warns(qoraio.DateRangeWarning):
        frame = qoraio.read(SAMPLE)
    assert list(frame.columns) == list(expected.columns)
    for name in frame.columns:
        got = frame[name]
        if name == "Born":
            shown = got.map(lambda d: "" if d is None else d.isoformat())
        elif got.dtype == object:
            shown = got
        else:
            shown = got.map(lambda x: "" if np.isnan(x) else "%g" % x)
        assert shown.tolist() == expected[name].tolist(), name


def test_bad_files_raise_with_the_status_name(tmp_path):
    data = SAMPLE.read_bytes()
    cases = [("missing.qsf", None), ("empty.qsf", b""), ("noise.qsf", b"$FL2" + bytes(range(256)) * 4),
             ("half.qsf", data[: len(data) // 2]), ("cut.qsf", data[:-40])]
    for name, content in cases:
        if content is not None:
            (tmp_path / name).write_bytes(content)
        with pytest.raises(qoraio.QoraError) as error:
            qoraio.read(tmp_path / name)
        assert error.value.name.startswith("QORA_STATUS_") and error.value.name in str(error.value)

    # A header that claims more cases than the file holds yields those it holds.
    qoraio.write(pd.DataFrame({"A": np.arange(50.0)}), tmp_path / "raw.qsf", compress=False)
    data = bytearray((tmp_path / "raw.qsf").read_bytes())
    data[80:84] = (2**31 - 1).to_bytes(4, sys.byteorder)
    (tmp_path / "raw.qsf").write_bytes(data)
    assert qoraio.read(tmp_path / "raw.qsf").A.tolist() == list(range(50))


@pytest.mark.parametrize("frame, refusal", [
    (pd.DataFrame({"span": pd.to_timedelta([1], "s")}), "'span' holds time spans"),
    (pd.DataFrame({"mix": ["a", 1]}), "'mix' holds values of types int, str"),
    (pd.DataFrame({"big": np.array([1, 2**53 + 1], np.int64)}), "'big' holds 9007199254740993"),
    (pd.DataFrame({"neg": pd.array([None, -(2**53) - 1], "Int64")}), "'neg' holds -9007199254740993"),
    (pd.DataFrame({"top": np.array([2**64 - 1], np.uint64)}), "'top' holds 18446744073709551615"),
    (pd.DataFrame({"raw": [b"abc", "x"]}), "'raw' holds bytes"),
    (pd.DataFrame({"cat": pd.Categorical(["a\0b"])}), "'a\\x00b' holds a NUL character"),
])
def test_a_refused_frame_leaves_an_earlier_file_as_it_was(tmp_path, frame, refusal):
    (tmp_path / "kept.qsf").symlink_to("data.qsf")
    exact = [2**60, -(2**53)]  # 64-bit integers a double holds are written
    qoraio.write(pd.DataFrame({"A": np.array(exact, np.int64)}), tmp_path / "kept.qsf")
    with pytest.raises((TypeError, ValueError), match=re.escape(refusal)):
        qoraio.write(frame, tmp_path / "kept.qsf")
    assert qoraio.read(tmp_path / "data.qsf").A.tolist() == exact
    assert sorted(p.name for p in tmp_path.iterdir()) == ["data.qsf", "kept.qsf"]
    assert (tmp_path / "kept.qsf").is_symlink()
    # Allowing the loss of 64-bit precision writes the nearest doubles, with a
    # warning naming the column, and changes no other refusal.
    if frame.dtypes.iloc[0].kind not in "iu":
        with pytest.raises((TypeError, ValueError), match=re.escape(refusal)):
            qoraio.write(frame, tmp_path / "kept.qsf", allow_int64_loss=True)
        return
    with pytest.warns(qoraio.PrecisionLossWarning, match=re.escape(refusal)):
        qoraio.write(frame, tmp_path / "kept.qsf", allow_int64_loss=True)
    np.testing.assert_array_equal(qoraio.read(tmp_path / "kept.qsf").iloc[:, 0].to_numpy(np.float64),
                                  frame.iloc[:, 0].to_numpy(np.float64, na_value=np.nan))


@pytest.mark.parametrize("frame, meta, warning, written", [
    (pd.DataFrame({"1st": [1.0], "a b": [2.0], "A_B": [3.0], "n\0ul": [4.0]}), {}, qoraio.RenamedVariableWarning,
     lambda path: list(qoraio.read(path).columns) == ["V1st", "a_b_2", "A_B", "n_ul"]),
    (pd.DataFrame({"x": [1.0]}), {"variables": [{"name": "x", "label": "\u00e9" * 200, "value_labels": {1: "e" * 130}}]},
     qoraio.TruncatedLabelWarning, lambda path: [(v["label"], v["value_labels"]) for v in qoraio.read_meta(path)[
         "variables"]] == [(raw("\u00e9" * 200)[:256].decode(ENCODING, "ignore"), {1.0: "e" * 120})]),
    (pd.DataFrame({"t": pd.to_datetime(["2020-01-01 12:00"]).tz_localize("Europe/Paris")}), {}, qoraio.TimezoneWarning,
     lambda path: qoraio.read(path).t.tolist() == [pd.Timestamp("2020-01-01 11:00")]),
])
def test_changes_are_warned_or_refused_when_strict(tmp_path, frame, meta, warning, written):
    if ENCODING.lower().replace("-", "") != "utf8" and meta:
        pytest.skip("the label is UTF-8 text")
    with pytest.warns(warning):
        qoraio.write(frame, tmp_path / "w.qsf", meta=meta)
    assert written(tmp_path / "w.qsf")
    with pytest.raises(ValueError):
        qoraio.write(frame, tmp_path / "strict.qsf", meta=meta, strict=True)
    assert not (tmp_path / "strict.qsf").exists()


def test_integers_floats_indexes_and_far_dates_come_back_as_written(tmp_path):
    frame = pd.DataFrame({
        "I": np.array([1, -7, 2**31 - 1], np.int32), "F": [0.5, 1234567.125, -3.0],
        "D": [datetime.date(1582, 10, 14), None, datetime.date(9999, 12, 31)],
        "T": [datetime.datetime(1600, 1, 1, 12, 30, 15, 250000), None, datetime.datetime(2000, 1, 1)],
        "K": pd.Categorical([30, 10, 30]),
        # Every other kind of number the case loops write as doubles.
        "I1": np.array([-128, 0, 127], np.int8), "I2": np.array([-32768, 1, 32767], np.int16),
        "I8": np.array([-(2**53), 0, 2**53], np.int64), "U1": np.array([0, 1, 255], np.uint8),
        "U2": np.array([0, 7, 65535], np.uint16), "U4": np.array([0, 9, 2**32 - 1], np.uint32),
        "U8": np.array([0, 3, 2**53], np.uint64), "B": [True, False, True],
        "F4": np.array([0.5, np.nan, -1234.25], np.float32),
    }, index=pd.Index([10, 20, 30], name="key"))
    qoraio.write(frame, tmp_path / "n.qsf")
    with pytest.warns(qoraio.DateRangeWarning):
        back = qoraio.read(tmp_path / "n.qsf")
    whole = {name: np.int64 for name in frame if frame[name].dtype.kind in "iub" or name == "K"}
    pd.testing.assert_frame_equal(back, frame.reset_index().astype({**whole, "F4": np.float64}))
    formats = [v["print_format"] for v in qoraio.read_meta(tmp_path / "n.qsf")["variables"]]
    assert formats == [(5, 8, 0), (5, 11, 0), (5, 12, 3), (20, 11, 0), (22, 20, 0), (5, 8, 0), (5, 8, 0), (5, 8, 0),
                       (5, 17, 0), (5, 8, 0), (5, 8, 0), (5, 11, 0), (5, 17, 0), (5, 8, 0), (5, 8, 2)]
    qoraio.write(frame, tmp_path / "n.qsf", write_index=False)
    assert qoraio.read_meta(tmp_path / "n.qsf")["variables"][0]["name"] == "I"


def test_file_like_objects_are_read_and_written():
    frame, buffer = pd.DataFrame({"A": [1.5, 2.5], "S": ["x", "y"]}), io.BytesIO()
    qoraio.write(frame, buffer, meta={"variables": [{"name": "A", "label": "a"}]})
    pd.testing.assert_frame_equal(qoraio.read(io.BytesIO(buffer.getvalue())), frame)
    assert qoraio.read_meta(io.BytesIO(buffer.getvalue()))["variables"][0]["label"] == "a"
    with open(SAMPLE, "rb") as sample:
        assert qoraio.read_meta(sample) == qoraio.read_meta(SAMPLE)


def test_pip_installs_a_package_that_reads_from_any_folder(tmp_path):
    source, venv, elsewhere = tmp_path / "src", tmp_path / "venv", tmp_path / "elsewhere"
    # A copy, so that the build leaves the source tree as it was.
    shutil.copytree(ROOT / "python", source, ignore=shutil.ignore_patterns("tests", "build", "*.so", "__pycache__"))
    elsewhere.mkdir()
    # The build tools run without the sanitizer runtime the tests may preload.
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "PYTHONPATH")}
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True, env=env)
    subprocess.run([venv / "bin" / "python", "-m", "pip", "install", "-q", "--no-index", "--no-build-isolation",
                    source], check=True, env=env, capture_output=True)
    script = "import qoraio, qoraio._lib as l; print(l.lib._name, l.loops._name, len(qoraio.read(%r)))" % str(SAMPLE)

    def run(python=venv / "bin" / "python", **settings):
        run_env = {**env, "LD_PRELOAD": os.environ.get("LD_PRELOAD", ""), **settings}
        return subprocess.run([python, "-c", script], cwd=elsewhere, env=run_env, capture_output=True, text=True)

    library = Path(qoraio._lib.lib._name).resolve()
    done = run(QORAIO_LIBRARY=str(library))
    assert done.returncode == 0, done.stderr
    assert done.stdout.split()[1:] == [str(next((venv / "lib").glob("*/site-packages/qoraio/_cases*.so"))), "12"]
    if not ctypes.util.find_library("qoraio32"):
        assert "set QORAIO_LIBRARY" in run(QORAIO_LIBRARY=str(tmp_path / "nowhere.so")).stderr

    # What `make install` installs finds its own library, whatever QORAIO_LIBRARY says.
    subprocess.run(["cmake", "--install", library.parent, "--prefix", tmp_path / "prefix"], check=True, env=env,
                   capture_output=True)
    package = next((tmp_path / "prefix").glob("lib/python3*/dist-packages"))
    done = run(sys.executable, PYTHONPATH=str(package), QORAIO_LIBRARY=str(tmp_path / "nowhere.so"))
    assert done.returncode == 0, done.stderr
    assert Path(done.stdout.split()[0]).resolve().parent == tmp_path / "prefix" / "lib" and "12" in done.stdout
