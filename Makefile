# The two everyday commands are `make run` and `make test`; both install what is
# missing first, configure into build/ and build.

# Everything the build, the tests and make run need, named one by one: they are
# installed without apt's recommended packages, which would pull in hundreds
# more (a C library's headers, for one, come only as a recommendation of g++).
# GTK's settings need a session bus: dbus-x11 gives one without systemd, which
# apt would otherwise choose to provide it. locales: localedef makes the
# Latin-1 locale of the installer's terminal tests.
PACKAGES := cmake g++ libc6-dev make pkg-config libgtest-dev libgmock-dev libwxgtk3.2-dev \
            fonts-dejavu-core xvfb xauth tmux ncurses-bin locales man-db dbus-x11 \
            dpkg-dev file desktop-file-utils appstream openbox libx11-dev xdg-utils
# The window tests on the desktops people run: larger fonts (xrdb), the
# desktop launcher's file types.
PACKAGES += x11-xserver-utils shared-mime-info
# ... and a screen reader's view of them (AT-SPI on a session bus of its own).
PACKAGES += dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
# ... and natively on a Wayland compositor.
PACKAGES += weston
# The installer from the media people have, without a kernel FAT or CD mount:
# a FAT12 floppy and a FAT32 disk (dosfstools makes them, fusefat mounts them,
# mtools reads one back), a plain ISO 9660 CD (genisoimage, fuseiso).
# binutils: make dist strips the programs so that the disk fits a floppy.
PACKAGES += dosfstools mtools fusefat genisoimage fuseiso binutils
# The toolkit's own headers, for the calls wxWidgets does not offer (finder/gtkcalls).
PACKAGES += libgtk-3-dev
# The tests of drives that stall or fail: a FUSE file system of their own.
PACKAGES += libfuse3-dev fuse3
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD ?= build-asan
CMAKE_FLAGS += -DSANITIZE=ON
else ifeq ($(SANITIZE),thread)
# ThreadSanitizer for the code that runs threads: the DOS layer, the search
# engine and tvfind, built and tested alone.
BUILD ?= build-tsan
CMAKE_FLAGS += -DSANITIZE=thread -DTROVEL_GUI=OFF
BUILD_TARGETS := --target dos_tests finder_core_tests tvfind tvfind_tests
CTEST_FLAGS := -L threads
else
BUILD ?= build
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Tests mostly wait (for windows, terminals, child programs): three at a time per
# core. Each window test has an X server of its own.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 3 )))
# WERROR=1 turns warnings in our own code into errors (CI builds so).
WERROR ?= 0
CMAKE_FLAGS += -DWERROR=$(if $(filter 1,$(WERROR)),ON,OFF)
# What make run, dist and sample need: the programs alone, no test.
PROGRAMS := install_program tv tvfind
# make fuzz: how long each fuzz target runs, and what it needs beyond PACKAGES.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_TARGETS := install_data settings dosdrives keys getstring wildcard autoexec terminfo listcache
# make bench: the programs the searches are measured against, beyond PACKAGES.
# plocate: the index the repeated search with the listing cache is measured against.
BENCH_PACKAGES := fd-find bfs plocate

# A package counts as installed once dpkg has configured it, also while its
# triggers still wait to run (the apt run that holds them runs them later).
INSTALLED_STATE := ^install ok (installed|triggers-pending|triggers-awaited)$$
# Another apt run (unattended upgrades, a second terminal) may hold apt's and
# dpkg's locks: deps waits up to this many seconds for them instead of failing
# at once (apt-get install waits by itself; apt-get update is tried again).
APT_LOCK_WAIT ?= 300

.PHONY: all deps configure build programs test test-quick run dist sample bench screenshots package clean \
        format format-check fuzz

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -Eq '$(INSTALLED_STATE)' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	echo "Installing missing packages:$$missing"; \
	if [ "$$(id -u)" = 0 ]; then SUDO=""; \
	elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then SUDO="sudo"; \
	else echo "Please run: sudo apt-get update && sudo apt-get install -y --no-install-recommends$$missing"; exit 1; fi; \
	deadline=$$(( $$(date +%s) + $(APT_LOCK_WAIT) )); \
	while ! out=$$($$SUDO apt-get update 2>&1); do \
	  case $$out in *"Could not get lock"*) ;; *) echo "$$out" >&2; exit 1 ;; esac; \
	  if [ "$$(date +%s)" -ge "$$deadline" ]; then echo "$$out" >&2; exit 1; fi; \
	  echo "Waiting for another package manager to finish ..."; sleep 5; \
	done; \
	echo "$$out"; \
	DEBIAN_FRONTEND=noninteractive $$SUDO apt-get -o DPkg::Lock::Timeout=$(APT_LOCK_WAIT) \
	  install -y --no-install-recommends $$missing

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS) $(BUILD_TARGETS)

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# The window tests start an X server each; the rest need no display.
test: build
	cd $(BUILD) && LC_ALL=C.UTF-8 ctest --output-on-failure -j $(TEST_JOBS) $(CTEST_FLAGS)

# A developer's quick run: everything but the tests labelled slow (the package).
test-quick: build
	cd $(BUILD) && LC_ALL=C.UTF-8 ctest --output-on-failure -j $(TEST_JOBS) -LE slow $(CTEST_FLAGS)

# The product as a user first meets it: the installer on the distribution disk,
# installing into a sandbox drive under build/, then the installed file finder.
run: programs
	./dist/run-install.sh $(BUILD)

dist: programs
	./dist/make-disk.sh $(BUILD)

# The search engine from the command line on the bundled sample tree.
sample: programs
	./dist/run-sample.sh $(BUILD)

# A Debian package of the file finder (tv and tvfind), in $(BUILD)/.
package: build
	cmake --build $(BUILD) --target package

# The benchmark compares with GNU find, fd (Debian's fd-find), bfs and plocate; cold runs
# need root.
bench: build
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	./bench/run.sh $(BUILD)
	./bench/history.sh $(BUILD)
	./bench/copy.sh $(BUILD)
	./bench/resultsbox.sh $(BUILD)

# PNGs of tv's windows under a virtual X server with a small window manager.
screenshots: build
	@for p in imagemagick openbox; do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -Eq '$(INSTALLED_STATE)' || \
	  { echo "screenshots need imagemagick and openbox: apt-get install -y imagemagick openbox"; exit 1; }; \
	done
	./finder/screenshots.sh $(BUILD) docs/images

# Coverage-guided fuzzing of the parsers with clang's libFuzzer, each target for
# FUZZ_SECONDS, starting from the seed corpora in fuzz/corpus/.
fuzz:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DFUZZ=ON -DBUILD_TESTING=OFF \
	  -DTROVEL_GUI=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# Every build folder: build/ and the sanitizer and fuzzing builds beside it.
clean:
	rm -rf build build-* $(FUZZ_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# What CI checks: every tracked source file formatted as .clang-format says.
format-check:
	$(MAKE) deps PACKAGES=clang-format
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
