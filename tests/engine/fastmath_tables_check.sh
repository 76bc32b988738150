#!/bin/sh
# Regenerates the fast logarithm's and exponential's lookup tables into a
# scratch file and compares it byte for byte with the committed
# engine/FastMathTables.h: the tables the engine compiles must be exactly what
# tools/fastmath/generate_tables.py computes.
set -eu

source_dir=${1:?usage: fastmath_tables_check.sh <source-dir>}
scratch=$(mktemp)
trap 'rm -f "$scratch"' EXIT

/usr/bin/python3 "$source_dir/tools/fastmath/generate_tables.py" "$scratch"

if ! cmp -s "$source_dir/engine/FastMathTables.h" "$scratch"; then
    echo "engine/FastMathTables.h differs from what tools/fastmath/generate_tables.py writes:"
    diff -u "$source_dir/engine/FastMathTables.h" "$scratch" | head -40
    exit 1
fi

echo "engine/FastMathTables.h matches its generator"
