# Blender's weld and symmetrize on the inputs BM_Weld and BM_Symmetrize
# build:
# - weld: a wavy sheet of points x points quads (points = floor(sqrt(V / 2)))
#   with a second copy of every vertex 3e-5 further along x, the quads taking
#   their corners from the two copies in a checkerboard;
#   bmesh.ops.remove_doubles with distance 1e-4 over every vertex;
# - symmetrize: a closed torus of about Q quads (rows = floor(sqrt(Q / 2)),
#   Q / rows around) shifted by 0.2 along x, every edge creased half way when
#   asked; bmesh.ops.symmetrize keeping +X, distance 1e-4.
# Each time is one operator call on a fresh copy (the copy untimed), the best
# of REPS, on one thread:
#   blender -b -t 1 --factory-startup --python bench/modeling/blender_weld_symmetrize.py -- REPS
# Run it interleaved with rulka-bench-modeling, since both are sensitive to
# load.
import bmesh, math, sys, time
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from blender_meshes import torus_of  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 7


def doubled_sheet(vertices):
    points = int(math.sqrt(vertices / 2.0))
    bm = bmesh.new()
    verts = []
    for copy in range(2):
        for j in range(points):
            for i in range(points):
                x = i * 0.01
                y = j * 0.01
                nudge = 0.0 if copy == 0 else 3e-5
                verts.append(bm.verts.new((x + nudge, y, 0.05 * math.sin(x * 3.0) * math.cos(y * 2.0))))
    at = lambda i, j, copy: verts[copy * points * points + j * points + i]
    for j in range(points - 1):
        for i in range(points - 1):
            copy = (i + j) % 2
            bm.faces.new((at(i, j, copy), at(i + 1, j, copy), at(i + 1, j + 1, copy), at(i, j + 1, copy)))
    return bm


def shifted_torus(quads, creased):
    bm = torus_of(quads, 0.2)
    if creased:
        layer = bm.edges.layers.crease.verify()
        for e in bm.edges:
            e[layer] = 0.5
    return bm


def best_of(source, run):
    best = float("inf")
    for _ in range(reps):
        bm = source.copy()
        start = time.perf_counter()
        run(bm)
        best = min(best, time.perf_counter() - start)
        bm.free()
    return best


for vertices in [10000, 100000, 1000000]:
    sheet = doubled_sheet(vertices)
    ms = best_of(sheet, lambda bm: bmesh.ops.remove_doubles(bm, verts=bm.verts[:], dist=1e-4)) * 1000
    print(f"remove_doubles {len(sheet.verts)} vertices: {ms:.3f} ms")
    sheet.free()

for quads in [25000, 50000, 100000]:
    for creased in (False, True):
        torus = shifted_torus(quads, creased)
        ms = best_of(torus, lambda bm: bmesh.ops.symmetrize(bm, input=bm.verts[:] + bm.edges[:] + bm.faces[:],
                                                            direction="X", dist=1e-4)) * 1000
        print(f"symmetrize {len(torus.faces)} quads creased={int(creased)}: {ms:.3f} ms")
        torus.free()
