#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and benchmarking Quillory need.
# Idempotent: installs only what is missing. Runs as root, or through sudo.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build pkgconf git
    # Qt 6: Widgets, Network, Test (and the OpenGL headers its CMake files ask for)
    qt6-base-dev libgl-dev
    # regular expressions of the search (8-bit PCRE2 with JIT)
    libpcre2-dev
    # detection of the legacy encodings of text that is not UTF-8
    libuchardet-dev
    # compressed files: gzip through zlib and ISA-L's inflate, bzip2, xz and zstd through
    # their reference libraries; libdeflate for the decoders' benchmark; the compressors the
    # tests make their files with (pigz, bgzip of tabix, bzip2, pbzip2, xz-utils, zstd)
    zlib1g-dev libisal-dev libdeflate-dev libbz2-dev liblzma-dev libzstd-dev
    gzip pigz tabix bzip2 pbzip2 xz-utils zstd
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev hyperfine
    # the search benchmark measures ripgrep beside grep
    ripgrep
    # peak memory of the command-line benchmarks; the compressed package lists the CLI is
    # checked on
    time lz4
    # GUI tests on a real X server, driven as a user would, and pictures of it
    xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core
    # the X11 PRIMARY selection as a middle-click would paste it
    xclip
    # the Debian package, its desktop entry and manual page
    dpkg-dev file desktop-file-utils groff-base man-db
    # reading the window's texts back from screenshots in the end-to-end tests
    tesseract-ocr tesseract-ocr-eng
    # a locale with a decimal comma, for the tests of locale-dependent formatting
    locales
    # the fuzz targets: clang's libFuzzer with its sanitizers
    clang-14 libclang-rt-14-dev
)

# Generates the German UTF-8 locale when it is missing (needs the locales package).
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        "${sudo[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    ensure_test_locale
    exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
ensure_test_locale
