#pragma once
// Targets, cutters and independent volume measures shared by the
// subtraction tests. The measures work in doubles from the input positions
// and never call the subtraction's own code.
#include <cstddef>

#include "rulka/core/document/mesh.hpp"

namespace rulka::test {

// Axis-aligned box from `lo` to `hi`, wound outward.
Mesh box_between(Vector3 lo, Vector3 hi);

double box_volume(Vector3 lo, Vector3 hi);

// The volume two axis-aligned boxes share.
double shared_box_volume(Vector3 lo0, Vector3 hi0, Vector3 lo1, Vector3 hi1);

// The volume of `target` inside a convex prism along z whose caps lie
// outside the target: by the divergence theorem with the field (0, 0, z),
// whose flux through the prism's upright walls is zero, it is the flux
// through the target's faces clipped to the prism, each a fan of triangles
// contributing (projected signed area) x (mean z).
double target_volume_inside_prism(const Mesh& target, const Mesh& prism);

// The volume of the closed `mesh` below the plane z = level: the flux of
// the field (0, 0, z - level), which vanishes on that plane, through the
// mesh's fan triangles clipped to z <= level.
double volume_below_plane(const Mesh& mesh, float level);

// Faces are drawn, picked and exported as fans from their first corner: the
// number of faces whose fan has a triangle turned against the face
// (covering ground outside it) or, with `flat_too`, one of no area (a fan
// across a straight run of corners).
std::size_t faces_not_fanned(const Mesh& mesh, bool flat_too = false);

// A torus around the y axis of `around` x `tube` quads (major radius
// `major`, minor `minor`), wound outward, each point turned by `turn` radians
// about x and then moved by `shift`; computed in doubles, stored in floats.
Mesh torus_mesh(int around, int tube, double major, double minor, double turn = 0, Vector3 shift = {});

// The volume of `a` outside `b`, measured along a grid of `rays` x `rays`
// lines parallel to z over the box of `a`: on each line the length inside
// `a` and not inside `b` (by the winding of the crossed triangles, exactly
// per line), summed times the cell area. A midpoint rule across the lines,
// so about 1e-3 of the volume off for curved solids at 200 lines a side.
double difference_volume_by_rays(const Mesh& a, const Mesh& b, int rays);

// The volume inside both `a` and `b`, measured the same way over the box
// of `b`: what a cutter `b` should take from a target `a`.
double shared_volume_by_rays(const Mesh& a, const Mesh& b, int rays);

// The summed areas of the faces (each planar polygon's, in doubles).
double surface_area(const Mesh& mesh);

// A sphere of `segments` x `rings` cells about `centre`, quads between
// triangle fans at the poles (on y), wound outward.
Mesh uv_sphere_mesh(int segments, int rings, double radius, Vector3 centre = {});

// Vertices that share their position with an earlier vertex.
std::size_t coincident_vertex_count(const Mesh& mesh);

// Faces whose fan from the first corner (as they are drawn and exported)
// has a triangle with two corners at one position or of no area at all.
std::size_t faces_with_zero_area_fan_triangle(const Mesh& mesh);

}  // namespace rulka::test
