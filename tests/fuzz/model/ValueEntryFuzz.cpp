// Entered value texts of every kind: a numbered error or a value, never a crash; a rejected
// entry leaves the previous value exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/Exceptions.h"
#include "model/ValueObj.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % tarvik::kValueKindCount;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  tarvik::TValueObj v(kind, 1, tarvik::StandardParser(), tarvik::FormatComputedValue);
  v.SetText(kind == tarvik::vkCount || kind == tarvik::vkBaysCount ? "5" : "1");
  const tarvik::Extended before = v.GetValue();
  try {
    v.SetText(text);
  } catch (const tarvik::ECommonError&) {
    if (v.GetValue() != before) std::abort();
  }
  (void)v.FormatText({});
  (void)v.FormatValue(tarvik::TNumFormatObj::Plain());
  try {
    if (v.HasValue()) v.SetRoundedText(v.GetValue());
  } catch (const tarvik::ECommonError&) {
    // A rounded number may leave the range of its kind; that is reported, not a fault.
  }
  return 0;
}
