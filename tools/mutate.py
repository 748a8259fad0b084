#!/usr/bin/env python3
"""Measures how many small faults the test suite catches.

Applies one change at a time to the library's sources and headers (a flipped
comparison, a dropped byte swap, a constant off by one, a skipped statement,
a swapped logical operator or boolean), rebuilds the test executables and
runs every test against it. A mutant is killed when any test fails, crashes
or hangs past the timeout.

The sample is drawn with a fixed seed and written to a file (file, line,
mutation, the line as it was); `--sample FILE` runs such a file again, so
two runs try the same mutants even after lines above them have moved.

The mutants are applied to a copy of the work tree under the build folder,
so the work tree can be edited while a run goes on. A mutant that compiles
to the same objects as the original (a Windows-only branch on Linux, an
unused inline) cannot be told apart by any test here: it is counted apart.
"""

import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIRS = ["api", "datasource/src", "qoramb", "platform"]
SUITES = ["qoramb_tests", "datasource_tests", "api_tests"]
# What the copy needs to configure and build the suites.
TREE_PARTS = SOURCE_DIRS + ["CMakeLists.txt", "cmake", "tests", "tools", "python", "examples"]
NICE = ["nice", "-n", "10"]

# Spaces around the operator keep template brackets, shifts and arrows out.
FLIPS = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ",
         " == ": " != ", " != ": " == ", " && ": " || ", " || ": " && "}
FLIP_RE = re.compile("|".join(re.escape(k) for k in sorted(FLIPS, key=len, reverse=True)))
BOOL_RE = re.compile(r"\b(true|false)\b")
INT_RE = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")
SWAP_CALL_RE = re.compile(r"\bSwapBytes\(")
STATEMENT_END = (";", "{", "}", ":")
# Deleting a declaration only breaks the build; such lines are left alone.
DECLARATION_RE = re.compile(r"^\s*((const|static|constexpr)\s+)*[\w:]+(<[^;]*>)?[\s*&]+\w+\s*[={(;\[]")


def code_only(line):
    """The line with string and character literals and comments blanked."""
    out, quote, i = [], None, 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                out.append("  ")
                i += 2
                continue
            out.append(" " if c != quote else c)
            quote = None if c == quote else quote
        elif c in "\"'":
            quote = c
            out.append(c)
        elif line.startswith("//", i):
            break
        else:
            out.append(c)
        i += 1
    return "".join(out).ljust(len(line))


def closing_paren(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        depth += {"(": 1, ")": -1}.get(text[i], 0)
        if depth == 0:
            return i
    return None


def line_mutants(line, code, starts_statement):
    """(description, new line) for every change this line allows; a change
    that occurs twice on the line is told apart by a count (#2)."""
    found = []
    for m in FLIP_RE.finditer(code):
        new = FLIPS[m.group()]
        found.append((f"'{m.group().strip()}' -> '{new.strip()}'",
                      line[:m.start()] + new + line[m.end():]))
    for m in BOOL_RE.finditer(code):
        new = "false" if m.group() == "true" else "true"
        found.append((f"{m.group()} -> {new}", line[:m.start()] + new + line[m.end():]))
    for m in INT_RE.finditer(code):
        value = int(m.group())
        new = str(value + 1 if value == 0 or m.start() % 2 else value - 1)
        found.append((f"{value} -> {new}", line[:m.start()] + new + line[m.end():]))
    for m in SWAP_CALL_RE.finditer(code):
        end = closing_paren(code, m.end() - 1)
        if end is not None:
            found.append(("SwapBytes dropped", line[:m.start()] + "(void)0" + line[end + 1:]))
    stripped = code.strip()
    if (starts_statement and stripped.endswith(";") and stripped.count("(") == stripped.count(")")
            and not stripped.startswith(("return", "using", "typedef", "static_assert", "}"))
            and not DECLARATION_RE.match(code)):
        indent = line[:len(line) - len(line.lstrip())]
        found.append(("statement deleted", indent + ";\n"))
    seen, unique = {}, []
    for desc, new in found:
        seen[desc] = seen.get(desc, 0) + 1
        unique.append((desc if seen[desc] == 1 else f"{desc} #{seen[desc]}", new))
    return unique


def file_mutants(lines):
    """(line number, description, new line) for every mutant of a file."""
    mutants, in_block, prev_end = [], False, ";"
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if in_block or stripped.startswith("/*"):
            in_block = "*/" not in stripped
            continue
        if not stripped or stripped.startswith(("#", "//")):
            continue
        code = code_only(line.rstrip("\n")) + "\n"
        for desc, new in line_mutants(line, code, prev_end.endswith(STATEMENT_END)):
            mutants.append((number, desc, new))
        prev_end = code.strip() or prev_end
    return mutants


def read_lines(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8") as f:
        return f.readlines()


def library_files(root):
    for d in SOURCE_DIRS:
        for base, _, names in sorted(os.walk(os.path.join(root, d))):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(base, name), root)


def draw_sample(count, seed):
    """(file, line, mutation, the line's text) for a fixed random sample."""
    every = []
    for rel in library_files(ROOT):
        lines = read_lines(ROOT, rel)
        every.extend((rel, n, desc, lines[n - 1].strip()) for n, desc, _ in file_mutants(lines))
    return random.Random(seed).sample(every, count)


def write_sample(path, sample, seed):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"# tools/mutate.py --count {len(sample)} --seed {seed}: file, line, mutation, "
                "the line as it was (tab-separated)\n")
        for row in sample:
            f.write("\t".join(str(x) for x in row) + "\n")


