# Quenlow: the Windows DLLs are cross-built with mingw-w64, the portable
# core and its tests natively; the real DLLs are tested under Wine.
#
#   make demo     pop-ups from a VBScript under Wine, screenshot in out/demo.png,
#                 the stack rising in out/demo-stack.gif
#   make test     everything CI runs: unit tests and the Wine integration tests
#   make dist     out/dist/quenlow-VERSION.zip, both DLLs, the CLI, examples
#   make screenshots  docs/screenshot.png and docs/stack.gif, taken under Xvfb
#
# OUT and BUILD move the outputs and the build folders, so that several
# people can build side by side: make test OUT=out/mine BUILD=out/build-mine

SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c
.DEFAULT_GOAL := dll

JOBS ?= 6
OUT ?= out
BUILD ?= $(OUT)/build
DATA ?= tests/data/html5lib
FUZZ_SECONDS ?= 60
# Folder of the pop-up's pictures; empty means popup/pictures.
PICTURES ?=
# The style sheet copied beside each DLL.
PELMARK ?= component/Pelmark.css

# The time stamp of the shipped binaries and of the zip's entries: the last
# commit's, so that the same sources give the same bytes (strip writes it
# into the PE headers).
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 1700000000)
export SOURCE_DATE_EPOCH

OUT_ABS := $(abspath $(OUT))
NATIVE := $(BUILD)-native
X86 := $(BUILD)-x86
X64 := $(BUILD)-x64
FUZZ := $(BUILD)-fuzz
ASAN := $(BUILD)-asan

