# The two commands of the README: `make demo` and `make test`. Both install
# and build what they need first (deps/setup.sh is quiet when all is there).
JOBS ?= $(shell nproc)
WINEPREFIX_DIR := $(CURDIR)/build/win/wineprefix

.PHONY: all deps build build-native build-asan build-win test test-native test-asan test-win \
        demo bench clean

all: build

deps:
	@deps/setup.sh

build: build-native build-win

build-native: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native -j $(JOBS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

build-win: deps
	@cmake --preset win >/dev/null
	@cmake --build --preset win -j $(JOBS)

test: test-native test-asan test-win

test-native: build-native
	ctest --preset native -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS)

test-win: build-win
	# Only a test program that Wine did not start at all (no output, instant
	# failure) runs once more; see cmake/ctest-win.sh.
	WINEPREFIX=$(WINEPREFIX_DIR) cmake/with-display.sh cmake/ctest-win.sh -j $(JOBS)

demo: build-win
	@tools/demo.sh

bench: build-native
	@tools/bench.sh

clean:
	rm -rf build demo-out
