# Blender's bevel of every edge on the input BM_ObjectBevelCubes builds:
# ceil(FACES / 6) unit cubes, 40 to a row, 2 apart; bmesh.ops.bevel of all
# edges by 0.1 with a round profile, 1 and 3 segments. Each time is one
# operator call on a fresh copy (the copy untimed), the best of REPS, on one
# thread:
#   blender -b -t 1 --factory-startup --python bench/bevel/blender_bevel.py -- REPS [FACES ...]
# (default 7 repetitions at 10000 faces). Run it interleaved with
# rulka-bench-bevel, since both are sensitive to load.
import bmesh, sys, time
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from blender_meshes import cube_array  # noqa: E402

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 7
sizes = [int(a) for a in argv[1:]] or [10000]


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
