#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// An open-addressing hash map from 64-bit keys to 64-bit values for the tokenizer's hot
// look-ups (merge pairs, code points). Filled once while loading, then only read, so it
// needs no erase and is safe to read from several threads.
namespace vantorel_embed::detail {

class FlatMap64 {
 public:
  explicit FlatMap64(std::size_t expected = 0) { rehash(expected); }

  // Inserts or keeps the first value of a key; returns false when the key was present.
  bool insert(std::uint64_t key, std::uint64_t value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(size_ * 2 + 1);
    return place(key, value);
  }

  // Inserts or replaces the value of a key.
  void assign(std::uint64_t key, std::uint64_t value) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(size_ * 2 + 1);
    if (key == kEmpty) {
      if (!empty_value_) ++size_;
      empty_value_ = value;
      return;
    }
    for (std::size_t i = index_of(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) {
        slot.value = value;
        return;
      }
      if (slot.key == kEmpty) {
        slot = {key, value};
        ++size_;
        return;
      }
    }
  }

  std::optional<std::uint64_t> find(std::uint64_t key) const {
    if (key == kEmpty) return empty_value_;
    for (std::size_t i = index_of(key);; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.key == key) return slot.value;
      if (slot.key == kEmpty) return std::nullopt;
    }
  }

  bool contains(std::uint64_t key) const { return find(key).has_value(); }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Slot {
    std::uint64_t key = kEmpty;
    std::uint64_t value = 0;
  };

  std::size_t index_of(std::uint64_t key) const {
    // Fibonacci hashing spreads the packed pairs, whose low halves cluster.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
  }

  bool place(std::uint64_t key, std::uint64_t value) {
    if (key == kEmpty) {
      if (empty_value_) return false;
      empty_value_ = value;
      ++size_;
      return true;
    }
    for (std::size_t i = index_of(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.key == key) return false;
      if (slot.key == kEmpty) {
        slot = {key, value};
        ++size_;
        return true;
      }
    }
  }

  void rehash(std::size_t expected) {
    std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, expected * 4 / 3 + 1));
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64 - std::countr_zero(capacity);
    const std::optional<std::uint64_t> keep_empty = empty_value_;
    size_ = keep_empty ? 1 : 0;
    for (const Slot& slot : old) {
      if (slot.key != kEmpty) place(slot.key, slot.value);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 0;
  std::size_t size_ = 0;
  std::optional<std::uint64_t> empty_value_;
};

}  // namespace vantorel_embed::detail
