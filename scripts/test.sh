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
cd build-asan
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --output-on-failure --parallel 2 --timeout 900
