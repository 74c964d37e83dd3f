# Blender's boolean modifier (difference, fast and exact solvers) on the
# inputs BM_SubtractCylinder64 and BM_SubtractBoxCutter build: a unit box of
# k x k quads per side minus a 64-segment cylinder (radius 0.3 about
# (0.5, 0.5), z -0.5 .. 1.5) or the box cutter through the middle cell. Each
# time is one depsgraph evaluation of the modifier, on one thread:
#   blender -b -t 1 --factory-startup --python bench/boolean/blender_subtract.py -- REPS [FACES ...]
# (default 5 repetitions at 1000, 10000 and 100000 faces). With "tori" in
# place of the sizes it times BM_CrossingTori's two tori instead:
#   blender -b -t 1 --factory-startup --python bench/boolean/blender_subtract.py -- REPS tori
# Run it interleaved with rulka-bench-boolean, since both are sensitive to load.
import bpy, math, sys, time

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 5
tori = argv[1:2] == ["tori"]
sizes = [int(a) for a in argv[1:]] if argv[1:] and not tori else [1000, 10000, 100000]


def grid_for(faces):
    k = int(math.sqrt(faces / 6.0))
    return k if k % 2 == 1 else k + 1


def grid_box(k):
    sides = [((0, 0, 0), (0, 1, 0), (1, 0, 0)), ((0, 0, 1), (1, 0, 0), (0, 1, 0)),
             ((0, 0, 0), (1, 0, 0), (0, 0, 1)), ((0, 1, 0), (0, 0, 1), (1, 0, 0)),
             ((0, 0, 0), (0, 0, 1), (0, 1, 0)), ((1, 0, 0), (0, 1, 0), (0, 0, 1))]
    step = 1.0 / k
    index = {}
    verts = []
    faces = []

    def at(p):
        key = tuple(round(c * 100000) for c in p)
        if key not in index:
            index[key] = len(verts)
            verts.append(p)
        return index[key]

    for o, u, v in sides:
        def pt(i, j):
            return tuple(o[a] + u[a] * (i * step) + v[a] * (j * step) for a in range(3))
        for i in range(k):
            for j in range(k):
                faces.append((at(pt(i, j)), at(pt(i + 1, j)), at(pt(i + 1, j + 1)), at(pt(i, j + 1))))
    return verts, faces


def cylinder(segments, radius):
    verts = []
    for z in (-0.5, 1.5):
        for i in range(segments):
            a = i / segments * 6.2831855
            verts.append((0.5 + radius * math.cos(a), 0.5 + radius * math.sin(a), z))
    faces = []
    for i in range(segments):
        j = (i + 1) % segments
        faces.append((i, j, segments + j, segments + i))
    faces.append(tuple(segments - 1 - i for i in range(segments)))
    faces.append(tuple(segments + i for i in range(segments)))
    return verts, faces


def box_cutter(half, centre):
    lo, hi = centre - half, centre + half
    verts = [(lo, lo, -0.5), (hi, lo, -0.5), (hi, hi, -0.5), (lo, hi, -0.5),
             (lo, lo, 1.5), (hi, lo, 1.5), (hi, hi, 1.5), (lo, hi, 1.5)]
    faces = [(0, 3, 2, 1), (4, 5, 6, 7), (4, 7, 3, 0), (1, 2, 6, 5), (3, 7, 6, 2), (4, 0, 1, 5)]
    return verts, faces


def make(name, data):
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(data[0], [], data[1])
    mesh.update()
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def torus(around, tube, turn, shift):
    c, s = math.cos(turn), math.sin(turn)
    verts = []
    for i in range(around):
        a = 2 * math.pi * i / around
        for j in range(tube):
            b = 2 * math.pi * j / tube
            l = 1.0 + 0.35 * math.cos(b)
            x, y, z = l * math.cos(a), 0.35 * math.sin(b), l * math.sin(a)
            verts.append((x + shift[0], y * c - z * s + shift[1], y * s + z * c + shift[2]))
    at = lambda i, j: (i % around) * tube + j % tube
    faces = [(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)) for i in range(around) for j in range(tube)]
    return verts, faces


def time_modifier(target, cutter, solver):
    mod = target.modifiers.new("bool", "BOOLEAN")
    mod.operation = "DIFFERENCE"
    mod.object = cutter
    mod.solver = solver
    times = []
    result_faces = 0
    for _ in range(reps):
        target.update_tag()
        start = time.perf_counter()
        depsgraph = bpy.context.evaluated_depsgraph_get()
        depsgraph.update()
        evaluated = target.evaluated_get(depsgraph)
        result_faces = len(evaluated.data.polygons)
        times.append(time.perf_counter() - start)
    times.sort()
    target.modifiers.remove(mod)
    return times, result_faces


for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)

if tori:
    for around, tube in ((100, 50), (316, 158), (447, 224)):
        target = make("target", torus(around, tube, 0.0, (0, 0, 0)))
        cutter = make("cutter", torus(around, tube, 0.52359878, (0.5, 0.2, 0.1)))
        cutter.hide_set(True)
        for solver in ("FAST", "EXACT"):
            times, result_faces = time_modifier(target, cutter, solver)
            print("BLENDER CrossingTori/%d/%d %s median %.1f ms min %.1f ms faces %d -> %d" %
                  (around, tube, solver, 1000 * times[len(times) // 2], 1000 * times[0], around * tube,
                   result_faces), flush=True)
        bpy.data.objects.remove(cutter)
        bpy.data.objects.remove(target)
    sizes = []

for faces in sizes:
    k = grid_for(faces)
    target = make("target", grid_box(k))
    for cutter_name, data in (("Cylinder64", cylinder(64, 0.3)), ("BoxCutter", box_cutter(0.25 / k, 0.5))):
        cutter = make("cutter", data)
        cutter.hide_set(True)
        for solver in ("FAST", "EXACT"):
            mod = target.modifiers.new("bool", "BOOLEAN")
            mod.operation = "DIFFERENCE"
            mod.object = cutter
            mod.solver = solver
            times = []
            result_faces = 0
            for _ in range(reps):
                target.update_tag()
                start = time.perf_counter()
                depsgraph = bpy.context.evaluated_depsgraph_get()
                depsgraph.update()
                evaluated = target.evaluated_get(depsgraph)
                result_faces = len(evaluated.data.polygons)
                times.append(time.perf_counter() - start)
            times.sort()
            print("BLENDER %s/%d %s median %.1f ms min %.1f ms faces %d -> %d" %
                  (cutter_name, faces, solver, 1000 * times[len(times) // 2], 1000 * times[0], 6 * k * k,
                   result_faces), flush=True)
            target.modifiers.remove(mod)
        bpy.data.objects.remove(cutter)
    # The same evaluation without a modifier: what the depsgraph costs alone.
    times = []
    for _ in range(reps):
        target.update_tag()
        start = time.perf_counter()
        depsgraph = bpy.context.evaluated_depsgraph_get()
        depsgraph.update()
        target.evaluated_get(depsgraph)
        times.append(time.perf_counter() - start)
    times.sort()
    print("BLENDER none/%d median %.1f ms" % (faces, 1000 * times[len(times) // 2]), flush=True)
    bpy.data.objects.remove(target)
