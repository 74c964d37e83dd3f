# Blender's counterparts of single edit rows of the benchmarks, on the same
# vertex positions and faces the benchmarks build:
# - bevel_cubes: BM_ObjectBevelCubes/faces:10000/segments:3 (ceil(10000 / 6)
#   unit cubes, 40 to a row, 2 apart), bmesh.ops.bevel of every edge by 0.1,
#   3 segments, round profile;
# - triangulate_400k, triangulate_100k: BM_TriangulateAllFaces (a tube of
#   side x side quads, side = floor(sqrt(FACES)), ring r at y = r), every face
#   through bmesh.ops.triangulate (beauty split, as the menu's default);
# - symmetrize_100k: BM_Symmetrize/quads:100000/crease_every:0 (the torus
#   shifted by 0.2 along x), bmesh.ops.symmetrize keeping +X, distance 1e-4;
# - inset_per_face_100k: BM_InsetHalfPerFace/100000 (the bumpy grid, the
#   lower half of the rows), bmesh.ops.inset_individual by 0.2, even offset;
# - solidify_200k: BM_SolidifyWholeTorus/faces:200000 (a closed torus),
#   bmesh.ops.solidify of every face by 0.05.
# Each call runs on a fresh copy (the copy untimed); the first call and the
# median of REPS more are printed, on one thread:
#   blender -b -t 1 --factory-startup --python bench/modeling/blender_edit_rows.py -- REPS [ROW ...]
# (default 5 repetitions of every row). Run it interleaved with the
# benchmark programs, since both are sensitive to load.
import bmesh, math, statistics, sys, time
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from blender_meshes import cube_array, torus_of  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 5


def tube(faces):
    side = int(math.sqrt(faces))
    bm = bmesh.new()
    verts = []
    for r in range(side + 1):
        for s in range(side):
            a = 6.2831853 * s / side
            verts.append(bm.verts.new((math.cos(a), float(r), -math.sin(a))))
    at = lambda s, r: verts[r * side + s % side]
    for r in range(side):
        for s in range(side):
            bm.faces.new((at(s, r), at(s + 1, r), at(s + 1, r + 1), at(s, r + 1)))
    return bm


def bumpy_grid(faces):
    side = int(math.sqrt(faces))
    bm = bmesh.new()
    verts = [
        bm.verts.new((float(x), float(y), 0.1 * math.sin(0.3 * x) * math.cos(0.2 * y)))
        for y in range(side + 1)
        for x in range(side + 1)
    ]
    at = lambda x, y: verts[y * (side + 1) + x]
    for y in range(side):
        for x in range(side):
            bm.faces.new((at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)))
    return bm


def lower_half(bm):
    bm.faces.ensure_lookup_table()
    return [bm.faces[i] for i in range(len(bm.faces) // 2)]


def everything(bm):
    return bm.verts[:] + bm.edges[:] + bm.faces[:]


# Each row: the input, and for a copy of it the operator call to time (the
# element lists gathered before the clock starts).
ROWS = {
    "bevel_cubes": (lambda: cube_array(10000),
                    lambda bm, geom: lambda: bmesh.ops.bevel(bm, geom=geom, offset=0.1, segments=3, profile=0.5,
                                                             affect="EDGES"), everything),
    "triangulate_400k": (lambda: tube(400000), lambda bm, faces: lambda: bmesh.ops.triangulate(bm, faces=faces),
                         lambda bm: bm.faces[:]),
    "triangulate_100k": (lambda: tube(100000), lambda bm, faces: lambda: bmesh.ops.triangulate(bm, faces=faces),
                         lambda bm: bm.faces[:]),
    "symmetrize_100k": (lambda: torus_of(100000, 0.2),
                        lambda bm, geom: lambda: bmesh.ops.symmetrize(bm, input=geom, direction="X", dist=1e-4),
                        everything),
    "inset_per_face_100k": (lambda: bumpy_grid(100000),
                            lambda bm, faces: lambda: bmesh.ops.inset_individual(
                                bm, faces=faces, thickness=0.2, depth=0.0, use_even_offset=True), lower_half),
    "solidify_200k": (lambda: torus_of(200000, 0.0),
                      lambda bm, faces: lambda: bmesh.ops.solidify(bm, geom=faces, thickness=0.05),
                      lambda bm: bm.faces[:]),
}


def timed(source, operator, elements):
    bm = source.copy()
    call = operator(bm, elements(bm))
    start = time.perf_counter()
    call()
    seconds = time.perf_counter() - start
    bm.free()
    return seconds


for name in argv[1:] or ROWS:
    build, operator, elements = ROWS[name]
    source = build()
    first = timed(source, operator, elements)
    warm = statistics.median(timed(source, operator, elements) for _ in range(reps))
    print(f"{name} {len(source.faces)} faces: first {first * 1000:.3f} ms, warm median {warm * 1000:.3f} ms",
          flush=True)
    source.free()
