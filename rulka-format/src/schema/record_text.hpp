#pragma once
// The hash text of the records a mesh holds millions of (vertices, edges,
// faces, UV lists), laid out straight into one buffer per record instead of
// a call into the emitter per key and value. The text is exactly what the
// emitter writes for the same record in hash-text mode (and, for a UV list,
// in stored-text mode).
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "json/number_text.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::format {

class RecordText {
 public:
  std::string_view vertex(const Vertex& vertex) {
    start(160);
    put("{\"id\":");
    uuid(vertex.id);
    put(",\"position\":{\"x\":");
    f32(vertex.position.x);
    put(",\"y\":");
    f32(vertex.position.y);
    put(",\"z\":");
    f32(vertex.position.z);
    put("}}");
    return finish();
  }

  std::string_view edge(const Edge& edge) {
    start(100 + kQuotedUuidChars * (edge.vertex_ids.size() + 1) + edge.vertex_ids.size());
    put("{\"id\":");
    uuid(edge.id);
    put(",\"vertexIDs\":");
    ids(edge.vertex_ids);
    // Written unless the crease is <= 0, so a NaN crease is kept (as null).
    if (!(edge.crease <= 0.0f)) {
      put(",\"crease\":");
      f32(edge.crease);
    }
    put('}');
    return finish();
  }

  // A face without a paint grid (a grid's cells are not bounded; the
  // emitter writes those faces).
  std::string_view face(const Face& face) {
    start(140 + (kQuotedUuidChars + 1) * (face.vertex_ids.size() + 2) + kVector2Chars * face.uvs.size());
    put("{\"id\":");
    uuid(face.id);
    put(",\"vertexIDs\":");
    ids(face.vertex_ids);
    if (face.material_id) {
      put(",\"materialID\":");
      uuid(*face.material_id);
    }
    put(",\"uvs\":");
    vector2_list(face.uvs);
    put('}');
    return finish();
  }

  std::string_view uv_list(std::span<const Vector2> uvs) {
    start(8 + kVector2Chars * uvs.size());
    vector2_list(uvs);
    return finish();
  }

  // The stored form of the same list at `at`, at most
  // stored_uv_list_bound characters: each float widened to a double, one
  // that is not finite stored as 0. Returns the end of the text.
  static std::size_t stored_uv_list_bound(std::size_t count) { return 8 + kStoredVector2Chars * count; }
  static char* write_stored_uv_list(char* at, std::span<const Vector2> uvs) {
    const auto stored = [](char* to, float value) {
      return write_json_f64(to, std::isfinite(value) ? static_cast<double>(value) : 0.0);
    };
    *at++ = '[';
    for (std::size_t i = 0; i < uvs.size(); ++i) {
      if (i > 0) *at++ = ',';
      std::memcpy(at, "{\"x\":", 5);
      at = stored(at + 5, uvs[i].x);
      std::memcpy(at, ",\"y\":", 5);
      at = stored(at + 5, uvs[i].y);
      *at++ = '}';
    }
    *at++ = ']';
    return at;
  }

 private:
  static constexpr std::size_t kVector2Chars = 16 + 2 * kJsonF32Chars;
  static constexpr std::size_t kStoredVector2Chars = 16 + 2 * kJsonF64Chars;

  void start(std::size_t bound) {
    if (text_.size() < bound) text_.resize(bound);
    at_ = text_.data();
  }
  std::string_view finish() const { return {text_.data(), static_cast<std::size_t>(at_ - text_.data())}; }
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    std::memcpy(at_, literal, N - 1);
    at_ += N - 1;
  }
  void put(char c) { *at_++ = c; }
  void uuid(const Uuid& id) { at_ = write_quoted_uuid(at_, id, false); }
  void f32(float value) { at_ = write_json_f32(at_, value); }
  void ids(std::span<const Uuid> list) {
    put('[');
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) put(',');
      uuid(list[i]);
    }
    put(']');
  }
  void vector2_list(std::span<const Vector2> uvs) {
    put('[');
    for (std::size_t i = 0; i < uvs.size(); ++i) {
      if (i > 0) put(',');
      put("{\"x\":");
      f32(uvs[i].x);
      put(",\"y\":");
      f32(uvs[i].y);
      put('}');
    }
    put(']');
  }

  std::string text_;
  char* at_ = nullptr;
};

}  // namespace rulka::format
