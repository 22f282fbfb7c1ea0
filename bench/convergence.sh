#!/bin/sh
# Builds and runs bench/convergence.cpp: iterations and worst intensity error of thick Rayleigh
# and cloud atmospheres against fields converged to a relative 1e-6. Takes tens of minutes.
#
#   sh bench/convergence.sh [tau ...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
cmake --preset bench >/dev/null
cmake --build --preset bench --target convergence -j "${JOBS:-2}" >/dev/null
exec build/bench/bench/convergence "$@"
