#!/usr/bin/env bash
# Installs what is missing, builds Quillory (Release) and starts it. Arguments go to quillory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quillory
exec build/quillory "$@"
