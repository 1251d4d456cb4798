# The two commands of the README: `make demo` and `make test`. Both install
# and build what they need first. Each step prints one line (what, roughly how
# long the first time on two cores, a counter) and keeps the tools' output in
# build/logs/; a failed step prints the tail of its log (tools/step.sh).
JOBS ?= $(shell nproc)
WINEPREFIX_DIR := $(CURDIR)/build/win/wineprefix

# The step counter of this make run.
export VT_STEP_COUNTER := $(CURDIR)/build/logs/.steps-$(shell date +%s%N)
STEP := tools/step.sh

# `make test` checks the C++ sources' format first (tools/format.sh --check);
# `make test FORMAT_CHECK=off` leaves it out while trying something out.
FORMAT_CHECK := on

.PHONY: all deps packages libraries build build-native build-asan build-win test test-format \
        test-native test-asan test-win format demo bench medium clean

all: build

test: export VT_STEP_TOTAL := $(if $(filter on,$(FORMAT_CHECK)),9,8)
demo: export VT_STEP_TOTAL := 4

packages:
	@$(STEP) --skip-if "deps/setup.sh --check packages" packages \
	  "Installing the Debian packages (toolchains, Wine, ffmpeg, MPlayer, ...)" \
	  "about 5 min the first time" -- deps/setup.sh --packages

libraries: packages
	@$(STEP) --skip-if "deps/setup.sh --check libraries" libraries \
	  "Building FreeImage, libmad, LAME and FFmpeg for Windows from Debian's sources" \
	  "about 15 min the first time" -- deps/setup.sh --libraries

deps: libraries

build: build-native build-win

build-native: deps
	@$(STEP) build-native "Building the native core, its tests and benchmarks" \
	  "about 2 min the first time" -- \
	  sh -c 'cmake --preset native && cmake --build --preset native -j $(JOBS)'

build-asan: deps
	@$(STEP) build-asan "Building the native core with AddressSanitizer" \
	  "about 2 min the first time" -- \
	  sh -c 'cmake --preset asan && cmake --build --preset asan -j $(JOBS)'

build-win: deps
	@$(STEP) build-win "Building the Windows programs, tools and tests (mingw-w64)" \
	  "about 8 min the first time" -- \
	  sh -c 'cmake --preset win && cmake --build --preset win -j $(JOBS)'

test: $(if $(filter on,$(FORMAT_CHECK)),test-format) test-native test-asan test-win

test-format: packages
	@$(STEP) --show test-format "The C++ sources in the project's format (clang-format 14)" \
	  "seconds" -- tools/format.sh --check

test-native: build-native
	@$(STEP) --show test-native "Native tests" "about 1 min" -- \
	  ctest --preset native -j $(JOBS)

test-asan: build-asan
	@$(STEP) --show test-asan "Native tests with AddressSanitizer" "about 1 min" -- \
	  ctest --preset asan -j $(JOBS)

test-win: build-win
	@$(STEP) --show test-win "Windows tests under Wine" "about 10 min" -- \
	  env WINEPREFIX=$(WINEPREFIX_DIR) cmake/with-display.sh cmake/ctest-win.sh

demo: build-win
	@$(STEP) --show demo "The demo under Wine (screenshots in build/screenshots/)" "about 5 min" -- \
	  tools/demo.sh

bench: build-native
	@tools/bench.sh

# Formats every tracked C++ source in place (tools/format.sh).
format: packages
	@tools/format.sh

# The installation medium: build/win/medium/ and build/win/vt-setup.iso.
medium: build-win
	@setup/make-medium.sh build/win

clean:
	rm -rf build demo-out
