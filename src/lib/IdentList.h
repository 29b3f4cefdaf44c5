#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik {

// A list of names with one owned object per entry, kept in insertion order (an index is a
// position), with exact, case-sensitive lookup. A hash index keeps lookups constant-time,
// so building a table of n names costs O(n) rather than the O(n^2) of a linear search.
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
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
  }

  // Appends an entry (also under a name already present) and returns its index.
  int Add(std::string name, std::unique_ptr<T> object) {
    const int i = Count();
    index_.try_emplace(name, i);
    names_.push_back(std::move(name));
    objects_.push_back(std::move(object));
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
    index_.clear();
  }

  void Reserve(std::size_t n) {
    names_.reserve(n);
    objects_.reserve(n);
    index_.reserve(n);
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  void RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i)
      index_.try_emplace(names_[i], static_cast<int>(i));
  }

  std::vector<std::string> names_;
  std::vector<std::unique_ptr<T>> objects_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> index_;
};

}  // namespace tarvik
