// A set of 64-bit fingerprints in a bounded amount of memory: open addressing, linear probing,
// 0 = empty. The output build keeps one per alternate key whose index waits for the close, so that
// a duplicate key is refused at the write as the index would refuse it (output_build.h).
//
//   FingerprintSet seen;
//   if (seen.contains(print)) ...  // perhaps a duplicate: look for the key itself
//   seen.insert(print, maxSlots);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::files::indexed {

class FingerprintSet {
 public:
  bool contains(std::uint64_t v) const {
    if (slots_.empty()) return false;
    v = v ? v : 1;
    for (std::size_t i = v & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == v) return true;
      if (slots_[i] == 0) return false;
    }
  }
  // Adds `v`, growing up to `maxSlots` slots (a power of two); a set that has reached them takes
  // no more once three quarters full, and the keys it leaves out are checked at the close.
  void insert(std::uint64_t v, std::size_t maxSlots) {
    if ((count_ + 1) * 2 > slots_.size()) {
      if (slots_.empty() || slots_.size() * 2 <= maxSlots)
        grow(maxSlots);
      else if ((count_ + 1) * 4 > slots_.size() * 3)
        return;
    }
    v = v ? v : 1;
    for (std::size_t i = v & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == v) return;
      if (slots_[i] == 0) {
        slots_[i] = v;
        ++count_;
        return;
      }
    }
  }

 private:
  void grow(std::size_t maxSlots) {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? std::clamp<std::size_t>(maxSlots, 16, 1024) : old.size() * 2, 0);
    count_ = 0;
    for (auto v : old)
      if (v) insert(v, slots_.size());
  }

  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace platform::files::indexed
