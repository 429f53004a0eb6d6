#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite once under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), GUI tests on Xvfb.
# Also builds the Release program and the benchmarks (build/), which are not run here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build

# The Debian package of the Release build: installed, run and removed again.
(cd build && cpack -G DEB >/dev/null)
packaging/test-package.sh build/quillory_1.1.2_amd64.deb

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLORY_SANITIZE=ON \
    -DQUILLORY_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan

# Any sanitizer report fails its test. Leaks inside system libraries that Qt loads
# (fontconfig, X11, GL drivers) are not ours and are suppressed by name.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:exitcode=23"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=24"
# -noreset: a test connecting while the last client of another leaves would otherwise meet the
# server's reset and be refused.
(cd build-asan && xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" \
    ctest --output-on-failure --parallel 2 --timeout 900)

# The fuzz targets as libFuzzer programs (clang), each run briefly on its seed corpus: the
# reader with its sizes made tiny, so that small inputs cross every boundary. Longer runs by
# hand: build-fuzz/tests/fuzz/fuzz_tail -max_total_time=600 tests/fuzz/corpus/tail
if command -v clang++-14 >/dev/null; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++-14 -DQUILLORY_FUZZ=ON -DQUILLORY_FUZZ_SMALL_SIZES=ON \
        -DQUILLORY_BUILD_BENCH=OFF >/dev/null
    fuzzers=()
    for source in tests/fuzz/corpus/*/; do
        fuzzers+=("fuzz_$(basename "$source")")
    done
    cmake --build build-fuzz --target "${fuzzers[@]}"
    for fuzzer in "${fuzzers[@]}"; do
        corpus=$(mktemp -d)
        cp "tests/fuzz/corpus/${fuzzer#fuzz_}"/* "$corpus"/
        "build-fuzz/tests/fuzz/$fuzzer" -max_total_time="${QUILLORY_FUZZ_SECONDS:-15}" \
            -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 "$corpus" \
            2>&1 | tail -n 3
        rm -rf "$corpus"
    done
else
    echo "clang++-14 is missing: the fuzz targets were not run"
fi
