# Two entry points: `make run` starts Velarin, `make test` runs every test suite.
# Both install what is missing on Debian 12 first.
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: run test bench fuzz soak release deps page native

run: native
	scripts/run.sh

test: native
	scripts/test.sh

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

deps:
	scripts/install-deps.sh

page: deps
	cd page && npm run --silent build

native: page
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELARIN_WERROR=$(if $(CI),ON,OFF) $(CMAKE_FLAGS)
	cmake --build build
