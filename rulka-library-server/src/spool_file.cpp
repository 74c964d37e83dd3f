/*
 * Keeps bytes in a nameless temporary file whose whole capacity is charged to a shared budget
 * before the file is opened and given back when its owner is destroyed. Appends go to the end and
 * reads to a given offset, both by positioned calls, so the descriptor's own file position plays
 * no part. Moving hands over descriptor and charge together, so each is given up once.
 */
#include "https_server.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace rulka::library_server {

bool SpoolBudget::reserve(std::uint64_t bytes) {
  std::uint64_t used = used_.load();
  do {
    // Subtracting from the limit keeps the sum from overflowing: with a limit of 100 and 70 used,
    // 40 more is refused, as 70 > 60.
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return true;
}

void SpoolBudget::release(std::uint64_t bytes) { used_.fetch_sub(bytes); }

std::optional<SpoolFile> SpoolFile::create(const std::string& folder, SpoolBudget& budget, std::uint64_t capacity) {
  if (!budget.reserve(capacity)) return std::nullopt;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Not every file system has O_TMPFILE: a named file, unlinked at once.
    std::string pattern = folder + "/rulka-spool-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    // mkostemp has put the real name into the pattern; once unlinked, the file lasts only as long
    // as it is open.
    if (fd >= 0) ::unlink(pattern.c_str());
  }
  if (fd < 0) {
    budget.release(capacity);
    return std::nullopt;
  }
  return SpoolFile(fd, &budget, capacity);
}

SpoolFile::SpoolFile(SpoolFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      budget_(std::exchange(other.budget_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      out_of_space_(std::exchange(other.out_of_space_, false)) {}

SpoolFile& SpoolFile::operator=(SpoolFile&& other) noexcept {
  if (this != &other) {
    this->~SpoolFile();
    fd_ = std::exchange(other.fd_, -1);
    budget_ = std::exchange(other.budget_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    out_of_space_ = std::exchange(other.out_of_space_, false);
  }
  return *this;
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
  if (budget_) budget_->release(capacity_);
  fd_ = -1;
  budget_ = nullptr;
}

bool SpoolFile::append(const char* data, std::size_t length) {
  // size_ never passes capacity_, so this cannot wrap.
  if (length > capacity_ - size_) return false;
  while (length > 0) {
    const ssize_t n = ::pwrite(fd_, data, length, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) out_of_space_ = true;
    if (n <= 0) return false;
    // Counted after each write, so bytes written before a later failure stay readable.
    size_ += static_cast<std::uint64_t>(n);
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

long SpoolFile::read_at(std::uint64_t offset, char* out, std::size_t length) const {
  if (offset >= size_) return 0;
  // Cut to what was appended; the caller may still get fewer bytes, or -1 on an error.
  length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
  for (;;) {
    const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

}  // namespace rulka::library_server
