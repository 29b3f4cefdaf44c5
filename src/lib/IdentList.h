#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

// A list of names with one owned object per entry, kept in insertion order (an index is a
// position), with exact, case-sensitive lookup. An open-addressing hash index keeps lookups
// constant-time and cache-friendly, so building a table of n names costs O(n) rather than
// the O(n^2) of a linear search.
template <class T>
class TIdentList {
 public:
  TIdentList() = default;
  TIdentList(const TIdentList&) = delete;
  TIdentList& operator=(const TIdentList&) = delete;
  TIdentList(TIdentList&&) noexcept = default;
  TIdentList& operator=(TIdentList&&) noexcept = default;

  int Count() const { return static_cast<int>(names_.size()); }
  bool Empty() const { return names_.empty(); }

  const std::string& Name(int i) const { return names_[static_cast<std::size_t>(i)]; }
  T& Object(int i) { return *objects_[static_cast<std::size_t>(i)]; }
  const T& Object(int i) const { return *objects_[static_cast<std::size_t>(i)]; }
  T* ObjectPtr(int i) const { return objects_[static_cast<std::size_t>(i)].get(); }

  // Position of the first entry with exactly this name, or -1.
  int IndexOf(std::string_view name) const {
    if (slots_.empty()) return -1;
    const uint32_t h = HashOf(name);
    for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.index == 0) return -1;
      if (slot.hash == h && names_[slot.index - 1] == name) return static_cast<int>(slot.index - 1);
    }
  }

  // Appends an entry (also under a name already present) and returns its index.
  int Add(std::string name, std::unique_ptr<T> object) {
    const int i = Count();
    names_.push_back(std::move(name));
    objects_.push_back(std::move(object));
    Index(static_cast<uint32_t>(i));
    return i;
  }

  void Rename(int i, std::string name) {
    names_[static_cast<std::size_t>(i)] = std::move(name);
    RebuildIndex();
  }

  void Delete(int i) {
    names_.erase(names_.begin() + i);
    objects_.erase(objects_.begin() + i);
    RebuildIndex();
  }

  // Removes every entry for which remove(object) is true, in one pass.
  void RemoveIf(const std::function<bool(const T&)>& remove) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (remove(*objects_[i])) continue;
      if (out != i) {
        names_[out] = std::move(names_[i]);
        objects_[out] = std::move(objects_[i]);
      }
      ++out;
    }
    if (out == names_.size()) return;
    names_.resize(out);
    objects_.resize(out);
    RebuildIndex();
  }

  void Clear() {
    names_.clear();
    objects_.clear();
    std::fill(slots_.begin(), slots_.end(), Slot{});
  }

  void Reserve(std::size_t n) {
    names_.reserve(n);
    objects_.reserve(n);
    if (2 * n > slots_.size()) Rehash(2 * n);
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t index = 0;  // entry index + 1; 0 marks an empty slot
  };

  static uint32_t HashOf(std::string_view s) {
    const std::size_t h = std::hash<std::string_view>{}(s);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  // Enters entry i unless an earlier entry has the same name (the first one is found).
  void Index(uint32_t i) {
    if (2 * (static_cast<std::size_t>(i) + 1) > slots_.size()) {
      Rehash(2 * (static_cast<std::size_t>(i) + 1));
      return;  // the rehash entered it
    }
    const std::string& name = names_[i];
    const uint32_t h = HashOf(name);
    for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.index == 0) {
        slot = {h, i + 1};
        return;
      }
      if (slot.hash == h && names_[slot.index - 1] == name) return;
    }
  }

  void Rehash(std::size_t at_least) {
    std::size_t size = 16;
    while (size < at_least) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (std::size_t i = 0; i < names_.size(); ++i) Index(static_cast<uint32_t>(i));
  }

  void RebuildIndex() { Rehash(std::max<std::size_t>(2 * names_.size(), slots_.size())); }

  std::vector<std::string> names_;
  std::vector<std::unique_ptr<T>> objects_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

}  // namespace tarvik
