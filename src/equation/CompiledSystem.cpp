/*
 * Copies a compiled TCustomEqu into a TCompiledSystem: the symbol table, one statement per symbol
 * in calculation order, and the user function bodies. Steps copies the program entries for both
 * statements and bodies, and resolves number entries to their values.
 */
#include "equation/CompiledSystem.h"

#include "equation/Equ.h"

namespace tarvik {

namespace {

std::vector<TCompiledStep> Steps(const TCustomEqu& equ, int start, bool body) {
  std::vector<TCompiledStep> steps;
  const TUPNList& program = equ.Program();
  for (int i = start; i >= 0 && i < program.Count(); ++i) {
    const TUPNEntry& e = program[i];
    // Statements (body false) also stop at the statement end or the assignment, so only the
    // expression is kept; bodies stop at kUpnEnd alone. A start outside the program gives no
    // steps.
    if (e.kind == kUpnEnd || (!body && (e.kind == kUpnEndStatement || e.kind == kUpnAssign))) break;
    TCompiledStep step{static_cast<TUPNKind>(e.kind), e.arg, e.line};
    if (e.kind == kUpnNumber || e.kind == kUpnConstNumber) step.number = equ.Numbers().Value(e.arg);
    steps.push_back(step);
  }
  return steps;
}

}  // namespace

TCompiledSystem BuildCompiledSystem(const TCustomEqu& equ) {
  TCompiledSystem system;
  const std::vector<int> order = equ.CalculationOrder();

  system.symbols.reserve(static_cast<std::size_t>(equ.SymbolCount()));
  for (int i = 0; i < equ.SymbolCount(); ++i)
    system.symbols.push_back({equ.SymbolName(i), static_cast<TSymbolKind>(equ.Symbol(i).kind), -1});

  // Only symbols in the calculation order get a statement index; every other symbol keeps -1.
  for (int symbol : order) {
    system.symbols[static_cast<std::size_t>(symbol)].statement =
        static_cast<int>(system.statements.size());
    const int start = equ.Symbol(symbol).start;
    system.statements.push_back({symbol, start, Steps(equ, start, false)});
  }

  const TUsrFuncList& functions = equ.UserFunctions();
  for (int f = 0; f < functions.Count(); ++f) {
    const TUsrFuncEntry& fn = functions.Object(f);
    TCompiledFunction compiled{fn.name, fn.param_count, {}};
    if (fn.is_user_function) compiled.body = Steps(equ, fn.body_start, true);
    system.functions.push_back(std::move(compiled));
  }
  system.const_slots = equ.ConstCacheCount();
  system.max_stack_depth = equ.MaxStackDepth();
  return system;
}

}  // namespace tarvik
