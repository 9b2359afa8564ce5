#!/usr/bin/env bash
# Builds the fuzz targets with clang (build-fuzz/) and runs each one briefly, starting
# from its seed folder tests/fuzz/tohum/<name>/ when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
SURE=${FUZZ_SURESI:-10}
cmake -S . -B build-fuzz -G Ninja -DKAVILO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ > build-fuzz.cmake.log 2>&1 || { cat build-fuzz.cmake.log; exit 1; }
cmake --build build-fuzz -j "${JOBS:-$(nproc)}"
hedefler=$(tr ';' ' ' < build-fuzz/fuzz_hedefleri.txt)
for h in $hedefler; do
  tohum=tests/fuzz/tohum/$h
  calisma=build-fuzz/derlem/$h
  mkdir -p "$calisma"
  argumanlar=("$calisma")
  [ -d "$tohum" ] && argumanlar+=("$tohum")
  echo "fuzz: $h ($SURE s)"
  ASAN_OPTIONS=detect_leaks=0 "build-fuzz/tests/fuzz/$h" -max_total_time="$SURE" -print_final_stats=0 -artifact_prefix=build-fuzz/ \
    "${argumanlar[@]}" > "build-fuzz/$h.log" 2>&1 || { tail -50 "build-fuzz/$h.log"; exit 1; }
done
