#pragma once

#include <functional>
#include <optional>

#include "lib/Types.h"

// The uncertainty budget: from the model equations, the inputs' best estimates, standard
// uncertainties and correlations, every result's best estimate, sensitivity coefficients,
// contributions, combined standard uncertainty, major contributors, input-result
// correlations and indices, effective degrees of freedom and expanded uncertainty.
namespace tarvik {

class TCustomModel;
class TCustomSymbol;

// The full calculation for every result and interim result. Nothing is done for a model
// without quantities. Raises 327 (an import's unit differs from its source), 328 (negative
// combined variance), 329 (t-table) and 515 (coverage factor); equation errors of single
// evaluations leave the values concerned empty.
void BudgetRun(TCustomModel& model);

// The correlations between the results of the last budget run, into the model's result
// correlation table (only for two or more results).
void ResultCorrelations(TCustomModel& model);

// The sensitivity of result to input at the current best estimates, from the difference
// quotients of the step width "UseUcontID"; nothing when input has no estimate or no non-zero
// uncertainty, or an evaluation fails.
std::optional<Extended> Sensitivity(TCustomModel& model, TCustomSymbol& result,
                                    TCustomSymbol& input);

// (y, x) of one point of a scan.
using TScanCallback = std::function<void(Extended y, Extended x)>;

// n points x_d from x0 - 2.1 u to x0 + 2.1 u of the input with the result's value y at each;
// a point whose evaluation fails is left out. Fewer than 2 points, an input without estimate
// or uncertainty, or u = 0: nothing. The input keeps the last point's value in the equations.
void ValueScan(TCustomModel& model, TCustomSymbol& input, TCustomSymbol& result, int n,
               const TScanCallback& callback);
// The same points with the slope dy/dx from a central difference of a hundredth of a step.
void SlopeScan(TCustomModel& model, TCustomSymbol& input, TCustomSymbol& result, int n,
               const TScanCallback& callback);

}  // namespace tarvik