def read_sample(path):
    with open(path, encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if not line.startswith("#")]
    return [(rel, int(n), desc, text) for rel, n, desc, text in rows if rel]


def locate(lines, number, text):
    """The line number the sampled line has now: where it was, or the nearest
    line with the same text; None when it is gone."""
    candidates = [i + 1 for i, line in enumerate(lines) if line.strip() == text]
    return min(candidates, key=lambda n: abs(n - number)) if candidates else None


def mutated_lines(root, rel, number, desc, text):
    lines = read_lines(root, rel)
    at = locate(lines, number, text)
    for n, d, new in file_mutants(lines) if at else []:
        if n == at and d == desc:
            return lines[:at - 1] + [new] + lines[at:]
    return None


def sync_tree(tree):
    """Copies the work tree's files that differ into the mutant tree, with the
    time of the copy, so that everything built from them is built again (a
    run that was killed may have left a mutant there); files that do not
    differ keep their times, so a second run rebuilds little. Files gone
    from the work tree go from the copy too, or a test file that was merged
    into another would still be built beside it."""
    listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "--"] + TREE_PARTS,
                            cwd=ROOT, check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    kept = set(listed)
    for part in TREE_PARTS:
        for folder, _, names in os.walk(os.path.join(tree, part)):
            for name in names:
                if os.path.relpath(os.path.join(folder, name), tree) not in kept:
                    os.remove(os.path.join(folder, name))
    for rel in listed:
        src, dst = os.path.join(ROOT, rel), os.path.join(tree, rel)
        if not os.path.isfile(src):
            continue
        with open(src, "rb") as f:
            data = f.read()
        if os.path.exists(dst):
            with open(dst, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)


def configure(tree, build):
    # No debug information and little optimisation: the mutants compile
    # faster, and the tests run long enough either way. The tools load the
    # library at run time, so a new library needs no new tools; the tests
    # are listed by this script, not after each link.
    cmd = ["cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=None",
           "-DCMAKE_CXX_FLAGS=-O1", "-DCMAKE_C_FLAGS=-O1", "-DCMAKE_LINK_DEPENDS_NO_SHARED=ON",
           "-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST",
           "-DPython3_EXECUTABLE=" + sys.executable]
    if shutil.which("ccache"):
        cmd += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
    if shutil.which("ld.lld"):
        cmd += ["-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld", "-DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld"]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def build_suites(build, jobs):
    cmd = NICE + ["cmake", "--build", build, "-j", str(jobs), "--target"] + SUITES
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def objects(build):
    """A digest of every object file, to tell a mutant that changes no code."""
    digest = {}
    for base, _, names in os.walk(build):
        for name in names:
            if name.endswith(".o"):
                with open(os.path.join(base, name), "rb") as f:
                    digest[os.path.join(base, name)] = hashlib.sha1(f.read()).hexdigest()
    return digest


def list_tests(exe):
    out = subprocess.run([exe, "--gtest_list_tests"], check=True, stdout=subprocess.PIPE,
                         text=True).stdout
    tests, suite = [], ""
    for line in out.splitlines():
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        else:
            tests.append(suite + line.split("#")[0].strip())
    return tests


