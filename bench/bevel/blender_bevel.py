# Blender's bevel of every edge on the input BM_ObjectBevelCubes builds:
# ceil(FACES / 6) unit cubes, 40 to a row, 2 apart; bmesh.ops.bevel of all
# edges by 0.1 with a round profile, 1 and 3 segments. Each time is one
# operator call on a fresh copy (the copy untimed), the best of REPS, on one
# thread:
#   blender -b -t 1 --factory-startup --python bench/bevel/blender_bevel.py -- REPS [FACES ...]
# (default 7 repetitions at 10000 faces). Run it interleaved with
# rulka-bench-bevel, since both are sensitive to load.
import bmesh, sys, time

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 7
sizes = [int(a) for a in argv[1:]] or [10000]
QUADS = ((0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7))


def cube_array(faces):
    bm = bmesh.new()
    for k in range((faces + 5) // 6):
        ox = (k % 40) * 2.0
        oy = (k // 40) * 2.0
        corners = []
        for i in range(8):
            x = ox + ((i & 1) ^ ((i >> 1) & 1))
            y = oy + ((i >> 1) & 1)
            corners.append(bm.verts.new((x, y, float(i >> 2))))
        for quad in QUADS:
            bm.faces.new([corners[i] for i in quad])
    return bm


for faces in sizes:
    cubes = cube_array(faces)
    for segments in (1, 3):
        best = float("inf")
        for _ in range(reps):
            bm = cubes.copy()
            start = time.perf_counter()
            bmesh.ops.bevel(bm, geom=bm.verts[:] + bm.edges[:] + bm.faces[:], offset=0.1, segments=segments,
                            profile=0.5, affect="EDGES")
            best = min(best, time.perf_counter() - start)
            bm.free()
        print(f"bevel {len(cubes.faces)} faces {segments} segments: {best * 1000:.3f} ms")
    cubes.free()
