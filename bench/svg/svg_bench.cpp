// The SVG importer from bytes to solids, on the inputs that stress it most:
// one long concave outline (ear clipping), many holes in one outline
// (bridging), many outlines in one path (containment), outlines that touch
// or cross (the fill rule's area), a compound path of curves crossing all
// over (the fill rule's area at its busiest), and a file at the size limit
// (reading).
// Each should stay well under a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/format/svg/document.hpp"

namespace {

using namespace rulka::format;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

const SvgImportOptions kOptions{.curve_quality = 48, .width = 4, .depth = 0.5f};

void run(benchmark::State& state, const std::string& text, bool expect_solids) {
  std::size_t faces = 0;
  for (auto _ : state) {
    const auto result = parse_svg_document(text, kOptions);
    if (result.has_value() != expect_solids) {
      state.SkipWithError("unexpected result");
      return;
    }
    faces = 0;
    if (result) {
      for (const auto& solid : result->solids) faces += solid.mesh.faces.size();
    }
    benchmark::DoNotOptimize(faces);
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

// A star of `points` corners alternating between two radii: every other
// corner is reflex.
void BM_SvgConcaveOutline(benchmark::State& state) {
  const auto points = static_cast<int>(state.range(0));
  std::string text = "<svg><polygon points=\"";
  for (int i = 0; i < points; ++i) {
    const double a = 2 * std::numbers::pi * i / points;
    const double r = i % 2 == 0 ? 100.0 : 97.0;
    text += number(r * std::cos(a)) + "," + number(r * std::sin(a)) + " ";
  }
  text += "\"/></svg>";
  run(state, text, true);
}
BENCHMARK(BM_SvgConcaveOutline)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// A rectangle with round holes in a grid, each hole four cubic curves of 48
// points: 1,000 holes are 192,004 points in one outline.
void BM_SvgRectangleWithRoundHoles(benchmark::State& state) {
  const auto holes = static_cast<int>(state.range(0));
  const int columns = static_cast<int>(std::ceil(std::sqrt(holes * 1.6)));
  const int rows = (holes + columns - 1) / columns;
  std::string d = "M0 0 H" + std::to_string(columns * 10) + " V" + std::to_string(rows * 10) + " H0 Z";
  constexpr double k = 4 * 0.5522847;  // control arm of a quarter circle of radius 4
  for (int i = 0; i < holes; ++i) {
    const double cx = (i % columns) * 10 + 5, cy = (i / columns) * 10 + 5;
    d += " M" + number(cx + 4) + " " + number(cy);
    d += " C" + number(cx + 4) + " " + number(cy + k) + " " + number(cx + k) + " " + number(cy + 4) + " " + number(cx) +
         " " + number(cy + 4);
    d += " C" + number(cx - k) + " " + number(cy + 4) + " " + number(cx - 4) + " " + number(cy + k) + " " +
         number(cx - 4) + " " + number(cy);
    d += " C" + number(cx - 4) + " " + number(cy - k) + " " + number(cx - k) + " " + number(cy - 4) + " " + number(cx) +
         " " + number(cy - 4);
    d += " C" + number(cx + k) + " " + number(cy - 4) + " " + number(cx + 4) + " " + number(cy - k) + " " +
         number(cx + 4) + " " + number(cy) + " Z";
  }
  run(state, "<svg><path fill-rule=\"evenodd\" d=\"" + d + "\"/></svg>", true);
}
BENCHMARK(BM_SvgRectangleWithRoundHoles)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The floor under the import above: only making the mesh records of the
// 1,000-hole solid (388,008 vertices, 580,008 faces, 968,012 edges), with
// fresh ids and no geometry. What the import takes beyond this is its own.
void BM_SvgMeshRecordsOnly(benchmark::State& state) {
  const std::size_t pairs = 194004, walls = 194004, triangles = 193002, edges = 968012;
  for (auto _ : state) {
    rulka::Mesh mesh;
    mesh.id = rulka::new_uuid();
    mesh.vertices.reserve(2 * pairs);
    for (std::size_t v = 0; v < 2 * pairs; ++v) mesh.vertices.push_back({rulka::new_uuid(), {}});
    mesh.faces.reserve(walls + 2 * triangles);
    for (std::size_t f = 0; f < walls; ++f) {
      mesh.faces.push_back(
          rulka::new_face({mesh.vertices[0].id, mesh.vertices[1].id, mesh.vertices[2].id, mesh.vertices[3].id}));
    }
    for (std::size_t f = 0; f < 2 * triangles; ++f) {
      mesh.faces.push_back(
          rulka::new_face_without_uvs({mesh.vertices[0].id, mesh.vertices[1].id, mesh.vertices[2].id}));
    }
    mesh.edges.reserve(edges);
    for (std::size_t e = 0; e < edges; ++e) {
      mesh.edges.push_back({rulka::new_uuid(), {mesh.vertices[0].id, mesh.vertices[1].id}, 0.0f});
    }
    benchmark::DoNotOptimize(mesh);
  }
}
BENCHMARK(BM_SvgMeshRecordsOnly)->Unit(benchmark::kMillisecond);

// Squares each with a square hole, all in one path: 2 contours per ring.
void BM_SvgContoursInOnePath(benchmark::State& state) {
  const auto contours = static_cast<int>(state.range(0));
  const int rings = contours / 2;
  const int columns = static_cast<int>(std::ceil(std::sqrt(rings)));
  std::string d;
  for (int i = 0; i < rings; ++i) {
    const int x = (i % columns) * 10, y = (i / columns) * 10;
    char ring[64];
    std::snprintf(ring, sizeof ring, "M%d %dh8v8h-8zM%d %dv4h4v-4z", x, y, x + 2, y + 2);
    d += ring;
  }
  run(state, "<svg><path d=\"" + d + "\"/></svg>", true);
}
BENCHMARK(BM_SvgContoursInOnePath)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Hostile outlines: a comb of 16,383 points (every valley on one line), and
// 50,000 tiny holes crowded in one spot of a huge square (far too small
// beside it: they are left out, counted, and the square comes in), and a
// self-crossing zigzag whose long sides all cross (refused as too complex
// to fill, at once).
void BM_SvgComb(benchmark::State& state) {
  const auto teeth = static_cast<int>(state.range(0));
  std::string d = "M0 0";
  for (int i = 0; i < teeth; ++i) {
    char tooth[64];
    std::snprintf(tooth, sizeof tooth, " L%d 100 L%d 0", 2 * i + 1, 2 * i + 2);
    d += tooth;
  }
  d += " L" + std::to_string(2 * teeth + 1) + " -10 L0 -10 Z";
  run(state, "<svg><path d=\"" + d + "\"/></svg>", true);
}
BENCHMARK(BM_SvgComb)->Arg(1000)->Arg(8190)->Unit(benchmark::kMillisecond);

void BM_SvgCrowdedHoles(benchmark::State& state) {
  std::string d = "M-1000000 -1000000H1000000V1000000H-1000000Z";
  for (int i = 0; i < state.range(0); ++i) {
    char hole[96];
    std::snprintf(hole, sizeof hole, "M%.4f %.4fl0.001 0.002h0.001z", (i % 300) * 0.003, (i / 300) * 0.003);
    d += hole;
  }
  run(state, "<svg><path fill-rule=\"evenodd\" d=\"" + d + "\"/></svg>", true);
}
BENCHMARK(BM_SvgCrowdedHoles)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_SvgCrossingZigzag(benchmark::State& state) {
  const auto corners = static_cast<int>(state.range(0));
  std::string d = "M0 0";
  for (int i = 1; i < corners; ++i)
    d += i % 2 == 0 ? " L0 " + std::to_string(i) : " L100 " + std::to_string(corners - i);
  run(state, "<svg><path d=\"" + d + " Z\"/></svg>", false);
}
BENCHMARK(BM_SvgCrossingZigzag)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A file of small paths up to the 32 MiB limit. With every path filled the
// reader stops at the 200,000-point limit; with 45,000 filled and the rest
// unfilled it reads the whole file and extrudes 45,000 solids.
std::string small_paths_file(int filled_limit) {
  std::string text = "<svg>\n";
  const std::size_t budget = kMaxSvgBytes - 16;
  for (int i = 0;; ++i) {
    const int x = (i % 300) * 3, y = (i / 300) * 3;
    std::string path = "<path id=\"p" + std::to_string(i) + "\" d=\"M" + std::to_string(x) + " " + std::to_string(y) +
                       "h2v2h-2z\"" + (i < filled_limit ? "" : " fill=\"none\"") + "/>\n";
    if (text.size() + path.size() > budget) break;
    text += path;
  }
  return text + "</svg>\n";
}

// Outlines that meet, resolved by their fill rule: a chain of `diamonds`
// drawn as one outline that touches itself at every link (a region each),
// and as many overlapping circles in one path (their crossings).
void BM_SvgTouchingChain(benchmark::State& state) {
  const auto diamonds = static_cast<int>(state.range(0));
  std::string d = "M0 0";
  for (int i = 0; i < diamonds; ++i) d += " L" + std::to_string(2 * i + 1) + " -1 L" + std::to_string(2 * i + 2) + " 0";
  for (int i = diamonds - 1; i >= 0; --i) d += " L" + std::to_string(2 * i + 1) + " 1 L" + std::to_string(2 * i) + " 0";
  run(state, "<svg><path d=\"" + d + "Z\"/></svg>", true);
}
BENCHMARK(BM_SvgTouchingChain)->Arg(400)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_SvgOverlappingCircles(benchmark::State& state) {
  const auto circles = static_cast<int>(state.range(0));
  std::string d;
  for (int i = 0; i < circles; ++i) {
    const double x = 10 * std::cos(i * 2.399963), y = 10 * std::sin(i * 2.399963), r = 3 + i % 5;
    d += "M" + number(x - r) + " " + number(y) + " a" + number(r) + " " + number(r) + " 0 1 0 " + number(2 * r) +
         " 0 a" + number(r) + " " + number(r) + " 0 1 0 " + number(-2 * r) + " 0Z";
  }
  run(state, "<svg><path fill-rule=\"evenodd\" d=\"" + d + "\"/></svg>", true);
}
BENCHMARK(BM_SvgOverlappingCircles)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A compound path of `subpaths` closed runs of curves, as the fuzz target's
// slowest seed draws them: each curve reaches a far control point, so the
// curves cross one another all over and the fill rule's outlines are many
// small pieces with crossings for corners. 4 subpaths is about that seed.
void BM_SvgCrossingCurves(benchmark::State& state) {
  const auto subpaths = static_cast<int>(state.range(0));
  std::uint32_t seed = 12345;
  const auto next = [&](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  std::string d;
  for (int i = 0; i < subpaths; ++i) {
    d += "M" + std::to_string(next(100)) + " " + std::to_string(next(60));
    for (int c = 0; c < 4; ++c) {
      d += " C" + std::to_string(next(100)) + " " + std::to_string(next(60)) + " " + std::to_string(next(100)) + " " +
           std::to_string(c == 1 ? 500 + next(50) : next(60)) + " " + std::to_string(next(100)) + " " +
           std::to_string(next(60));
    }
    d += " Z ";
  }
  run(state, "<svg><path fill-rule=\"evenodd\" d=\"" + d + "\"/></svg>", true);
}
BENCHMARK(BM_SvgCrossingCurves)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_SvgLargeFileOverThePointLimit(benchmark::State& state) { run(state, small_paths_file(1 << 30), false); }
BENCHMARK(BM_SvgLargeFileOverThePointLimit)->Unit(benchmark::kMillisecond);

void BM_SvgLargeFileOfSmallPaths(benchmark::State& state) { run(state, small_paths_file(45000), true); }
BENCHMARK(BM_SvgLargeFileOfSmallPaths)->Unit(benchmark::kMillisecond);

}  // namespace
