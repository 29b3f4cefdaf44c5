#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/ValueObj.h"

namespace tarvik {

// The model's value registry: names of inputs and constants with their best estimates, in the
// order they were registered. Keeps a name index, so that models with many quantities register
// and drop names in constant time; formulas read it as a TNamedValueList.
class TValueRegistry {
 public:
  int Count() const { return live_; }
  // Counts every change; views of the registry are valid for one generation.
  long long Generation() const { return generation_; }
  TValueObj* Find(const std::string& name) const;
  // Registers value under name, replacing an entry of that name.
  void Add(const std::string& name, TValueObj* value);
  // Drops the entry of that name when it holds that value.
  void Remove(const std::string& name, const TValueObj* value);
  // Gives an entry another name in its place.
  void Rename(const std::string& old_name, const std::string& new_name);

  // The registry as a named value list (built again after a change).
  const TNamedValueList& List() const;
  // The registry without one name.
  TNamedValueList Without(const std::string& name) const;

 private:
  void Changed() { ++generation_; }
  void Compact();

  std::vector<std::pair<std::string, TValueObj*>> entries_;  // dropped entries are null
  std::unordered_map<std::string, size_t> index_;
  int live_ = 0;
  long long generation_ = 0;
  mutable TNamedValueList list_;
  mutable long long list_generation_ = -1;
};

}  // namespace tarvik
