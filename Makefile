# The two everyday commands are `make run` and `make test`; both install what is
# missing first, configure into build/ and build.

PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libwxgtk3.2-dev \
            fonts-dejavu-core xvfb xauth tmux ncurses-bin man-db \
            dpkg-dev file desktop-file-utils appstream
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD ?= build-asan
CMAKE_FLAGS += -DSANITIZE=ON
else
BUILD ?= build
endif
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build test run dist sample bench screenshots package clean format

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	echo "Installing missing packages:$$missing"; \
	if [ "$$(id -u)" = 0 ]; then SUDO=""; \
	elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then SUDO="sudo"; \
	else echo "Please run: sudo apt-get update && sudo apt-get install -y$$missing"; exit 1; fi; \
	$$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y $$missing

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# GUI tests need a display: without one the whole suite runs under a virtual X server.
test: build
	@if [ -n "$${DISPLAY:-}" ]; then \
	  cd $(BUILD) && LC_ALL=C.UTF-8 ctest --output-on-failure -j $(JOBS); \
	else \
	  cd $(BUILD) && LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" ctest --output-on-failure -j $(JOBS); \
	fi

# The product as a user first meets it: the installer on the distribution disk,
# installing into a sandbox drive under build/, then the installed file finder.
run: build
	./dist/run-install.sh $(BUILD)

dist: build
	./dist/make-disk.sh $(BUILD)

# The search engine from the command line on the bundled sample tree.
sample: build
	./dist/run-sample.sh $(BUILD)

# A Debian package of the file finder (tv and tvfind), in $(BUILD)/.
package: build
	cmake --build $(BUILD) --target package

bench: build
	./bench/run.sh $(BUILD)
	./bench/history.sh $(BUILD)

# PNGs of tv's windows under a virtual X server with a small window manager.
screenshots: build
	@for p in imagemagick openbox; do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || \
	  { echo "screenshots need imagemagick and openbox: apt-get install -y imagemagick openbox"; exit 1; }; \
	done
	./finder/screenshots.sh $(BUILD) docs/images

clean:
	rm -rf build build-asan

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
