# The inputs the benchmarks build, as bmesh meshes, for the Blender scripts
# beside them (same vertex positions, same faces, same order).
import bmesh, math

CUBE_QUADS = ((0, 3, 2, 1), (4, 5, 6, 7), (0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7))


def cube_array(faces):
    """ceil(faces / 6) unit cubes, 40 to a row, 2 apart."""
    bm = bmesh.new()
    for k in range((faces + 5) // 6):
        ox = (k % 40) * 2.0
        oy = (k // 40) * 2.0
        corners = []
        for i in range(8):
            x = ox + ((i & 1) ^ ((i >> 1) & 1))
            y = oy + ((i >> 1) & 1)
            corners.append(bm.verts.new((x, y, float(i >> 2))))
        for quad in CUBE_QUADS:
            bm.faces.new([corners[i] for i in quad])
    return bm


def torus(rows, columns, shift_x):
    """The closed quad torus (radii 1 and 0.3), shifted along x."""
    bm = bmesh.new()
    verts = []
    for r in range(rows):
        a = r / rows * 6.2831855
        for c in range(columns):
            b = c / columns * 6.2831855
            l = 1.0 + 0.3 * math.cos(b)
            verts.append(bm.verts.new((l * math.cos(a) + shift_x, 0.3 * math.sin(b), l * math.sin(a))))
    at = lambda r, c: verts[(r % rows) * columns + c % columns]
    for r in range(rows):
        for c in range(columns):
            bm.faces.new((at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)))
    return bm


def torus_of(quads, shift_x):
    """A torus of about `quads` quads: floor(sqrt(quads / 2)) rows."""
    rows = int(math.sqrt(quads / 2.0))
    return torus(rows, quads // rows, shift_x)
