#pragma once

#include <string>
#include <vector>

#include "equation/OperatorTable.h"
#include "equation/Program.h"

// A read-only snapshot of a compiled equation system, for evaluators that translate the
// programs into their own form (such as a block evaluator that runs one step over many
// samples at a time).
//
// Semantics to reproduce, step by step (the scalar evaluator of TCustomEqu is the reference):
// - kUpnNumber, kUpnConstNumber: push `number` (valid).
// - kUpnSymbol: push the current value of symbol `arg`. Inputs come from outside; results and
//   interim results are computed by their own statements, which `order` places before every
//   statement that reads them.
// - kUpnOperator: row `arg` of OperatorTable. Binary rows (kOpPower..kOpSub) pop b, then a,
//   and push ApplyOperator(arg, a, b); unary rows (kOpNeg, kOpAbs, kOpParam) replace the top u
//   by OperatorValue(arg, 0, u). OperatorDomainError/OperatorValue are the same rule split in a
//   domain check and a branch-free computation; a non-finite result raises 425.
// - kUpnFunction, arg < 24: replace the top x by ApplyFunction(arg, x) (FunctionDomainError and
//   FunctionValue split it the same way). arg >= 24: call functions[arg - 24]: pop its
//   `parameters` arguments (the last parameter is the top of the stack), run its body with
//   kUpnParam `i` pushing argument i, and push the body's result.
// - kUpnConst: const(): the first valid value that passes is kept and replaces every later
//   value (cache slot `arg`, reset when the inputs are reset).
// - kUpnDistribution: pop DistributionTable[arg].arguments values (first argument deepest),
//   push DistributionDensity(arg, args, r); false means the result is invalid.
// - Validity: an operation with an invalid operand gives an invalid result without computing.
// Every error is a numbered EComMathError; no NaN or infinity is ever a valid value.
namespace tarvik {

class TCustomEqu;

struct TCompiledStep {
  TUPNKind kind;
  int32_t arg;          // row, symbol, parameter, cache or function code as in TUPNKind
  int32_t line;         // source line, for error messages
  Extended number = 0;  // kUpnNumber and kUpnConstNumber: the value
};

// One statement "symbol = expression"; steps hold the expression only (no assignment, no end).
struct TCompiledStatement {
  int symbol;  // the symbol assigned, -1 for a bare expression
  int start;   // position of its first step in the engine's program
  std::vector<TCompiledStep> steps;
};

struct TCompiledFunction {
  std::string name;
  int parameters = 0;
  std::vector<TCompiledStep> body;  // between the start and end markers
};

struct TCompiledSymbol {
  std::string name;
  TSymbolKind kind;
  int statement = -1;  // index into TCompiledSystem::statements for results and interim results
};

struct TCompiledSystem {
  std::vector<TCompiledSymbol> symbols;  // in symbol-table order (index = symbol index)
  std::vector<TCompiledStatement>
      statements;  // calculation order: what a statement reads comes first
  std::vector<TCompiledFunction> functions;  // index = function code - 24 (empty for symbols)
  int const_slots = 0;                       // number of const() caches
  int max_stack_depth = 0;                   // deepest stack any statement or body needs
};

// Takes the snapshot of a compiled engine. Raises EEquMathLoop 411 when results depend on
// each other in a circle.
TCompiledSystem BuildCompiledSystem(const TCustomEqu& equ);

}  // namespace tarvik
