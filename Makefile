# Two entry points for a fresh Debian 12 machine (run as root, or with sudo
# rights for the package step): `make run` and `make test`; `make fuzz` and
# `make bench` for the fuzz run and the benchmarks; `make install` (PREFIX,
# DESTDIR) installs the library, its header, pkg-config and CMake files and
# the tools; `make windows` and `make test-windows` build the 32-bit Windows
# DLL and run the suite for it under wine.
JOBS ?= $(shell nproc)
PACKAGES := cmake make g++ clang libclang-rt-14-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev libfast-float-dev locales \
  nlohmann-json3-dev pkgconf python3-pandas python3-numpy python3-pytest python3-venv python3-pip python3-setuptools \
  python3-dask python3-distributed time
# Debian's own interpreter, which sees the packages above.
PYTHON := /usr/bin/python3
PREFIX ?= /usr/local
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run tools test test-r deps deps32 deps-win32 build build-asan locales bench fuzz tsan test32 windows \
  test-windows clean install mutate

# The packages of a list that are not installed: a name with an architecture
# (libicu-dev:i386) for that one, a plain name for the machine's own or for
# all. (`dpkg -s` refuses a plain name installed for two architectures.)
missing = $$(for p in $(1); do \
  case $$p in *:*) arch=$$(echo $$p | cut -d: -f2);; *) arch="$$(dpkg --print-architecture)|all";; esac; \
  dpkg-query -W -f='$${Architecture} $${db:Status-Abbrev}\n' $$(echo $$p | cut -d: -f1) 2>/dev/null | \
    grep -Eq "^($$arch) ii" || echo $$p; done)

deps:
	@missing=$(call missing,$(PACKAGES)); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

# The code-page tests need real single-byte and multibyte locales.
locales: deps
	@$(SUDO) sh tools/make-test-locales.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=$(PYTHON) >/dev/null
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQORA_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)

# The library and the tools only: what is installed, and what a first run needs.
tools: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=$(PYTHON) >/dev/null
	cmake --build build -j $(JOBS) --target qoradump qoraconv

# Where R is installed, the R package goes into the prefix's site library
# (R searches /usr/local's), linked through the installed pkg-config file; a
# staged install (DESTDIR) leaves it out, as the package records the
# library's final folder. The binaries are stripped; the build tree keeps
# their debug information.
install: tools
	cmake --build build -j $(JOBS) --target qoraio_cases
	DESTDIR=$(DESTDIR) cmake --install build --prefix $(PREFIX) --strip
	@if command -v R >/dev/null 2>&1 && [ -z "$(DESTDIR)" ]; then \
	  mkdir -p $(PREFIX)/lib/R/site-library && \
	  PKG_CONFIG_PATH=$$(dirname $$(find $(PREFIX) -maxdepth 4 -path '*/pkgconfig/qoraio32.pc' | head -1)) \
	    R CMD INSTALL --clean -l $(PREFIX)/lib/R/site-library r; \
	fi

run: tools
	./build/tools/qoradump examples/sample.qsf

# The Python tests run last, against each build: for the sanitizer build the
# sanitizer and C++ runtimes are preloaded, as the interpreter links neither,
# and the interpreter's own allocations are not leak-checked.
test: build build-asan locales
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	cd python && QORAIO_LIBRARY=../build-asan ASAN_OPTIONS=detect_leaks=0 \
	  LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libstdc++.so)" \
	  $(PYTHON) -m pytest -q -p no:cacheprovider tests
	cd python && $(PYTHON) -m pytest -q -p no:cacheprovider tests

# The R package under r/, built and checked against the release build; a
# warning of the check fails the target as an error does.
R_PACKAGES := r-base-core r-base-dev r-cran-testthat
test-r: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(R_PACKAGES)"
	rm -rf build-r && mkdir build-r
	cd build-r && R CMD build ../r && QORAIO_HOME=$(CURDIR) R CMD check --no-manual qoraio_*.tar.gz
	! grep -q "^Status:.*WARNING" build-r/qoraio.Rcheck/00check.log

# The library and the suite built for i386 on the same machine, which proves
# the layouts the public header declares for a 32-bit process.
# TEST32_ARGS narrows the run (CI: -R api_tests when time is short).
PACKAGES32 := g++-multilib libicu-dev:i386 libgtest-dev:i386 libgmock-dev:i386
TEST32_ARGS ?=
deps32: deps
	@missing=$(call missing,$(PACKAGES32)); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) dpkg --add-architecture i386; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

test32: deps32 locales
	cmake -S . -B build-32 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS=-m32 \
	  -DCMAKE_CXX_FLAGS=-m32 >/dev/null
	cmake --build build-32 -j $(JOBS)
	cd build-32 && ctest --output-on-failure -j $(JOBS) $(TEST32_ARGS)

