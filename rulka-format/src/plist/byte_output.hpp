#pragma once
// Where an encoder's bytes go as it makes them: a vector in memory, or a
// file being written. Bytes are appended in order; a few already appended
// are replaced afterwards (a property list's references, filled once the
// objects they name are numbered; a length known only at the end).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "export/large_buffer.hpp"

namespace rulka::format {

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual void append(std::span<const std::uint8_t> bytes) = 0;
  // Replaces bytes at `position`, which were appended before.
  virtual void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) = 0;
  // The bytes appended so far.
  virtual std::uint64_t position() const = 0;
  // About `bytes` more follow now (a hint for memory outputs).
  virtual void expect(std::uint64_t /*bytes*/) {}
  // Drops what was appended from `position` on, where the output can; false
  // where it cannot (a file being written).
  virtual bool rewind(std::uint64_t /*position*/) { return false; }
  // The bytes appended so far, where the output holds them (memory); null
  // where it does not (a file being written).
  virtual const std::uint8_t* held() const { return nullptr; }
  // Appends `bytes` zeros in room already reserved and returns where they
  // lie, for the caller to write over (until the next call that changes
  // the output's size); null where the output has no such room.
  virtual std::uint8_t* extend(std::size_t /*bytes*/) { return nullptr; }
  // Drops the last `bytes` of the room extend gave, not written.
  virtual void give_back(std::size_t /*bytes*/) {}
};

class VectorOutput final : public ByteOutput {
 public:
  explicit VectorOutput(std::vector<std::uint8_t>& out) : out_(out) {}
  // Not inlined: GCC 12 then takes a reserved, still empty vector for one
  // without room and warns of an overflow that cannot happen.
  [[gnu::noinline]] void append(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
    std::memcpy(out_.data() + position, bytes.data(), bytes.size());
  }
  std::uint64_t position() const override { return out_.size(); }
  bool rewind(std::uint64_t position) override {
    out_.resize(static_cast<std::size_t>(position));
    return true;
  }
  const std::uint8_t* held() const override { return out_.data(); }
  std::uint8_t* extend(std::size_t bytes) override {
    if (bytes > out_.capacity() - out_.size()) return nullptr;
    const std::size_t at = out_.size();
    out_.resize(at + bytes);
    return out_.data() + at;
  }
  void give_back(std::size_t bytes) override { out_.resize(out_.size() - bytes); }
  // Makes room for them in one step, and maps the pages in at once.
  void expect(std::uint64_t bytes) override {
    if (bytes > out_.capacity() - out_.size()) {
      out_.reserve(std::max(out_.size() + static_cast<std::size_t>(bytes), 2 * out_.capacity()));
    }
    detail::prefault_large_buffer(out_.data() + out_.size(), static_cast<std::size_t>(bytes));
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace rulka::format
