#pragma once
// Long lists of the hash text (a big mesh's vertices, edges, faces and UV
// entries) written in blocks by helper threads while the calling thread hands
// the finished blocks to the emitter, in order, and so to the hasher.
#include <cstddef>
#include <functional>
#include <string>

#include "rulka/format/json/emitter.hpp"

namespace rulka::format {

// Every run a renderer is asked for begins at a multiple of this, so a list
// without random access can keep where each such run starts.
inline constexpr std::size_t kValueRunStep = 32;
// Values per block the helpers render: about a quarter of a megabyte of face text.
inline constexpr std::size_t kValueBlockValues = 32 * kValueRunStep;

// Appends the compact text of values [begin, end), comma-separated, to
// `text`. Called from several threads at once, on disjoint ranges.
using ValueRunRenderer = std::function<void(std::size_t begin, std::size_t end, std::string& text)>;

// Writes values [0, count) as the next elements of the open array: the same
// text as one raw_value per value.
void emit_value_run(JsonEmitter& out, std::size_t count, const ValueRunRenderer& render);

// Appends the compact text of block b's values, comma-separated (nothing
// for a block without values), to `text`. Called from several threads at
// once, on different blocks.
using ValueBlockRenderer = std::function<void(std::size_t block, std::string& text)>;

// Whether emit_value_blocks renders that many blocks on helper threads; a
// caller whose blocks are too large to hand on whole on one core writes its
// values another way when it does not.
bool value_blocks_use_helpers(std::size_t blocks);

// Writes the values of blocks [0, blocks), in block order, as the next
// elements of the open array. The caller lays the blocks out (at most about
// kValueBlockValues values each keeps the text held at once bounded).
void emit_value_blocks(JsonEmitter& out, std::size_t blocks, const ValueBlockRenderer& render);

// Takes the long lists of one emitter's text to write them itself, later
// and in order: the project hash renders every list of a project on the
// same threads while it hashes (project_hash.cpp). The renderer reads only
// what outlives the emitter's writing (the model), never the caller's
// locals.
class ValueBlockTaker {
 public:
  virtual ~ValueBlockTaker() = default;
  // The next text after what the emitter gave its sink so far: the blocks'
  // values, comma-separated, of which at least one block holds any.
  virtual void take_blocks(std::size_t blocks, ValueBlockRenderer render) = 0;
};

// Lists shorter than this are written where they come even while a taker
// lives: handing them over would cost more than their text.
inline constexpr std::size_t kLeastTakenValues = kValueBlockValues / 8;

// While one lives, on its thread, the lists written into `out` by
// emit_value_run (and the face coordinates of the hash text) go to `taker`.
class ValueBlocksTaken {
 public:
  ValueBlocksTaken(const JsonEmitter& out, ValueBlockTaker& taker);
  ~ValueBlocksTaken();
  ValueBlocksTaken(const ValueBlocksTaken&) = delete;
  ValueBlocksTaken& operator=(const ValueBlocksTaken&) = delete;

 private:
  const JsonEmitter* out_before_;
  ValueBlockTaker* taker_before_;
};

// While one lives, on its thread, the lists are written there alone, in
// short runs, with no helper threads and no blocks held: the least memory
// the text can be written in.
class ValueRunsAlone {
 public:
  ValueRunsAlone();
  ~ValueRunsAlone();
  ValueRunsAlone(const ValueRunsAlone&) = delete;
  ValueRunsAlone& operator=(const ValueRunsAlone&) = delete;

 private:
  bool before_;
};

// Whether the lists of `out` go to a taker on this thread.
bool value_blocks_taken(const JsonEmitter& out);
// Hands blocks [0, blocks), at least one of which holds values, to that
// taker as the next elements of the open array of `out`.
void take_value_blocks(JsonEmitter& out, std::size_t blocks, ValueBlockRenderer render);

}  // namespace rulka::format
