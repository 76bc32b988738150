#!/bin/sh
# Regenerates the window art into a scratch folder and compares it, pixel by
# pixel, with the committed assets/*.png: the PNGs the build embeds must be
# exactly what tools/art/generate_art.py draws.
set -eu

source_dir=${1:?usage: test_art_generator.sh <source-dir>}
python=/usr/bin/python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$python" "$source_dir/tools/art/generate_art.py" "$scratch"

"$python" - "$source_dir/assets" "$scratch" <<'PY'
import os, sys
import cairo

committed_dir, fresh_dir = sys.argv[1], sys.argv[2]
committed = sorted(f for f in os.listdir(committed_dir) if f.endswith(".png"))
fresh = sorted(f for f in os.listdir(fresh_dir) if f.endswith(".png"))
failures = []
if committed != fresh:
    failures.append("file sets differ: only committed %s, only generated %s"
                    % (sorted(set(committed) - set(fresh)), sorted(set(fresh) - set(committed))))

for name in sorted(set(committed) & set(fresh)):
    a = cairo.ImageSurface.create_from_png(os.path.join(committed_dir, name))
    b = cairo.ImageSurface.create_from_png(os.path.join(fresh_dir, name))
    if (a.get_width(), a.get_height(), a.get_format()) != (b.get_width(), b.get_height(), b.get_format()):
        failures.append("%s: committed %dx%d format %s, generated %dx%d format %s"
                        % (name, a.get_width(), a.get_height(), a.get_format(),
                           b.get_width(), b.get_height(), b.get_format()))
        continue
    w, h, stride = a.get_width(), a.get_height(), a.get_stride()
    da, db = bytes(a.get_data()), bytes(b.get_data())
    # RGB24 leaves the fourth byte undefined, so only the colour bytes count there
    used = 3 if a.get_format() == cairo.FORMAT_RGB24 else 4
    differing, first = 0, None
    for y in range(h):
        ra, rb = da[y * stride:y * stride + 4 * w], db[y * stride:y * stride + 4 * w]
        if ra == rb:
            continue
        for x in range(w):
            if ra[4 * x:4 * x + used] != rb[4 * x:4 * x + used]:
                differing += 1
                first = first or (x, y)
    if differing:
        failures.append("%s: %d pixels differ, first at %s" % (name, differing, first))

if failures:
    print("The committed art no longer matches tools/art/generate_art.py.")
    print("Regenerate with: /usr/bin/python3 tools/art/generate_art.py assets")
    for f in failures:
        print("  " + f)
    sys.exit(1)
print("all %d images match the generator" % len(committed))
PY
