#pragma once
// The path tracer's triangle and node records, laid out as the tracing
// shader's std430 buffers read them, and the hierarchy the BVH worker
// builds over the triangles.
//
// The worker owns its triangle list outright and shares nothing but its
// one-message channel with the main thread, which polls it once a frame.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace rulka::render {

using TraceVec4 = std::array<float, 4>;
using TraceUVec4 = std::array<std::uint32_t, 4>;

// One world triangle with its surface, 144 bytes.
//   a, b, c: corner xyz; w = roughness [0.045, 1], metallic, transmission
//   color:   linear rgb, w = emission strength >= 0
//   uv_ab:   (uA, vA, uB, vB); uv_c: (uC, vC, subsurface, 0)
//   paint:   (first paint index, columns, rows, flip mode: 1 atlas, 2 face grid, 0 none)
//   medium:  (mean free path, volume id as u32 bits, normal sign, diffuse-only flag)
//   normals: the shading normals of corners a, b, c, each octahedral in two
//            16-bit snorms (pack_trace_normal); w = 1 when they are set, 0
//            for the flat normal
struct TraceTriangle {
  TraceVec4 a{};
  TraceVec4 b{};
  TraceVec4 c{};
  TraceVec4 color{};
  TraceVec4 uv_ab{};
  TraceVec4 uv_c{};
  TraceUVec4 paint{};
  TraceVec4 medium{};
  TraceUVec4 normals{};
  friend bool operator==(const TraceTriangle&, const TraceTriangle&) = default;
};
static_assert(sizeof(TraceTriangle) == 144);

// A unit normal as the shader's unpackSnorm2x16 and octahedral decode read
// it back (within 1e-4 of the normal), and that read on the CPU.
std::uint32_t pack_trace_normal(std::array<float, 3> n);
std::array<float, 3> unpack_trace_normal(std::uint32_t packed);

// 48 bytes. Inner node: info = (left, right, 0, 0); leaf: (0, 0, first, count).
// A count of 0 marks an inner node. Nodes are in preorder.
struct TraceNode {
  TraceVec4 low{};
  TraceVec4 high{};
  TraceUVec4 info{};
  friend bool operator==(const TraceNode&, const TraceNode&) = default;
};
static_assert(sizeof(TraceNode) == 48);

// The volume id lane holds the bits of a u32.
std::uint32_t trace_volume_id(const TraceTriangle& triangle);
void set_trace_volume_id(TraceTriangle& triangle, std::uint32_t id);

struct PreparedTraceScene {
  std::vector<TraceTriangle> triangles;  // reordered to match the leaves
  std::vector<TraceNode> nodes;
};

// The volume analysis (medium.x and medium.z of every triangle, per volume
// id: closed volumes get a mean free path of a tenth of their extent, the
// sign says whether their corners wind outward) followed by the build.
PreparedTraceScene prepare_trace_volumes(std::vector<TraceTriangle> triangles);

// Appends the subtree over `slice` (reordered in place) whose triangles
// start at index `first` of the whole list; returns its root's index. A
// median split by count on sorted centroid keys, leaves of 1 to 4.
std::uint32_t build_trace_bvh(std::span<TraceTriangle> slice, std::uint32_t first, std::vector<TraceNode>& nodes);

struct BvhMessage {
  std::vector<TraceTriangle> triangles;
  std::uint64_t generation = 0;
  std::vector<TraceNode> nodes;
};

// A channel that carries one message from a worker to the main thread.
// Either end may go first; a message sent to a closed receiver is dropped.
class BvhChannel {
 public:
  // Worker side: false when the receiver has gone.
  bool send(BvhMessage message);
  void close_sender();
  // Main-thread side, never blocking.
  std::optional<BvhMessage> try_receive();
  // The worker ended without a message (it failed or was cancelled).
  bool sender_closed_empty() const;
  void close_receiver();
  bool receiver_closed() const;

 private:
  mutable std::mutex mutex_;
  std::optional<BvhMessage> message_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

// Closes the sending end when the worker ends, also when it unwinds.
class BvhSender {
 public:
  explicit BvhSender(std::shared_ptr<BvhChannel> channel) : channel_(std::move(channel)) {}
  BvhSender(BvhSender&&) noexcept = default;
  BvhSender& operator=(BvhSender&&) = delete;
  BvhSender(const BvhSender&) = delete;
  ~BvhSender() {
    if (channel_) channel_->close_sender();
  }
  BvhChannel& channel() { return *channel_; }

 private:
  std::shared_ptr<BvhChannel> channel_;
};

// The worker thread's body: analyses and builds, then sends (triangles,
// generation, nodes). Skips the work when the receiver is already gone.
void run_bvh_worker(BvhSender sender, std::vector<TraceTriangle> triangles, std::uint64_t generation);

}  // namespace rulka::render