FAILED_RE = re.compile(r"^\[  FAILED  \] ([^ ,\n]+\.[^ ,\n]+)", re.M)
RUN_RE = re.compile(r"^\[ RUN      \] (\S+)", re.M)


def run_job(exe, cwd, tests, timeout, excluded):
    """The tests of one job that fail, crash or hang. A crash ends the
    process; the tests after it run in a new one, so every killer is named."""
    failed, left = [], [t for t in tests if not (excluded and re.search(excluded, t))]
    while left:
        env = dict(os.environ, GTEST_FILTER=":".join(left))
        # A session of its own, so that a hang also ends the tools a test started.
        with subprocess.Popen(NICE + [exe], cwd=cwd, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace",
                              start_new_session=True) as p:
            try:
                out, hung = p.communicate(timeout=timeout)[0], False
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                out, hung = p.communicate()[0], True
        failed += [t for t in dict.fromkeys(FAILED_RE.findall(out)) if t not in failed]
        started = RUN_RE.findall(out)
        if hung:
            return failed + [(started[-1] if started else os.path.basename(exe)) + " (timeout)"]
        if p.returncode in (0, 1) or not started:
            if p.returncode not in (0, 1):
                failed.append(os.path.basename(exe) + f" (exit {p.returncode})")
            return failed
        failed.append(started[-1] + " (crash)")
        done = set(started)
        left = [t for t in left if t not in done]
    return failed


class Suites:
    """Every test of the suites; each suite's tests are dealt out to as many
    jobs as run side by side."""

    def __init__(self, build, jobs, excluded):
        self.cwd = os.path.join(build, "tests")
        self.jobs, self.excluded, self.plan = jobs, excluded, []
        for suite in SUITES:
            exe = os.path.join(self.cwd, suite)
            tests = list_tests(exe)
            for k in range(jobs):
                self.plan.append([exe, tests[k::jobs], None])

    def run(self):
        with concurrent.futures.ThreadPoolExecutor(self.jobs) as pool:
            futures = []
            for job in self.plan:
                exe, tests, timeout = job
                futures.append(pool.submit(run_job, exe, self.cwd, tests, timeout, self.excluded))
            return [t for f in futures for t in f.result()]

    def time_baseline(self):
        """Runs the unchanged suites; each job's timeout is set from its time."""
        for job in self.plan:
            started = time.time()
            failed = run_job(job[0], self.cwd, job[1], None, self.excluded)
            job[2] = 30 + 5 * (time.time() - started)
            if failed:
                return failed
        return []


class Mutant:
    """One sampled change applied to the mutant tree; leaving puts the file
    back with a new time, so the next build compiles the original again
    (from the compiler cache)."""

    def __init__(self, tree, rel, lines):
        self.path, self.lines = os.path.join(tree, rel), lines

    def __enter__(self):
        with open(self.path, encoding="utf-8") as f:
            self.original = f.read()
        with open(self.path, "w", encoding="utf-8") as f:
            f.writelines(self.lines)
        return self

    def __exit__(self, *exc):
        with open(self.path, "w", encoding="utf-8") as f:
            f.write(self.original)
        return False


def equivalents():
    """The survivors tools/mutate-survivors.txt lists, as "file:line: mutation"."""
    try:
        with open(os.path.join(ROOT, "tools", "mutate-survivors.txt"), encoding="utf-8") as f:
            rows = [line.split("\t") for line in f if line.strip() and not line.startswith("#")]
    except OSError:
        return set()
    return {f"{r[0]}:{r[1]}: {r[2]}" for r in rows if len(r) >= 3}


