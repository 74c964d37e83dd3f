# Blender's own save of the 50-grid project that BM_SavePackage builds: 50
# objects, each a side x side grid of quads with corner UVs and a crease on
# every seventh column, saved with bpy.ops.wm.save_as_mainfile into /dev/shm
# (uncompressed, as Blender saves by default). "first" is the first save of
# the process, "warm" the best of the later ones:
#   blender -b -t 1 --factory-startup --python bench/format/blender_save.py -- REPS [FACES ...]
# (default 5 saves at 100000 and 1000000 faces). "load" is the best of as
# many opens of the saved file (bpy.ops.wm.open_mainfile, without its
# interface). Run it interleaved with rulka-bench-format
# --benchmark_filter='BM_(Save|Load)Package', since both are sensitive to load.
import bpy, math, os, sys, time

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
reps = int(argv[0]) if argv else 5
sizes = [int(a) for a in argv[1:]] or [100000, 1000000]
OBJECTS = 50


def grid_object(index, faces):
    side = math.ceil(math.sqrt(faces))
    verts = [(x * 0.1, y * 0.1, math.sin(x * 0.37) * 0.25) for y in range(side + 1) for x in range(side + 1)]
    quads = []
    for y in range(side):
        for x in range(side):
            a = y * (side + 1) + x
            quads.append((a, a + 1, a + side + 2, a + side + 1))
    mesh = bpy.data.meshes.new("Grid %d" % index)
    mesh.from_pydata(verts, [], quads)
    uv = mesh.uv_layers.new(name="UVMap")
    corners = [(0, 0), (1, 0), (1, 1), (0, 1)] * len(quads)
    uv.data.foreach_set("uv", [c for corner in corners for c in corner])
    # A crease on the first horizontal edge of every seventh column.
    values = [0.0] * len(mesh.edges)
    for edge in mesh.edges:
        a, b = edge.vertices
        if abs(a - b) == 1 and (min(a, b) % (side + 1)) % 7 == 0:
            values[edge.index] = 0.5
    mesh.edges.foreach_set("crease", values)
    obj = bpy.data.objects.new(mesh.name, mesh)
    obj.location = (float(index), 0.0, 0.0)
    bpy.context.scene.collection.objects.link(obj)


for faces in sizes:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    for i in range(OBJECTS):
        grid_object(i, faces // OBJECTS)
    path = "/dev/shm/rulka-blender-save-%d.blend" % os.getpid()
    times = []
    for _ in range(reps):
        start = time.perf_counter()
        bpy.ops.wm.save_as_mainfile(filepath=path, compress=False, copy=True)
        times.append(time.perf_counter() - start)
    size = os.path.getsize(path) / 1e6
    loads = []
    for _ in range(reps):
        start = time.perf_counter()
        bpy.ops.wm.open_mainfile(filepath=path, load_ui=False)
        loads.append(time.perf_counter() - start)
    os.remove(path)
    print("blender save %8d faces: first %.0f ms, warm %.0f ms, load %.0f ms, %.1f MB" %
          (faces, times[0] * 1000, min(times[1:] or times) * 1000, min(loads) * 1000, size))
