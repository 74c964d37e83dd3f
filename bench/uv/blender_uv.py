# Blender's Smart UV Project (66 degrees) and Cube Projection on the torus
# BM_LayoutTorus lays out: 2 * sides rings of sides quads (sides =
# floor(sqrt(FACES / 2))), radii 2 and 0.6 about z. Each time is one operator
# call in edit mode with every face selected (the mesh built untimed), the
# best of REPS; the covered share of the square and the island margin (8
# texels at 1024, as the program's panel sets it) are printed beside it:
#   blender -b --factory-startup --python bench/uv/blender_uv.py -- REPS [FACES ...]
# (default 3 repetitions at 10000 and 100000 faces). Run it interleaved with
# rulka-bench-uv on the same cores, since both are sensitive to load.
import bmesh, bpy, math, sys, time

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 3
sizes = [int(a) for a in argv[1:]] or [10000, 100000]
MARGIN = 8 / 1024


def torus_object(faces):
    sides = int(math.sqrt(faces / 2))
    rings = 2 * sides
    bm = bmesh.new()
    verts = []
    for r in range(rings):
        a = 6.2831853 * r / rings
        for s in range(sides):
            b = 6.2831853 * s / sides
            radius = 2.0 + 0.6 * math.cos(b)
            verts.append(bm.verts.new((radius * math.cos(a), radius * math.sin(a), 0.6 * math.sin(b))))
    at = lambda r, s: verts[(r % rings) * sides + s % sides]
    for r in range(rings):
        for s in range(sides):
            bm.faces.new((at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1)))
    mesh = bpy.data.meshes.new("torus")
    bm.to_mesh(mesh)
    bm.free()
    obj = bpy.data.objects.new("torus", mesh)
    bpy.context.scene.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    return obj


def covered_share(obj):
    bm = bmesh.new()
    bm.from_mesh(obj.data)
    uv = bm.loops.layers.uv.active
    total = 0.0
    for face in bm.faces:
        c = [loop[uv].uv for loop in face.loops]
        for i in range(1, len(c) - 1):
            total += abs((c[i].x - c[0].x) * (c[i + 1].y - c[0].y) - (c[i].y - c[0].y) * (c[i + 1].x - c[0].x)) / 2
    bm.free()
    return total


def run(faces, name, operator):
    best = float("inf")
    cover = 0.0
    for _ in range(reps):
        obj = torus_object(faces)
        bpy.ops.object.mode_set(mode="EDIT")
        bpy.ops.mesh.select_all(action="SELECT")
        start = time.perf_counter()
        operator()
        best = min(best, time.perf_counter() - start)
        bpy.ops.object.mode_set(mode="OBJECT")
        cover = covered_share(obj)
        bpy.data.objects.remove(obj)
    print(f"{name} {faces} faces: {best * 1000:.1f} ms, covers {cover:.3f}")


for faces in sizes:
    run(faces, "smart", lambda: bpy.ops.uv.smart_project(angle_limit=math.radians(66), island_margin=MARGIN))
    run(faces, "cube", lambda: bpy.ops.uv.cube_project())
