#include "lib/UserStore.h"

#include "lib/AnsiText.h"
#include "lib/Exceptions.h"
#include "lib/FilePaths.h"
#include "lib/SafeFile.h"

namespace tarvik {
namespace {

constexpr std::string_view kRoots[][2] = {
    {"HKEY_CLASSES_ROOT", "HKCR"},     {"HKEY_CURRENT_USER", "HKCU"},
    {"HKEY_LOCAL_MACHINE", "HKLM"},    {"HKEY_USERS", "HKUS"},
    {"HKEY_PERFORMANCE_DATA", "HKPD"}, {"HKEY_CURRENT_CONFIG", "HKCC"},
    {"HKEY_DYN_DATA", "HKDD"}};

// Letters, digits, blank, "_", "-" and "+" stay; everything else (dots too, so that no
// component is "." or ".." and no key folder ends in ".val") becomes %XX.
std::string Encode(std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '_' || c == '-' || c == '+') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string RegistryRootName(std::string_view name) {
  for (const auto& r : kRoots) {
    if (AnsiSameText(name, r[0]) || AnsiSameText(name, r[1])) return std::string(r[1]);
  }
  return {};
}

std::string UserStoreFile(const TRegistryLocation& location) {
  const std::string root = RegistryRootName(location.Root);
  if (root.empty()) return {};
  std::string file = UserConfigFolder() + "registry/" + root + "/";
  std::string part;
  const std::string key = NativePath(location.KeyPath);
  for (std::size_t i = 0; i <= key.size(); ++i) {
    if (i == key.size() || key[i] == '/') {
      if (!part.empty()) file += Encode(part) + "/";
      part.clear();
    } else {
      part += key[i];
    }
  }
  // The unnamed (default) value is "@", which no encoded name can be.
  file += location.ValueName.empty() ? std::string("@") : Encode(location.ValueName);
  return file + ".val";
}

bool ReadUserStore(const TRegistryLocation& location, std::vector<std::string>& lines) {
  lines.clear();
  const std::string file = UserStoreFile(location);
  if (file.empty()) return false;
  std::string bytes;
  if (ReadWholeFile(file, bytes, kMaxCfgFileSize) != TReadResult::Ok) return false;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    lines.emplace_back(bytes, pos, end - pos);
    pos = end + 1;
  }
  return true;
}

bool WriteUserStore(const TRegistryLocation& location, const std::vector<std::string>& lines) {
  const std::string file = UserStoreFile(location);
  if (file.empty()) return false;
  std::string bytes;
  for (const auto& line : lines) {
    for (char c : line) bytes += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
    bytes += '\n';
  }
  try {
    if (!ForceDirectories(ExtractFilePath(file))) return false;
    WriteFileAtomic(file, bytes);
  } catch (const ECommonError&) {
    return false;
  }
  return true;
}

std::optional<std::string> ReadUserStoreString(const TRegistryLocation& location) {
  std::vector<std::string> lines;
  if (!ReadUserStore(location, lines)) return std::nullopt;
  return lines.empty() ? std::string() : lines.front();
}

}  // namespace tarvik
