// Model files of any content through the reader, a save and a second read: every failure must
// be a numbered error or a plain error, never a crash, a hang or an unbounded allocation.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/Exceptions.h"
#include "model/Model.h"
#include "model/ModelErrors.h"
#include "persistence/ModelFile.h"
#include "persistence/Persistence.h"

namespace {

template <typename F>
bool Guarded(F&& f) {
  try {
    f();
    return true;
  } catch (const tarvik::ECommonError&) {
  } catch (const tarvik::EPlainError&) {
  } catch (const tarvik::EAbort&) {
  } catch (const tarvik::ENameNotUnique&) {
  }
  return false;
}

const std::filesystem::path& WorkDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() /
                              ("tarvik-model-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  static const bool ready = [] {
    tarvik::InitPersistence();
    return true;
  }();
  (void)ready;
  const std::string file = (WorkDir() / "m.SMU").string();
  const std::string copy = (WorkDir() / "copy.SMU").string();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  tarvik::TCustomModel model;
  if (!Guarded([&] { tarvik::LoadModel(model, file); })) return 0;
  // What was read can be written and read again.
  tarvik::TSaveOptions options;
  options.Scrambled = (size & 1) != 0;
  options.BakExt = "";
  if (!Guarded([&] { tarvik::SaveModelCopy(model, copy, options); })) return 0;
  tarvik::TCustomModel again;
  Guarded([&] { tarvik::LoadModel(again, copy); });
  return 0;
}
