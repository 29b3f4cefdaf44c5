#include "model/ValueRegistry.h"

namespace tarvik {

TValueObj* TValueRegistry::Find(const std::string& name) const {
  const auto it = index_.find(name);
  return it != index_.end() ? entries_[it->second].second : nullptr;
}

void TValueRegistry::Add(const std::string& name, TValueObj* value) {
  if (const auto it = index_.find(name); it != index_.end()) {
    entries_[it->second].second = nullptr;
    index_.erase(it);
    --live_;
  }
  index_[name] = entries_.size();
  entries_.emplace_back(name, value);
  ++live_;
  Compact();
  Changed();
}

void TValueRegistry::Remove(const std::string& name, const TValueObj* value) {
  const auto it = index_.find(name);
  if (it == index_.end() || entries_[it->second].second != value) return;
  entries_[it->second].second = nullptr;
  index_.erase(it);
  --live_;
  Compact();
  Changed();
}

void TValueRegistry::Rename(const std::string& old_name, const std::string& new_name) {
  const auto it = index_.find(old_name);
  if (it == index_.end() || old_name == new_name) return;
  const size_t at = it->second;
  index_.erase(it);
  if (const auto taken = index_.find(new_name); taken != index_.end()) {
    entries_[taken->second].second = nullptr;
    index_.erase(taken);
    --live_;
  }
  entries_[at].first = new_name;
  index_[new_name] = at;
  Changed();
}

void TValueRegistry::Compact() {
  // Dropped entries are squeezed out once they are as many as the live ones.
  if (entries_.size() < 64 || entries_.size() < 2 * static_cast<size_t>(live_)) return;
  size_t to = 0;
  for (size_t from = 0; from < entries_.size(); ++from) {
    if (entries_[from].second == nullptr) continue;
    if (to != from) entries_[to] = std::move(entries_[from]);
    index_[entries_[to].first] = to;
    ++to;
  }
  entries_.resize(to);
}

const TNamedValueList& TValueRegistry::List() const {
  if (list_generation_ != generation_) {
    list_.Clear();
    for (const auto& [name, value] : entries_) {
      if (value != nullptr) list_.Add(name, value);
    }
    list_generation_ = generation_;
  }
  return list_;
}

TNamedValueList TValueRegistry::Without(const std::string& name) const {
  TNamedValueList view;
  for (const auto& [entry, value] : entries_) {
    if (value != nullptr && entry != name) view.Add(entry, value);
  }
  return view;
}

}  // namespace tarvik
