#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/CorrTable.h"

// Correlations of Type A quantities computed from their observations.
namespace tarvik {

class TCustomModel;
class TCustomSymbol;

// Messages of the dialog language file: no Type A quantity from observations; confirm that
// the computed coefficients replace those of the model.
inline constexpr int kMsgNoTypeAQuantities = 21;
inline constexpr int kMsgConfirmTypeACorrelations = 22;

struct TTypeACorrelations {
  // The Type A quantities from observations, in quantity order.
  std::vector<TCustomSymbol*> Quantities;
  // Coefficients of pairs with the same number of observations (zeros kept).
  TCorrTable Table;
  // Pairs (IDs, smaller first) whose coefficient cannot be computed: an estimate or an
  // uncertainty is missing.
  std::set<std::pair<int, int>> Invalid;

  TTypeACorrelations() { Table.RemoveNearZero = false; }
  bool Acceptable() const { return Invalid.empty(); }
  // The matrix cell of quantities i and j: the Notvalid text for a pair that cannot be
  // computed, else the table's text.
  std::string CellText(int i, int j) const;
};

// Recomputes every Type A quantity from observations and the coefficients of each pair with
// the same number n of observations: r = sum (q_k - q)(r_k - r) / (n (n - 1)) / (u(q) u(r)).
// Null when the model has no such quantity (message 21).
std::unique_ptr<TTypeACorrelations> TypeACorrelations(TCustomModel& model);

// Writes the coefficients into the model's input correlations (after message 22) and marks the
// model modified; false, with nothing written, when the result cannot be accepted.
bool AcceptTypeACorrelations(TCustomModel& model, const TTypeACorrelations& correlations);

}  // namespace tarvik
