# The README's commands. Builds use two jobs.
JOBS ?= 2
RELEASE := build/release
TESTBUILD := build/test
FUZZBUILD := build/fuzz
# Seconds each fuzz target runs.
FUZZ_SECONDS ?= 60

.PHONY: all setup release run test bench soak fuzz format clean package check-package docs

all: release

setup:
	./scripts/setup

release: setup
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXADRO_TESTS=OFF -DPIXADRO_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS) --target pixadro

run: release
	./scripts/prepare-demo $(RELEASE)/src/app
	$(RELEASE)/src/app/pixadro

test: setup
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIXADRO_SANITIZE=ON -DPIXADRO_BENCH=OFF
	cmake --build $(TESTBUILD) -j $(JOBS)
	ctest --test-dir $(TESTBUILD) -j $(JOBS) --output-on-failure

bench: setup
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXADRO_TESTS=OFF -DPIXADRO_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS) --target bench_clientdataset bench_imagens bench_pesquisa bench_notas bench_relatorios bench_importacao bench_fotos bench_reajuste bench_inicio
	$(RELEASE)/bench/bench_clientdataset
	$(RELEASE)/bench/bench_imagens
	$(RELEASE)/bench/bench_pesquisa
	$(RELEASE)/bench/bench_notas
	$(RELEASE)/bench/bench_relatorios
	$(RELEASE)/bench/bench_importacao
	$(RELEASE)/bench/bench_fotos
	$(RELEASE)/bench/bench_reajuste
	$(RELEASE)/bench/bench_inicio

# The Debian package of the release program: build/release/pixadro_<version>_<arch>.deb.
package: setup
	./scripts/setup package
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXADRO_TESTS=OFF -DPIXADRO_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS) --target pixadro pixadro_navegador pixadro_package_files
	cd $(RELEASE) && cpack -G DEB

# Validators, lintian and the unpacked program on Xvfb (scripts/check-package --install also installs it).
check-package:
	./scripts/check-package

# The manual's screenshots, taken from the real windows on Xvfb into docs/manual/imagens/.
docs: setup
	./scripts/setup package
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXADRO_TESTS=OFF -DPIXADRO_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS) --target pixadro pixadro_navegador
	./scripts/capture-docs $(RELEASE)

# Not part of `test`: a day of work in one process, then operations killed at random moments.
soak: setup
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIXADRO_TESTS=OFF -DPIXADRO_SOAK=ON
	cmake --build $(RELEASE) -j $(JOBS) --target soak_dia soak_interrupcoes
	dia=0; $(RELEASE)/tests/soak/soak_dia || dia=$$?; \
	$(RELEASE)/tests/soak/soak_interrupcoes && [ $$dia -eq 0 ]

# The libFuzzer programs of tests/fuzz, built with clang, each run for FUZZ_SECONDS (scripts/fuzz).
fuzz:
	./scripts/setup fuzz
	cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
		-DPIXADRO_FUZZ=ON -DPIXADRO_TESTS=OFF -DPIXADRO_BENCH=OFF
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_programs
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./scripts/fuzz $(FUZZBUILD)

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