def report(results, out):
    """Kill rates in total and per file, over the mutants that build and
    change the compiled code; results are (where, file, verdict)."""
    per_file = {}
    for _, rel, verdict in results:
        counts = per_file.setdefault(rel, [0, 0])
        if verdict in ("killed", "SURVIVED"):
            counts[1] += 1
            counts[0] += verdict == "killed"
    killed = sum(k for k, _ in per_file.values())
    built = sum(b for _, b in per_file.values())
    count = {v: sum(1 for _, _, x in results if x == v) for v in ("does not build", "same code", "gone")}
    print(f"\n{killed} of {built} mutants that build killed ({100.0 * killed / max(built, 1):.1f}%); "
          f"{count['does not build']} did not build, {count['same code']} compiled to the same code, "
          f"{count['gone']} no longer found", file=out)
    listed = equivalents()
    survivors = [where for where, _, verdict in results if verdict == "SURVIVED"]
    equivalent = sum(1 for where in survivors if where in listed)
    print(f"{equivalent} survivors are listed as equivalent; killed of the others: {killed} of "
          f"{built - equivalent} ({100.0 * killed / max(built - equivalent, 1):.1f}%)", file=out)
    for rel, (k, b) in sorted(per_file.items()):
        if b:
            print(f"  {rel}: {k} of {b} ({100.0 * k / b:.0f}%)", file=out)
    print("survivors not listed as equivalent:", file=out)
    for where in survivors:
        if where not in listed:
            print("  " + where, file=out)


PROGRESS_RE = re.compile(r"^\[\d+/\d+\] ([^:]+):\d+: .*: (killed by .*|SURVIVED|does not build|same code|gone)$")


def summarize(logs):
    """The report of one or more runs' output, each mutant counted once."""
    verdicts = {}
    for log in logs:
        with open(log, encoding="utf-8") as f:
            for line in f:
                m = PROGRESS_RE.match(line.rstrip("\n"))
                if m:
                    where = line.split("] ", 1)[1].rsplit(": ", 1)[0]
                    verdict = "killed" if m.group(2).startswith("killed") else m.group(2)
                    verdicts[where] = (where, m.group(1), verdict)
    report(list(verdicts.values()), sys.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--seed", type=int, default=25)
    parser.add_argument("--sample", metavar="FILE",
                        help="run the mutants of this sample file instead of drawing new ones")
    parser.add_argument("--write-sample", metavar="FILE",
                        default=os.path.join(ROOT, "tools", "mutate-sample.txt"),
                        help="where a drawn sample is written")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-mutate"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--list", action="store_true", help="write the sample and stop")
    parser.add_argument("--kills", metavar="FILE",
                        help="write, one line per killed mutant, every test that kills it")
    parser.add_argument("--exclude", metavar="REGEX",
                        help="leave out the tests the regular expression names")
    parser.add_argument("--summarize", metavar="LOG", nargs="+",
                        help="report on the output of earlier runs (a later verdict for the "
                             "same mutant replaces an earlier one) and stop")
    args = parser.parse_args()
    if args.summarize:
        summarize(args.summarize)
        return 0

    if args.sample:
        sample = read_sample(args.sample)
    else:
        sample = draw_sample(args.count, args.seed)
        write_sample(args.write_sample, sample, args.seed)
        print(f"{len(sample)} mutants (seed {args.seed}) written to {args.write_sample}")
    if args.list:
        return 0
    # Stopped, the run still puts the mutated file back.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    build = os.path.abspath(args.build)
    tree, objdir = os.path.join(build, "src"), os.path.join(build, "obj")
    sync_tree(tree)
    configure(tree, objdir)
    if not build_suites(objdir, args.jobs):
        print("the unchanged sources do not build")
        return 1
    suites = Suites(objdir, args.jobs, args.exclude)
    failed = suites.time_baseline()
    if failed:
        print("the unchanged sources fail: " + ", ".join(failed))
        return 1
    original = objects(objdir)

    started = time.time()
    kills = open(args.kills, "w", encoding="utf-8") if args.kills else None
    results = []
    for i, (rel, number, desc, text) in enumerate(sample, 1):
        where = f"{rel}:{number}: {desc}"
        lines = mutated_lines(tree, rel, number, desc, text)
        killers = []
        if lines is None:
            verdict = "gone"
        else:
            with Mutant(tree, rel, lines):
                if not build_suites(objdir, args.jobs):
                    verdict = "does not build"
                elif objects(objdir) == original:
                    verdict = "same code"
                else:
                    killers = suites.run()
                    verdict = "killed" if killers else "SURVIVED"
        results.append((where, rel, verdict))
        if kills and killers:
            print("\t".join([where] + killers), file=kills, flush=True)
        if killers:
            verdict = f"killed by {killers[0]}" + (f" and {len(killers) - 1} more" if killers[1:] else "")
        print(f"[{i}/{len(sample)}] {where}: {verdict}", flush=True)
    build_suites(objdir, args.jobs)
    report(results, sys.stdout)
    print(f"{(time.time() - started) / 60:.1f} minutes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