CMAKE := cmake
CONFIGURE := $(CMAKE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifneq ($(PICTURES),)
WIN_EXTRA := -DQL_PICTURES_DIR=$(abspath $(PICTURES))
endif

.PHONY: all setup dll native test sanitize demo bench conformance fuzz clean dist screenshots

all: dll native

setup:
	bash tools/setup.sh

# Configuring happens once per build folder; afterwards ninja re-runs CMake
# by itself when a CMakeLists.txt changes.
$(X86)/build.ninja:
	$(CONFIGURE) -S . -B $(X86) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(WIN_EXTRA)
$(X64)/build.ninja:
	$(CONFIGURE) -S . -B $(X64) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake $(WIN_EXTRA)
$(NATIVE)/build.ninja:
	$(CONFIGURE) -S . -B $(NATIVE) -DCMAKE_TOOLCHAIN_FILE=cmake/linux-native.cmake \
	  -DQL_OUT_DIR=$(OUT_ABS) -DQL_BUILD_DIR=$(abspath $(BUILD))

# out/<arch>/ holds what a host needs (the DLL, without its debugging
# information, and the style sheet beside it); out/<arch>/testing/ the Wine
# test programs. The build folders keep the DLL with its symbols.
dll: $(X86)/build.ninja $(X64)/build.ninja
	@test -f $(PELMARK) || { echo "error: $(PELMARK) is missing" >&2; exit 1; }
	$(CMAKE) --build $(X86) -j $(JOBS)
	$(CMAKE) --build $(X64) -j $(JOBS)
	for arch in x86 x64; do \
	  build=$(BUILD)-$$arch; dist=$(OUT)/$$arch; \
	  strip=i686-w64-mingw32-strip; [ $$arch = x64 ] && strip=x86_64-w64-mingw32-strip; \
	  mkdir -p $$dist/testing; \
	  $$strip --strip-debug -o $$dist/Quenlow.dll $$build/component/win32/Quenlow.dll; \
	  cp $(PELMARK) $$dist/Pelmark.css; \
	  cp $$build/tests/wine/*.exe $$build/platform/win32/*.exe $$dist/testing/; \
	  cp $$build/tools/quenlow-popup.exe $$build/examples/cpp/quenlow-hello.exe $$dist/; \
	  cp component/win32/Quenlow.X.manifest examples/cpp/quenlow-hello.exe.manifest $$dist/; \
	done
	@echo "built $(OUT)/x86/Quenlow.dll and $(OUT)/x64/Quenlow.dll"

native: $(NATIVE)/build.ninja
	$(CMAKE) --build $(NATIVE) -j $(JOBS)

# Unit tests run side by side; the Wine tests one after another (they share
# one prefix and display). The sanitizer half runs even when CTest fails, so
# one failure does not hide another; the target fails when either half does.
test: setup dll dist native
	@ctest_rc=0; sanitize_rc=0; \
	ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS) || ctest_rc=$$?; \
	$(MAKE) --no-print-directory sanitize || sanitize_rc=$$?; \
	if [ $$ctest_rc -ne 0 ] || [ $$sanitize_rc -ne 0 ]; then \
	  echo "make test: failed (ctest exit $$ctest_rc, sanitizers exit $$sanitize_rc)" >&2; exit 1; \
	fi

# The unit tests once more under AddressSanitizer and UBSan, which stop at
# the first fault: bodies and style sheets are outside input, and a leak or
# a read past an end shows here before it shows in a host. One case kills a
# host thread halfway, whose objects stay behind as a dead process's
# would; it runs without the leak check.
UNIT_TESTS := component css desktop forms html pictures pipeline popup render sim
KILLS_A_HOST := ReStackTest.AfterEachChangeTheNextTickLaysOutWhatAFullReStackWould
$(ASAN)/build.ninja:
	$(CONFIGURE) -S . -B $(ASAN) -DCMAKE_TOOLCHAIN_FILE=cmake/linux-native.cmake -DQL_SANITIZE=ON
sanitize: $(ASAN)/build.ninja
	$(CMAKE) --build $(ASAN) -j $(JOBS) --target $(addprefix tests_,$(UNIT_TESTS))
	@set -e; export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1; \
	for t in $(UNIT_TESTS); do \
	  echo "== tests_$$t under the sanitizers"; \
	  $(ASAN)/tests/tests_$$t --gtest_brief=1 --gtest_filter=-$(KILLS_A_HOST); \
	done; \
	ASAN_OPTIONS=detect_leaks=0 $(ASAN)/tests/tests_popup --gtest_brief=1 --gtest_filter=$(KILLS_A_HOST)

dist: dll
	bash tools/make_dist.sh $(OUT_ABS) $(abspath $(BUILD))

screenshots: setup dll
	bash tools/screenshots.sh $(OUT_ABS) docs

demo: setup dll
	bash tests/wine/demo.sh $(OUT_ABS)

bench: native
	@found=0; \
	for exe in $$(find $(NATIVE)/bench -path '*/CMakeFiles' -prune -o -path '*/lexbor-peer' -prune -o \
	    -type f -perm -u+x ! -name ql_html_peer_bench -print | sort); do \
	  found=1; echo "== $$exe"; "$$exe"; \
	done; \
	if [ $$found = 0 ]; then echo "no benchmarks built in $(NATIVE)/bench"; fi
	@# The HTML parser beside lexbor and parse5, on files.
	bash bench/htmlview/peers.sh $(NATIVE)
	@# The same parsers on what the view parses: the cleaned bodies.
	bash bench/htmlview/cleaned.sh $(NATIVE)
	@# The real DLLs under Wine, when make dll has built them.
	@if [ -f $(OUT)/x86/testing/host2.exe ]; then bash bench/wine/run.sh $(OUT_ABS); \
	 else echo "no Wine benchmarks: run make dll first"; fi

conformance: $(NATIVE)/build.ninja
	$(CMAKE) --build $(NATIVE) -j $(JOBS) --target html5lib_runner
	$(NATIVE)/tests/conformance/html5lib_runner $(DATA)

# libFuzzer needs clang, so this build takes no toolchain file.
fuzz:
	$(CONFIGURE) -S . -B $(FUZZ) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DQL_FUZZ=ON -DQL_SANITIZE=ON
	$(CMAKE) --build $(FUZZ) -j $(JOBS)
	@found=0; \
	for exe in $$(find $(FUZZ) -path '*/CMakeFiles' -prune -o -type f -perm -u+x -name '*fuzz*' -print | sort); do \
	  found=1; name=$$(basename $$exe); corpus=$(FUZZ)/corpus/$$name; mkdir -p $$corpus; \
	  echo "== $$name for $(or $(SECONDS),$(FUZZ_SECONDS)) s"; \
	  "$$exe" -max_total_time=$(or $(SECONDS),$(FUZZ_SECONDS)) -max_len=4096 -print_final_stats=1 $$corpus; \
	done; \
	if [ $$found = 0 ]; then echo "error: no fuzz targets built in $(FUZZ)" >&2; exit 1; fi

# Everything the targets above write, and nothing else.
clean:
	rm -rf $(NATIVE) $(X86) $(X64) $(FUZZ) $(ASAN) $(OUT)/x86 $(OUT)/x64 $(OUT)/dist \
	  $(OUT)/wine-test $(OUT)/wine-demo $(OUT)/wine-bench $(OUT)/wine-shots \
	  $(OUT)/demo.png $(OUT)/demo-stack $(OUT)/demo-stack.gif
