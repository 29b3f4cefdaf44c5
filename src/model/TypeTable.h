#pragma once

#include <memory>
#include <optional>
#include <string_view>

// The fixed table of quantity types: what a model file stores for a quantity's type, and where
// the type stands in the selection lists.
namespace tarvik {

class TCustomSymbol;
class TCustomTypeObj;

// Kinds of types (the categories of the selection lists).
enum TTypeKind : int {
  tkResult = 0,
  tkTypeA = 1,
  tkTypeB = 2,
  tkConstant = 3,
  tkInterimResult = 4,
  tkImportSMU = 5,
  tkTypeASummary = 6,
  tkImportEx = 7,
};

// Rows of the type table; the index is what a model file stores.
enum TTypeIndex : int {
  tiResult = 0,
  tiConst = 1,
  tiTypAExper = 2,
  tiTypAPooled = 3,
  tiTypASum = 4,
  tiTypBNormal = 5,
  tiTypBtDist = 6,
  tiTypBRectang = 7,
  tiTypBUShaped = 8,
  tiTemp = 9,
  tiImport = 10,
  tiTypBTriangl = 11,
  tiTypBTrapez = 12,
  tiImportExcel = 13,
  tiCalculated = 14,
  tiTypAExpBay = 15,
  tiTypAPldBay = 16,
  tiTypABaySum = 17,
  tiTypAExpSum = 18,
  tiTypBPoisson = 19,
};

inline constexpr int kTypeCount = 20;
// The sub-index of a row that has none.
inline constexpr int kNoSubIndex = -1;

struct TTypeInfo {
  std::string_view FileName;  // also the type object's name
  int Kind;
  int SubIndex;       // kNoSubIndex when the kind has no variants
  bool Selectable;    // a quantity of this type may be changed into another type
  bool Correlatable;  // may take part in input correlations
  bool Importable;    // may be taken over from a model file
};

// Row of the table; an index outside 0..19 raises EPlainError.
const TTypeInfo& TypeInfo(int type_index);
// Case-insensitive lookup of a file name; EPlainError "Error: CompType does not exist!".
int TypeIndexByName(std::string_view file_name);
// The first row of (kind, sub-index); without a sub-index the kind's default variant (Type A
// from observations, rectangular, plain summary, else the row without sub-index). EPlainError
// when there is none.
int TypeIndexByKind(int kind, std::optional<int> sub_index = std::nullopt);

// A new type object of that row for the quantity.
std::unique_ptr<TCustomTypeObj> CreateTypeObj(int type_index, TCustomSymbol& quantity);

}  // namespace tarvik
