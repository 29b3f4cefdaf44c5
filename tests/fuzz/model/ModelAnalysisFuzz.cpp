// Equation texts of any shape through analysis, lists, calculation, derivatives, sorting and
// renaming: every failure must be a numbered error, a plain error or the silent abort, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "lib/Exceptions.h"
#include "model/Model.h"
#include "model/ModelErrors.h"

namespace {

template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const tarvik::ECommonError&) {
  } catch (const tarvik::EPlainError&) {
  } catch (const tarvik::EAbort&) {
  } catch (const tarvik::ENameNotUnique&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const std::uint8_t flags = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string rename;
  if (const std::size_t bar = text.rfind('|'); bar != std::string::npos) {
    rename = text.substr(bar + 1);
    text.resize(bar);
  }
  tarvik::TCustomModel model;
  model.SetMultipleResults(flags & 1);
  model.Tabular = (flags & 2) != 0;
  Guarded([&] { model.SetCompOrder((flags >> 2) & 3); });
  bool refuse = (flags & 16) != 0;
  model.OnQueryDelete = tarvik::TCustomModel::TQueryDeleteEvent(
      std::function<void(tarvik::TCustomModel*, const std::string&, bool&, bool&)>(
          [&](tarvik::TCustomModel*, const std::string&, bool&, bool& allow) { allow = !refuse; }));
  Guarded([&] {
    model.Equations().SetText(text);
    model.Analyse();
  });
  Guarded([&] { model.ResultList(); });
  Guarded([&] { model.CalculateAll(true); });
  Guarded([&] { model.Equations().PartialDerivativeTexts(); });
  if (model.Quantities().Count() > 0 && !rename.empty()) {
    Guarded([&] { model.Quantities().Symbol(0)->SetName(rename); });
    Guarded([&] { model.Equations().PartialDerivativeTexts(); });
    Guarded([&] { model.Analyse(); });
  }
  // A second text: quantities leave, stay or change their class.
  refuse = false;
  Guarded([&] {
    model.Equations().SetText(text.substr(text.size() / 2));
    model.Analyse();
  });
  Guarded([&] { model.InputList(); });
  return 0;
}
