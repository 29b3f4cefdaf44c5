#include "model/ValueKinds.h"

#include <limits>

namespace tarvik {
namespace {

constexpr Extended kLargest = std::numeric_limits<Extended>::max();

constexpr TValueRange kNone{0, 0, 0};
constexpr TValueRange kR1{0, kLargest, 508};
constexpr TValueRange kR3{0, 1, 511};
constexpr TValueRange kR4{-1, 1, 701};
constexpr TValueRange kR5{1, kLargest, 514};
constexpr TValueRange kR6{1, 9999, 603};
constexpr TValueRange kR8{1E-300L, kLargest, 515};
constexpr TValueRange kR9{4, kLargest, 516};

constexpr std::array<TValueTypeInfoRec, kValueKindCount> kKinds{{
    {"Nom", 14, kNone, "Vnom"},
    {"Sdev", 3, kR1, "Sdev"},
    {"Ustd", 3, kR1, "Ustd"},
    {"Cov", 2, kR8, "Fcov"},
    {"DoF", 2, kR5, "Neff"},
    {"Uexp", 2, kR1, "Uexp"},
    {"Ci", 3, kNone, "Ci"},
    {"Ui", 3, kNone, "Ucont"},
    {"Idx", -3, kNone, "Idx"},
    {"hlim", 3, kR1, "Hlim"},
    {"shfac", 3, kR3, "ShFc"},
    {"Corr", -4, kR4, "rCorr"},
    {"Obs", 14, kNone, "Obs"},
    {"Read", 14, kNone, "Read"},
    {"Count", 14, kR6, "Observations"},
    {"pSdev", 3, kR1, "Sp"},
    {"UexpRel", 2, kR1, ""},
    {"UexpPC", 2, kR1, ""},
    {"UexpPPM", 2, kR1, ""},
    {"UstdRel", 2, kR1, ""},
    {"UstdPC", 2, kR1, ""},
    {"NomRes", 14, kNone, "Vnom"},
    {"IdxPC", -1, kNone, ""},
    {"BaysCount", 14, kR9, "Observations"},
    {"UcontRel", 3, kNone, ""},
    {"VarConv", 3, kR1, ""},
}};

TDisplaySettings& Settings() {
  static TDisplaySettings settings;
  return settings;
}

}  // namespace

const TValueTypeInfoRec& ValueTypeInfo(int kind) {
  return kKinds[kind >= 0 && kind < kValueKindCount ? static_cast<size_t>(kind) : 0];
}

int ValueKindFromName(std::string_view name) {
  for (int k = 0; k < kValueKindCount; ++k) {
    if (kKinds[static_cast<size_t>(k)].Name == name) return k;
  }
  return -1;
}

TDisplaySettings::TDisplaySettings() {
  for (int k = 0; k < kValueKindCount; ++k) {
    Digits[static_cast<size_t>(k)] = kKinds[static_cast<size_t>(k)].Digits;
  }
}

const TDisplaySettings& DisplaySettings() {
  return Settings();
}

void SetDisplaySettings(const TDisplaySettings& settings) {
  Settings() = settings;
}

int DisplayDigits(int kind) {
  return Settings().Digits[kind >= 0 && kind < kValueKindCount ? static_cast<size_t>(kind) : 0];
}

bool IsFixedDecimalsKind(int kind) {
  return DisplayDigits(kind) < 0;
}

int EngExp(Extended x) {
  return EngExp(x, Settings().Exponent);
}

}  // namespace tarvik