# The suite again under ThreadSanitizer, in a build of its own; the threads
# test is what it is there for.
tsan: deps locales
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORA_TSAN=ON >/dev/null
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS)

# Seeds from the fixture builder, then a bounded run of each fuzzer: the
# reader on file bytes, and the calls on sequences a caller could make. New
# inputs collect in build-fuzz/corpus*, crashes in build-fuzz/artifacts.
FUZZ_TIME ?= 60
FUZZ_FLAGS = -max_total_time=$(FUZZ_TIME) -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/artifacts/
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQORA_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target open_read_fuzz call_sequence_fuzz fuzz_seeds
	mkdir -p build-fuzz/seeds build-fuzz/corpus build-fuzz/corpus-calls build-fuzz/artifacts
	./build-fuzz/tests/fuzz/fuzz_seeds build-fuzz/seeds
	./build-fuzz/tests/fuzz/open_read_fuzz $(FUZZ_FLAGS) -max_len=65536 build-fuzz/corpus build-fuzz/seeds
	./build-fuzz/tests/fuzz/call_sequence_fuzz $(FUZZ_FLAGS) -max_len=4096 build-fuzz/corpus-calls

# Each benchmark runs BENCH_REPETITIONS times and the closing table takes the
# medians: single runs of the memcpy and two-reader baselines swing by half
# on a shared machine.
BENCH_REPETITIONS ?= 3
bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQORA_BENCH=ON -DQORA_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS) --target qora_bench qoraio_cases
	./build-bench/bench/qora_bench --benchmark_repetitions=$(BENCH_REPETITIONS)
	QORAIO_LIBRARY=build-bench $(PYTHON) bench/python_bench.py
	@$(MAKE) --no-print-directory deps PACKAGES="$(R_PACKAGES)"
	mkdir -p build-bench/r-lib
	QORAIO_HOME=$(CURDIR) QORAIO_LIBRARY=$(CURDIR)/build-bench R CMD INSTALL --clean -l build-bench/r-lib r >/dev/null
	R_LIBS=build-bench/r-lib Rscript bench/r_bench.R

# The library for 32-bit Windows, cross-built with mingw-w64: ICU is built
# (once) from Debian's source package into build-win32/icu, static, so that
# the DLL needs only the system's own DLLs. build-win32/dist/ collects the
# DLL, its import library, the module definition and the header.
PACKAGES_WIN32 := g++-mingw-w64-i686-posix binutils-mingw-w64-i686 dpkg-dev icu-devtools \
  wine wine32:i386
deps-win32: deps
	@missing=$(call missing,$(PACKAGES_WIN32)); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) dpkg --add-architecture i386; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi
	@# ICU's sources come from the mirror the machine already uses.
	@if ! grep -rqsE '^(Types:.*)?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then \
	  if [ -f /etc/apt/sources.list.d/debian.sources ]; then \
	    sed 's/^Types: deb$$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | \
	      $(SUDO) tee /etc/apt/sources.list.d/debian-src.sources >/dev/null; \
	  else \
	    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | \
	      $(SUDO) tee /etc/apt/sources.list.d/debian-src.list >/dev/null; \
	  fi; \
	  $(SUDO) apt-get update -q; \
	fi

windows: deps-win32
	JOBS=$(JOBS) sh cmake/icu-win32.sh build-win32/icu
	cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQORA_LINUX_BUILD=$(CURDIR)/build >/dev/null
	cmake --build build-win32 -j $(JOBS) --target qoraio32
	i686-w64-mingw32-objdump -p build-win32/qoraio32.dll | grep 'DLL Name'

# The suite built for Windows and run under wine, in a 32-bit prefix of the
# build's own with the user locale pinned; one wine server serves the run.
# Wine's helpers inherit standard input and output, so those are kept away
# from any pipe that a reader would wait on until the server exits. The
# release build takes part: a file goes from each library to the other.
WINE_ENV := WINEPREFIX=$(CURDIR)/build-win32/wine WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8 LC_ALL=
test-windows: windows build
	cmake --build build-win32 -j $(JOBS)
	mkdir -p build-win32/wine
	$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1
	$(WINE_ENV) wineboot -i </dev/null >/dev/null 2>&1
	cd build-win32 && $(WINE_ENV) ctest --output-on-failure; status=$$?; \
	  $(WINE_ENV) wineserver -k; exit $$status

clean:
	rm -rf build build-asan build-fuzz build-bench build-tsan build-32 build-mutate build-r build-win32

# How many small faults the tests catch: the committed sample of mutants of
# the library, each built in build-mutate and run against every test
# (`tools/mutate.py --seed N` draws a new sample).
mutate: deps locales
	$(PYTHON) tools/mutate.py --sample tools/mutate-sample.txt --kills build-mutate/kills.txt
