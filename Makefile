# The two commands: `make run` and `make test`. Both install what is missing first.
PRESET ?= ci
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)

.PHONY: run test deps build bench format check-format clean demo fuzz stress soak

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake --preset $(PRESET)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/ironpulse $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (default 300) in the clang build; a finding fails the run.
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	scripts/fuzz $(FUZZ_SECONDS)

# The store's kill tests at full strength: 1000 kills of a writer, 50 of the game while it plays.
stress: build
	IRONPULSE_STORE_KILLS=1000 $(BUILD)/tests/tests_engine --gtest_filter='StoreTest.KilledWriter*'
	IRONPULSE_GAME_KILLS=50 $(BUILD)/tests/tests_app --gtest_filter='ProgramTest.KillingTheGame*'

# Every level with every robot and the whole game under the sanitizers, then a long run for memory.
soak: build
	cmake --preset dev
	cmake --build build/dev -j $(JOBS)
	scripts/soak

# A demo scene of tests/data over the real content: make demo DEMO=anim-demo
DEMO ?= anim-demo
demo: build
	rm -rf build/demo-$(DEMO) && mkdir -p build/demo-$(DEMO)
	cp -r content/. tests/data/$(DEMO)/. build/demo-$(DEMO)/
	$(BUILD)/ironpulse --content build/demo-$(DEMO) $(ARGS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
