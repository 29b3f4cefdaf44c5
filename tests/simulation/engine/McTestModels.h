#pragma once

#include <string>
#include <vector>

#include "simulation/engine/McSimulation.h"

namespace tarvik::test {

// A model of independent inputs with a hand-built block program; `build` adds the operations
// and outputs to the program whose first slots are the inputs.
inline TMcModel MakeModel(const std::vector<TMcDistribution>& inputs,
                          const std::vector<std::string>& outputs,
                          const std::function<void(TBlockProgram&)>& build) {
  TMcModel m;
  m.program = TBlockProgram(static_cast<int>(inputs.size()));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string name(1, 'X');
    name += std::to_string(i + 1);
    m.inputNames.push_back(name);
    m.samplers.emplace_back(inputs[i]);
  }
  m.outputNames = outputs;
  build(m.program);
  return m;
}

// Y = X1 + X2 + ... + Xn into a new slot.
inline void SumProgram(TBlockProgram& p) {
  int acc = 0;
  for (int i = 1; i < p.InputCount(); ++i) {
    const int dst = p.AddSlot();
    TBlockOp op;
    op.code = TBlockOpCode::kAdd;
    op.dst = static_cast<std::uint16_t>(dst);
    op.a = TBlockOperand::Column(acc);
    op.b = TBlockOperand::Column(i);
    p.Add(op);
    acc = dst;
  }
  p.AddOutput(acc);
}

inline TMcDistribution Dist(TMcDistKind kind, double value, double width, double beta = 0,
                            double dof = 0) {
  TMcDistribution d;
  d.kind = kind;
  d.value = value;
  d.width = width;
  d.beta = beta;
  d.dof = dof;
  return d;
}

inline TMcRunParams ManualRun(double trials, double probability = 0.95) {
  TMcRunParams p;
  p.trials = trials;
  p.probability = probability;
  return p;
}

}  // namespace tarvik::test
