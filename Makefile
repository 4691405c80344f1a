# Two entry points: `make run` starts Velarin, `make test` runs every test suite; `make check` is the quick check
# while working.
# Both install what is missing on Debian 12 first; each step runs again only when its inputs changed.
# PRESET picks the CMake preset (CMakePresets.json): dev, or ci when CI is set (warnings are errors).
PRESET ?= $(if $(CI),ci,dev)
JOBS ?= 2
CMAKE_FLAGS ?=
export VELARIN_BUILD_DIR := $(if $(filter dev,$(PRESET)),build,build-$(PRESET))

stamps := .make
page_inputs := $(shell find page/src page/index.html page/vite.config.ts page/tsconfig.json \
                 page/scripts/check-build.mjs page/package-lock.json -type f -not -name '*.test.*')

.PHONY: run test check bench fuzz soak release deps page native product

run: product
	scripts/run.sh

# make test's start, for the figures it prints at the end
export VELARIN_TEST_START := $(shell date +%s)

test: native
	scripts/test.sh

check: native
	scripts/check.sh

bench: native
	scripts/bench.sh

# each fuzz target for FUZZ_SECONDS (default 60)
fuzz: deps
	scripts/fuzz.sh

# make soak MINUTES=60
MINUTES ?= 10
soak: native
	scripts/soak.sh $(MINUTES)

release: native
	scripts/release.sh

deps: $(stamps)/deps
page: page/dist/index.html

# The shell, the service and the demo tables only.
product: page $(VELARIN_BUILD_DIR)/build.ninja
	cmake --build $(VELARIN_BUILD_DIR) --parallel $(JOBS) --target velarin-product

native: page $(VELARIN_BUILD_DIR)/build.ninja
	cmake --build $(VELARIN_BUILD_DIR) --parallel $(JOBS)

$(stamps)/deps: scripts/install-deps.sh page/package-lock.json tests/e2e/package-lock.json
	scripts/install-deps.sh
	@mkdir -p $(stamps) && touch $@

page/dist/index.html: $(page_inputs) | $(stamps)/deps
	cd page && npm run --silent build

# Configured once; the build reconfigures by itself when a CMake file changes. CMAKE_FLAGS configures again.
$(VELARIN_BUILD_DIR)/build.ninja: $(if $(CMAKE_FLAGS),FORCE) | $(stamps)/deps
	cmake --preset $(PRESET) $(CMAKE_FLAGS)

.PHONY: FORCE
FORCE:

.DELETE_ON_ERROR:
