// Writes the coverage-factor tables: for each coverage probability p the two-sided Student t
// quantile t_((1+p)/2, nu) for nu = 1 .. 49, and the normal quantile under the key 10000
// (infinitely many degrees of freedom). The last table is the fixed factor k = 2.
//
//   ttable-gen [output file]      (standard output without argument)

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

struct TCoverage {
  const char* name;
  double p;
};

// The probability of the interval mu +- k sigma of a normal distribution: what 68.27 %,
// 95.45 % and 99.73 % stand for (and what the GUM's table of t-factors uses).
double NormalCoverage(double k) {
  return std::erf(k / std::sqrt(2.0));
}

// In the order of the table numbers.
const TCoverage kCoverages[] = {
    {"95.45 % (k = 2 for a normal distribution)", NormalCoverage(2)},
    {"95 %", 0.95},
    {"99 %", 0.99},
    {"99.73 % (k = 3 for a normal distribution)", NormalCoverage(3)},
    {"68.27 % (k = 1 for a normal distribution)", NormalCoverage(1)},
    {"90 %", 0.90},
};
constexpr int kLastDof = 49;
constexpr int kInfiniteKey = 10000;

std::string Factor(double k) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", k);
  return text;
}

void Write(std::ostream& out) {
  out << "; Coverage factors k for a coverage probability p: key = degrees of freedom,\n"
      << "; value = two-sided Student t quantile; key 10000 = infinitely many (normal).\n"
      << "; Written by tools/ttable-gen; do not edit by hand.\n";
  int n = 0;
  for (const TCoverage& c : kCoverages) {
    const double upper = (1 + c.p) / 2;
    out << "\n; p = " << c.name << "\n[t-table " << ++n << "]\n";
    for (int dof = 1; dof <= kLastDof; ++dof) {
      out << dof << "=" << Factor(quantile(boost::math::students_t(dof), upper)) << "\n";
    }
    out << kInfiniteKey << "=" << Factor(quantile(boost::math::normal(), upper)) << "\n";
  }
  out << "\n; k = 2 whatever the degrees of freedom\n[t-table " << ++n << "]\n1=2.0\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: ttable-gen [output file]\n";
    return 2;
  }
  if (argc == 1) {
    Write(std::cout);
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  Write(out);
  out.close();
  if (!out) {
    std::cerr << "ttable-gen: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
