# Two entry points for a fresh Debian machine:
#   make test  installs what is missing (as root), builds, and runs every test, then again under
#              AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets for a short time
#   make run   builds and runs the demo cartridge, or a real ROM set with GAME=shortname ROMDIR=directory

JOBS ?= $(shell nproc)
BUILD ?= build
SAN_BUILD ?= build-san
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
GAME ?=
ROMDIR ?=

# Every Debian package a build, a test or a fixture needs.
PACKAGES = cmake make g++ pkg-config liballegro4-dev libgtest-dev libgmock-dev libbenchmark-dev \
           clang libclang-rt-14-dev binutils-m68k-linux-gnu z80asm zip unzip zlib1g-dev python3 \
           xvfb xauth libsdl2-dev libx11-dev x11-apps netpbm xdotool

.PHONY: deps configure build test test-main test-san test-fuzz run clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    if [ "$$(id -u)" = 0 ]; then \
	        echo "Installing:$$missing"; \
	        apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	    else \
	        echo "Missing Debian packages:$$missing (run make test as root to install them)"; exit 1; \
	    fi; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 < /dev/null

test-san: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARV_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) --timeout 1200 < /dev/null

test-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARV_FUZZ=ON \
	    -DZARV_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	    ctest --output-on-failure -j $(JOBS) < /dev/null

test: test-main test-san test-fuzz

# Without GAME it runs the demo cartridge: the test BIOS and cartridge that the build assembles, from the
# directory that holds their neogeo.drv section and ROM files, with the cheat option on: the demo's own
# cheat database, cheat help, history and information files lie there too.
run: build
ifeq ($(GAME),)
	cd $(BUILD)/fixtures/neogeo && ../../zarv ttbb -rompath roms -cheat
else
	./$(BUILD)/zarv $(GAME) $(if $(ROMDIR),-rompath "$(ROMDIR)")
endif

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)
