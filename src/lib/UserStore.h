#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The per-user store that stands in for registry values: one file per value under
// <XDG config>/tarvik/registry/<root>/<key path>/<value name>.val, holding its lines.
namespace tarvik {

struct TRegistryLocation {
  std::string Root;  // "HKEY_CURRENT_USER" or "HKCU", ...
  std::string KeyPath;
  std::string ValueName;
};

// The short form ("HKCU") of a root name given long or short, without case; empty when unknown.
std::string RegistryRootName(std::string_view name);

// The file that holds a value; empty when the root is unknown. Key and value names are
// encoded, so no name can lead outside the store.
std::string UserStoreFile(const TRegistryLocation& location);

// False (and an empty list) when the value does not exist or cannot be read.
bool ReadUserStore(const TRegistryLocation& location, std::vector<std::string>& lines);
// False when the value cannot be stored.
bool WriteUserStore(const TRegistryLocation& location, const std::vector<std::string>& lines);
// A string value: the value's first line.
std::optional<std::string> ReadUserStoreString(const TRegistryLocation& location);

}  // namespace tarvik
