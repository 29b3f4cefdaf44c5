#pragma once

#include <string>
#include <unordered_map>

#include "equation/OperatorTable.h"
#include "equation/Program.h"
#include "equation/Stacks.h"

// The derivative rules of the operator and function tables. Each rule pops the pairs
// (value program, derivative program) of its operands from the derivative stack and pushes
// the pair of its result.
namespace tarvik {

// A derivative program longer than this is refused (EEquLimitsError 119): the copies made by
// nested user functions could otherwise grow without bound.
inline constexpr int kMaxDerivativeProgram = 1 << 20;

// The program is a single number entry of exactly this value.
bool IsNumberList(const TUPNList& program, const TNumberList& numbers, Extended value);

// Numbers the rules generate, by text: one list entry serves every use of the same text.
struct TGeneratedNumbers {
  std::unordered_map<std::string, int> by_text;
  int zero = -1;
  int one = -1;
};

struct TDeriveContext {
  TDivStack& stack;
  TNumberList& numbers;
  TGeneratedNumbers& generated;
  int32_t line = -1;  // line of the program step being differentiated

  // Index of the generated number with this text and value.
  int Number(const std::string& text, Extended value);
  int Zero() { return Cached(generated.zero, "0", 0); }
  int One() { return Cached(generated.one, "1", 1); }
  int Cached(int& index, const char* text, Extended value);
  bool IsZero(const TUPNList& program) const { return IsNumberList(program, numbers, 0); }
  bool IsOne(const TUPNList& program) const { return IsNumberList(program, numbers, 1); }
  // Raises EEquLimitsError 119 for a program beyond kMaxDerivativeProgram.
  static void CheckSize(const TUPNList& program);
};

void DeriveOperator(TDeriveContext& context, int code);
void DeriveFunction(TDeriveContext& context, int code);

}  // namespace tarvik
