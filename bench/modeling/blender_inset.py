# Blender's region inset on the input BM_InsetHalfAsFlatRegion builds: a flat
# grid of side x side unit quads (side = floor(sqrt(FACES))), the lower half
# of the rows selected, inset as one region by 0.2. Each time is one
# bmesh.ops.inset_region call on a fresh copy of the grid (the copy untimed),
# the best of REPS, on one thread:
#   blender -b -t 1 --factory-startup --python bench/modeling/blender_inset.py -- REPS [FACES ...]
# (default 7 repetitions at 10000, 30000 and 100000 faces). Run it interleaved
# with rulka-bench-modeling, since both are sensitive to load.
import bmesh, math, sys, time

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 7
sizes = [int(a) for a in argv[1:]] or [10000, 30000, 100000]


def flat_grid(faces):
    side = int(math.sqrt(faces))
    bm = bmesh.new()
    verts = [bm.verts.new((x, y, 0.0)) for y in range(side + 1) for x in range(side + 1)]
    for y in range(side):
        for x in range(side):
            at = lambda i, j: verts[j * (side + 1) + i]
            bm.faces.new((at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)))
    bm.faces.ensure_lookup_table()
    return bm, side * side


for faces in sizes:
    grid, count = flat_grid(faces)
    best = float("inf")
    for _ in range(reps):
        bm = grid.copy()
        bm.faces.ensure_lookup_table()
        half = [bm.faces[i] for i in range(count // 2)]
        start = time.perf_counter()
        bmesh.ops.inset_region(bm, faces=half, thickness=0.2, depth=0.0, use_even_offset=True)
        best = min(best, time.perf_counter() - start)
        bm.free()
    grid.free()
    print(f"inset_region {count} faces: {best * 1000:.3f} ms")
