# Blender's edge regeneration on the input BM_SyncMeshEdgesFromScratch
# builds: a square grid of side x side unit quads in z = 0 (side =
# floor(sqrt(CORNERS / 4))), given as vertices and face corners only. Each
# time is one Mesh.update(calc_edges=True) on a fresh mesh without edges (the
# mesh built untimed), the best of REPS, on one thread:
#   blender -b -t 1 --factory-startup --python bench/mesh/blender_edges.py -- REPS [CORNERS ...]
# (default 7 repetitions at 10000, 100000 and 1000000 corners). Run it
# interleaved with rulka-bench-mesh, since both are sensitive to load.
import bpy, math, sys, time

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 7
sizes = [int(a) for a in argv[1:]] or [10000, 100000, 1000000]


def grid_without_edges(corners):
    side = int(math.sqrt(corners / 4.0))
    coords = []
    for y in range(side + 1):
        for x in range(side + 1):
            coords += (float(x), float(y), 0.0)
    loops = []
    for y in range(side):
        for x in range(side):
            at = lambda i, j: j * (side + 1) + i
            loops += (at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1))
    faces = side * side
    mesh = bpy.data.meshes.new("grid")
    mesh.vertices.add((side + 1) * (side + 1))
    mesh.vertices.foreach_set("co", coords)
    mesh.loops.add(len(loops))
    mesh.loops.foreach_set("vertex_index", loops)
    mesh.polygons.add(faces)
    mesh.polygons.foreach_set("loop_start", range(0, 4 * faces, 4))
    mesh.polygons.foreach_set("loop_total", [4] * faces)
    return mesh, len(loops)


for corners in sizes:
    best = float("inf")
    count = 0
    for _ in range(reps):
        mesh, count = grid_without_edges(corners)
        start = time.perf_counter()
        mesh.update(calc_edges=True)
        best = min(best, time.perf_counter() - start)
        edges = len(mesh.edges)
        bpy.data.meshes.remove(mesh)
    print(f"calc_edges {count} corners ({edges} edges): {best * 1000:.3f} ms")
