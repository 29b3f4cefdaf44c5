#include "model/TypeTable.h"

#include <array>
#include <string>

#include "lib/AnsiText.h"
#include "model/Imports.h"
#include "model/ModelErrors.h"
#include "model/ResultType.h"
#include "model/TypeA.h"
#include "model/TypeObj.h"

namespace tarvik {
namespace {

using TFactory = std::unique_ptr<TCustomTypeObj> (*)(TCustomSymbol&);

struct TTypeRow {
  TTypeInfo Info;
  TFactory Create;
};

template <typename T>
std::unique_ptr<TCustomTypeObj> Make(TCustomSymbol& quantity) {
  return std::make_unique<T>(quantity);
}

// Selectable, Correlatable, Importable.
constexpr bool Y = true;
constexpr bool N = false;

const std::array<TTypeRow, kTypeCount>& Rows() {
  static const std::array<TTypeRow, kTypeCount> rows{{
      {{"Result", tkResult, kNoSubIndex, N, N, Y}, Make<TResult>},
      {{"Const", tkConstant, kNoSubIndex, Y, N, Y}, Make<TConstant>},
      {{"TypAExper", tkTypeA, 0, Y, Y, Y}, Make<TTypeAExper>},
      {{"TypAPooled", tkTypeA, 1, Y, Y, Y}, Make<TTypeAPooled>},
      {{"TypASum", tkTypeASummary, 0, N, Y, Y}, Make<TTypeASum>},
      {{"TypBNormal", tkTypeB, 0, Y, Y, Y}, Make<TTypeBNormal>},
      {{"TypBtDist", tkTypeB, 1, Y, Y, Y}, Make<TTypeBtDist>},
      {{"TypBRectang", tkTypeB, 2, Y, Y, Y}, Make<TTypeBRectang>},
      {{"TypBUShaped", tkTypeB, 3, Y, Y, Y}, Make<TTypeBUShaped>},
      {{"Temp", tkInterimResult, kNoSubIndex, N, N, Y}, Make<TInterimResult>},
      {{"Import", tkImportSMU, kNoSubIndex, N, Y, N}, Make<TImportSMU>},
      {{"TypBTriangl", tkTypeB, 4, Y, Y, Y}, Make<TTypeBTriangl>},
      {{"TypBTrapez", tkTypeB, 5, Y, Y, Y}, Make<TTypeBTrapez>},
      {{"ImportExcel", tkImportEx, kNoSubIndex, N, Y, N}, Make<TImportEx>},
      {{"Calculated", tkImportEx, kNoSubIndex, Y, Y, N}, Make<TCalculated>},
      {{"TypAExpBay", tkTypeA, 2, Y, Y, Y}, Make<TTypeAExperBayesian>},
      {{"TypAPldBay", tkTypeA, 3, Y, Y, Y}, Make<TTypeAPooledBayesian>},
      {{"TypABaySum", tkTypeASummary, 1, N, Y, Y}, Make<TTypeABayesianSum>},
      {{"TypAExpSum", tkTypeASummary, 2, N, Y, Y}, Make<TTypeAExtSum>},
      {{"TypBPoisson", tkTypeB, 6, Y, Y, Y}, Make<TTypeBPoisson>},
  }};
  return rows;
}

const TTypeRow& Row(int type_index) {
  if (type_index < 0 || type_index >= kTypeCount) {
    throw EPlainError("Error: CompType does not exist!");
  }
  return Rows()[static_cast<size_t>(type_index)];
}

}  // namespace

const TTypeInfo& TypeInfo(int type_index) {
  return Row(type_index).Info;
}

int TypeIndexByName(std::string_view file_name) {
  for (int i = 0; i < kTypeCount; ++i) {
    if (AnsiSameText(Rows()[static_cast<size_t>(i)].Info.FileName, file_name)) return i;
  }
  throw EPlainError("Error: CompType does not exist!");
}

int TypeIndexByKind(int kind, std::optional<int> sub_index) {
  int sub = kNoSubIndex;
  if (sub_index) {
    sub = *sub_index;
  } else if (kind == tkTypeB) {
    sub = 2;  // rectangular
  } else if (kind == tkTypeA || kind == tkTypeASummary) {
    sub = 0;
  }
  for (int i = 0; i < kTypeCount; ++i) {
    const TTypeInfo& info = Rows()[static_cast<size_t>(i)].Info;
    if (info.Kind == kind && info.SubIndex == sub) return i;
  }
  throw EPlainError("Error: Type Index " + std::to_string(kind) + "," + std::to_string(sub) +
                    " does not exist!");
}

std::unique_ptr<TCustomTypeObj> CreateTypeObj(int type_index, TCustomSymbol& quantity) {
  return Row(type_index).Create(quantity);
}

}  // namespace tarvik
