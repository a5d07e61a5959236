#!/usr/bin/env bash
# Makes the input of bench/AlignBench.cpp under build/bench/align (large; never committed):
# a 50-minute eSpeak NG narration of 480 lines, smaller narrations by other synthesizers, the
# robust family (one small set per condition of voice, tempo, noise, room and encoder), the real
# family, and the words family of bench/WordsBench.cpp (festival narrations with the true start and
# end of every word).
# Usage: scripts/make-align-bench.sh [espeak] [other-en] [other-ru] [other-hard] [other-short]
#        [robust | robust/CONDITION ...] [real | real/CONDITION ...] [words | words/CONDITION ...]
# SORVELLE_BENCH_DRAW=N: another draw of the robust, real and words families (a hold-out set).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh packages-bench.txt
python3 scripts/make-align-bench.py build/bench/align "$@"
