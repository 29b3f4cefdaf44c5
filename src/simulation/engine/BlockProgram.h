#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

// Operations of a block program. Each works on whole columns (one value per trial of a block).
enum class TBlockOpCode : std::uint8_t {
  kCopy,      // dst = a
  kNeg,       // dst = -a
  kAbs,       // dst = |a|
  kAdd,       // dst = a + b
  kSub,       // dst = a - b
  kMul,       // dst = a * b
  kDiv,       // dst = a / b
  kPow,       // dst = a ^ b
  kPowInt,    // dst = a ^ power (a small integer constant)
  kFunction,  // dst = function(a)
  kMulAdd,    // dst = a * b + c (fused by the optimiser; rounded twice like the two operations)
};

// An operand: a column of the workspace or a constant.
struct TBlockOperand {
  std::uint16_t slot = 0;
  bool constant = false;
  double value = 0.0;

  static TBlockOperand Column(int slot) { return {static_cast<std::uint16_t>(slot), false, 0.0}; }
  static TBlockOperand Constant(double v) { return {0, true, v}; }
};

struct TBlockOp {
  TBlockOpCode code = TBlockOpCode::kCopy;
  std::uint8_t function = 0;  // kFunction: the standard function code
  std::int16_t power = 0;     // kPowInt
  std::uint16_t dst = 0;
  TBlockOperand a;
  TBlockOperand b;
  TBlockOperand c;  // kMulAdd only
};

// A flat program over columns of doubles. Slots 0 .. inputCount-1 are the input columns, filled
// by the samplers before Run; the other slots hold symbols and intermediate values. Every
// operation is one loop over the block, with no allocation and no virtual call, so the
// compiler vectorises the arithmetic. A trial that fails an operation carries NaN from there.
class TBlockProgram {
 public:
  explicit TBlockProgram(int inputCount = 0) : inputCount_(inputCount), slotCount_(inputCount) {}

  int InputCount() const { return inputCount_; }
  int SlotCount() const { return slotCount_; }
  // Reserves a new column and returns its slot.
  int AddSlot() { return slotCount_++; }

  void Add(const TBlockOp& op) { ops_.push_back(op); }
  // Lets the last operation write into `to` instead of `from`; false when it does not write
  // `from`.
  bool RetargetLast(int from, int to) {
    if (ops_.empty() || ops_.back().dst != from) return false;
    ops_.back().dst = static_cast<std::uint16_t>(to);
    return true;
  }
  const std::vector<TBlockOp>& Ops() const { return ops_; }

  // Selected outputs: the slot of each, in output order.
  void AddOutput(int slot) { outputs_.push_back(slot); }
  const std::vector<int>& Outputs() const { return outputs_; }

  // Runs the program over n <= capacity trials of a workspace made for this program.
  void Run(double* const* columns, std::size_t n) const;

  // One text line per operation, for traces and tests.
  std::string Dump() const;

  // Replaces x*y followed by an addition of the product by one fused operation where the
  // product is not used otherwise.
  void Optimise();

 private:
  int inputCount_;
  int slotCount_;
  std::vector<TBlockOp> ops_;
  std::vector<int> outputs_;
};

// The columns of one thread: slotCount columns of `capacity` doubles, aligned for vectors.
class TBlockWorkspace {
 public:
  TBlockWorkspace(int slotCount, std::size_t capacity);

  double* Column(int slot) const { return columns_[slot]; }
  double* const* Columns() const { return columns_.data(); }
  std::size_t Capacity() const { return capacity_; }

 private:
  struct TFree {
    void operator()(double* p) const;
  };
  std::size_t capacity_;
  std::unique_ptr<double, TFree> memory_;
  std::vector<double*> columns_;
};

}  // namespace tarvik
