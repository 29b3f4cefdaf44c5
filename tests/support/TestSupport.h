#pragma once

#include <filesystem>
#include <string>

namespace tarvik::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The program folder of the build tree (settings file and etc/).
std::filesystem::path ProgramDir();

// The source tree, for fixtures kept under tests/.
std::filesystem::path SourceDir();

// Sets one category of the C locale (LC_ALL, LC_NUMERIC, ...) to a German locale, whose decimal
// separator is ",", for its lifetime. The locale is built into the build tree, so the tests do
// not depend on the locales the machine has generated.
class CommaLocale {
 public:
  explicit CommaLocale(int category);
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // False when no such locale could be set: the checks then run in the previous locale.
  bool Active() const { return active_; }

 private:
  int category_;
  std::string saved_;
  bool active_ = false;
};

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace tarvik::test
