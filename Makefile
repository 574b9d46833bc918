# Thin wrapper around CMake. `make run` and `make test` work on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run serve test fuzz package install bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/veltrix $(ARGS)

# The cloud service on 127.0.0.1:8787 with its SQLite file under $XDG_DATA_HOME/veltrix-cloud/,
# serving the browser pages from server/web/ unless VTX_CLOUD_WEB_DIR or --web-dir says otherwise.
serve: build
	VTX_CLOUD_WEB_DIR="$${VTX_CLOUD_WEB_DIR:-server/web}" ./$(BUILD_DIR)/veltrix-cloud serve $(ARGS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Every libFuzzer target in fuzz/ for FUZZ_SECONDS each, from its seed corpus, in a clang build
# of its own (the main build stays g++). Findings land in $(FUZZ_DIR)/findings/.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVTX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_DIR) --target fuzz_all -j $(JOBS)
	@bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# Debian packages in $(BUILD_DIR): veltrix, and veltrix-cloud where the service is built.
package: build
	@cmake --build $(BUILD_DIR) --target package -j $(JOBS)

# Installs into PREFIX (default /usr/local); DESTDIR stages it elsewhere.
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR)
