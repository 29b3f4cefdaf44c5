#include "support/TestSupport.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvik::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

static std::filesystem::path FromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::filesystem::path(v) : std::filesystem::path(fallback);
}

std::filesystem::path ProgramDir() { return FromEnv("TARVIK_PROGRAM_DIR", TARVIK_DEFAULT_PROGRAM_DIR); }
std::filesystem::path SourceDir() { return FromEnv("TARVIK_SOURCE_DIR", TARVIK_DEFAULT_SOURCE_DIR); }

CommaLocale::CommaLocale(int category) : category_(category) {
  const char* old = std::setlocale(category, nullptr);
  saved_ = old ? old : "C";
  // LOCPATH is read when a locale is loaded, so it can be put back at once; the machine's own
  // locales are the second choice.
  const char* locpath = std::getenv("LOCPATH");
  const std::string saved_path = locpath ? locpath : "";
  ::setenv("LOCPATH", TARVIK_TEST_LOCALE_DIR, 1);
  active_ = std::setlocale(category, "de_DE.UTF-8") != nullptr;
  if (locpath) {
    ::setenv("LOCPATH", saved_path.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  if (!active_) active_ = std::setlocale(category, "de_DE.UTF-8") != nullptr;
  if (active_ && (category == LC_ALL || category == LC_NUMERIC)) {
    active_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  }
}

CommaLocale::~CommaLocale() {
  std::setlocale(category_, saved_.c_str());
}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarvik::test
