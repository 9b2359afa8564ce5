#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz/) and runs each one briefly, starting
# from its seed folder tests/fuzz/tohum/<name>/ when there is one; JOBS of them at once
# (each works one processor).
set -euo pipefail
cd "$(dirname "$0")/.."
SURE=${FUZZ_SURESI:-10}
PARALEL=${JOBS:-$(nproc)}
cmake -S . -B build-fuzz -G Ninja -DKAVILO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ > build-fuzz.cmake.log 2>&1 || { cat build-fuzz.cmake.log; exit 1; }
cmake --build build-fuzz -j "$PARALEL"

# One target: its corpus folder, its seeds, SURE seconds; its output in build-fuzz/<name>.log.
calistir() {
  local h=$1
  local tohum=tests/fuzz/tohum/$h
  local calisma=build-fuzz/derlem/$h
  mkdir -p "$calisma"
  local argumanlar=("$calisma")
  [ -d "$tohum" ] && argumanlar+=("$tohum")
  echo "fuzz: $h ($SURE s)"
  if ! ASAN_OPTIONS=detect_leaks=0 "build-fuzz/tests/fuzz/$h" -max_total_time="$SURE" -print_final_stats=0 \
      -artifact_prefix=build-fuzz/ "${argumanlar[@]}" > "build-fuzz/$h.log" 2>&1; then
    echo "fuzz: $h failed"
    tail -50 "build-fuzz/$h.log"
    return 1
  fi
}
export -f calistir
export SURE
tr ';' '\n' < build-fuzz/fuzz_hedefleri.txt | xargs -r -P "$PARALEL" -I{} bash -c 'calistir "$1"' _ {}
