// Package formats: mesh blob encode/decode, container parse/write, and the
// JSON mesh record path, at several sizes so growth shows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "rulka/format/container/container.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/schema/geometry_records.hpp"

namespace {

using namespace rulka;
using namespace rulka::format;

// The same number gives the same id on every call, so grid code can name a vertex again by
// recomputing its id instead of looking it up. The number goes big-endian into the last four
// bytes: 100 leaves 0x64 in byte 15 and zeros in bytes 12 to 14.
Uuid bench_id(std::uint32_t n) {
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  bytes[0] = 0x5A;
  return uuid_v4_from_bytes(bytes);
}

// A grid of quads with UVs, its edges, a material on every tenth face and a
// small paint grid on every hundredth.
Mesh quad_grid(std::size_t faces) {
  // Rounded up to a full square, so a mesh can hold more faces than asked: 1,000 gives a side of
  // 32, which is 1,024 faces over 33 x 33 vertices.
  const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(faces))));
  Mesh mesh;
  mesh.id = bench_id(1);
  // Vertex ids start at 10,000,000, clear of the face and edge ids that count up from 100. The
  // 100,000-face size uses three for each of its 317 x 317 quads, ending near 301,600.
  auto vertex_id = [&](std::uint32_t x, std::uint32_t y) { return bench_id(10'000'000 + y * (side + 1) + x); };
  for (std::uint32_t y = 0; y <= side; ++y) {
    for (std::uint32_t x = 0; x <= side; ++x) {
      mesh.vertices.push_back(Vertex{vertex_id(x, y), {x * 0.1f, y * 0.1f, std::sin(x * 0.37f) * 0.25f}});
    }
  }
  std::uint32_t next = 100;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      Face face;
      face.id = bench_id(next++);
      face.vertex_ids = {vertex_id(x, y), vertex_id(x + 1, y), vertex_id(x + 1, y + 1), vertex_id(x, y + 1)};
      face.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // Each quad takes three ids, so after the face's own the counter reads 101, 104, 107, 110:
      // the fourth face is the first with a material, then every tenth. A fourth id per quad would
      // keep the counter odd here, and no face would get a material or paint grid.
      if (next % 10 == 0) face.material_id = bench_id(7);
      if (next % 100 == 0)
        face.paint_grid = StoredGrid{2, 2, 2, {bench_id(7), std::nullopt, std::nullopt, bench_id(8)}};
      mesh.faces.push_back(std::move(face));
      // Each quad adds only the edges on its low-y and low-x sides, so an edge shared by two quads
      // is listed once.
      mesh.edges.push_back(Edge{bench_id(next++), {vertex_id(x, y), vertex_id(x + 1, y)}, x % 7 == 0 ? 0.5f : 0.0f});
      mesh.edges.push_back(Edge{bench_id(next++), {vertex_id(x, y), vertex_id(x, y + 1)}, 0.0f});
    }
  }
  return mesh;
}

void BM_EncodeMeshBlob(benchmark::State& state) {
  const Mesh mesh = quad_grid(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto blob = encode_mesh_blob(mesh);
    bytes = blob->size();
    benchmark::DoNotOptimize(blob);
  }
  state.counters["blob_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeMeshBlob)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_DecodeMeshBlob(benchmark::State& state) {
  // Encoded once, outside the timed loop; the loop covers decoding and freeing each result.
  const auto blob = *encode_mesh_blob(quad_grid(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(decode_mesh_blob(blob));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(blob.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeMeshBlob)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

PackageEntries package_of(std::size_t objects, std::size_t blob_bytes) {
  PackageEntries entries;
  // Filler bytes, not a real manifest: only the entry's size matters to these container
  // benchmarks.
  entries["manifest.json"] = Bytes(64 * 1024, '{');
  for (std::size_t i = 0; i < objects; ++i) {
    entries["geometry/" + to_upper_uuid_string(bench_id(static_cast<std::uint32_t>(i))) + ".armesh"] =
        Bytes(blob_bytes, static_cast<std::uint8_t>(i));
  }
  return entries;
}

void BM_ParseContainer(benchmark::State& state) {
  // At 1,000 objects the entries alone come to about 250 MiB, all built before timing starts.
  const auto bytes = *write_container(package_of(static_cast<std::size_t>(state.range(0)), 256 * 1024));
  for (auto _ : state) benchmark::DoNotOptimize(parse_container(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseContainer)->Arg(10)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond);

void BM_WriteContainer(benchmark::State& state) {
  const auto entries = package_of(static_cast<std::size_t>(state.range(0)), 256 * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(write_container(entries));
}
BENCHMARK(BM_WriteContainer)->Arg(10)->Arg(100)->Arg(1'000)->Unit(benchmark::kMillisecond);

void BM_PrintMeshJson(benchmark::State& state) {
  const Mesh mesh = quad_grid(static_cast<std::size_t>(state.range(0)));
  // Times both building the JSON value and printing it to text.
  for (auto _ : state) benchmark::DoNotOptimize(print_json(serialize_mesh_value(mesh)));
}
BENCHMARK(BM_PrintMeshJson)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_StreamMeshJson(benchmark::State& state) {
  const Mesh mesh = quad_grid(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::size_t total = 0;
    // The callback only adds up chunk lengths, so this benchmark keeps no copy of the text. It
    // holds a reference to the total, which therefore has to be declared before the emitter.
    JsonEmitter out([&](std::string_view chunk) {
      total += chunk.size();
      return true;
    });
    emit_mesh(out, mesh);
    benchmark::DoNotOptimize(out.finish());
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_StreamMeshJson)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_ReadMeshJson(benchmark::State& state) {
  const std::string text = print_json(serialize_mesh_value(quad_grid(static_cast<std::size_t>(state.range(0)))));
  for (auto _ : state) {
    // A new reader for each run, so every pass starts from the beginning of the same text.
    JsonReader reader(text);
    benchmark::DoNotOptimize(deserialize_mesh(reader));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadMeshJson)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
