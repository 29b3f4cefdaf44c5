#include <cmath>

#include <gtest/gtest.h>

#include "equation/OperatorTable.h"

namespace tarvik {
namespace {

struct FunctionCase {
  int code;
  Extended x;
  Extended expected;  // ignored when an error is expected
  int error;
};

TEST(FunctionTable, ValuesAndDomainErrors) {
  const Extended pi = 3.141592653589793238462643383279502884L;
  const FunctionCase cases[] = {
      {kFnSqr, -3, 9, 0},
      {kFnSqr, 1e-2500L, 0, 0},
      {kFnSqr, 1e2465L, 0, 425},
      {kFnSqrt, 2, 1.414213562373095048801688724209698079L, 0},
      {kFnSqrt, -1e-30L, 0, 414},
      {kFnExp, 1, 2.718281828459045235360287471352662498L, 0},
      {kFnExp, -1001, 0, 0},
      {kFnExp, -20000, 0, 0},
      {kFnExp, 11355, 0, 425},
      {kFnLn, 1, 0, 0},
      {kFnLn, 0, 0, 412},
      {kFnLog, 1000, 3, 0},
      {kFnLog, -1, 0, 400},
      {kFnSin, pi / 6, 0.5L, 0},
      {kFnCos, 0, 1, 0},
      {kFnTan, pi / 4, 1, 0},
      {kFnCot, pi / 4, 1, 0},
      {kFnCot, 0, 0, 401},
      {kFnAsin, 1, pi / 2, 0},
      {kFnAsin, -1, -pi / 2, 0},
      {kFnAsin, 0.5L, pi / 6, 0},
      {kFnAsin, 1.0000001L, 0, 402},
      {kFnAcos, 1, 0, 0},
      {kFnAcos, -1, pi, 0},
      {kFnAcos, 0.5L, pi / 3, 0},
      {kFnAcos, -2, 0, 403},
      {kFnAtan, 1, pi / 4, 0},
      {kFnAcot, 1, pi / 4, 0},
      {kFnAcot, 0, pi / 2, 0},
      {kFnSinh, 1, 1.175201193643801456882381850595600815L, 0},
      {kFnSinh, -11355, 0, 425},
      {kFnCosh, 1, 1.543080634815243778477905620757061682L, 0},
      {kFnTanh, 1, 0.761594155955764888119458282604793496L, 0},
      {kFnTanh, 5677, 0, 425},
      {kFnCoth, 1, 1.313035285499331303636161246930847832L, 0},
      {kFnCoth, 1e-11L, 1e11L, 0},
      {kFnCoth, 1e-301L, 0, 423},
      {kFnCoth, -6000, 0, 425},
      {kFnAsinh, 1, 0.881373587019543025232609324979792309L, 0},
      {kFnAsinh, -1e9L, -21.41641301750635646582915521361745L, 0},
      {kFnAsinh, 1e2466L, 0, 425},
      {kFnAcosh, 2, 1.316957896924816708625046347307968444L, 0},
      {kFnAcosh, 0.5L, 0, 415},
      {kFnAtanh, 0.5L, 0.549306144334054845697622618461262852L, 0},
      {kFnAtanh, 1, 0, 416},
      {kFnAcoth, 2, 0.549306144334054845697622618461262852L, 0},
      {kFnAcoth, -1, 0, 417},
      {kFnRad, 180, pi, 0},
      {kFnRad, 1e4900L, 0, 424},
      {kFnDeg, pi, 180, 0},
      {kFnRoot3, -27, -3, 0},
      {kFnRoot3, 0, 0, 0},
  };
  for (const FunctionCase& c : cases) {
    SCOPED_TRACE(std::string(FunctionTable[c.code].name) + " " +
                 std::to_string(static_cast<double>(c.x)));
    if (c.error) {
      try {
        ApplyFunction(c.code, c.x);
        ADD_FAILURE() << "no error";
      } catch (const EFunctionError& e) {
        EXPECT_EQ(e.Number(), c.error);
        EXPECT_EQ(e.Argument(), FunctionTable[c.code].name);
        EXPECT_EQ(e.Detail(), -1);
      }
      EXPECT_EQ(FunctionDomainError(c.code, c.x), c.error);
      continue;
    }
    EXPECT_EQ(FunctionDomainError(c.code, c.x), 0);
    const Extended v = ApplyFunction(c.code, c.x);
    const Extended tolerance = std::max<Extended>(std::fabs(c.expected) * 1e-17L, 1e-18L);
    EXPECT_NEAR(static_cast<double>(v - c.expected), 0.0, static_cast<double>(tolerance));
  }
  // Exactly as the rules say, not merely close.
  EXPECT_EQ(ApplyFunction(kFnAsin, 1), kPi / 2);
  EXPECT_EQ(ApplyFunction(kFnAcos, -1), kPi);
}

TEST(OperatorTable, PowerRules) {
  EXPECT_EQ(ApplyOperator(kOpPower, 0, 0), 0);
  EXPECT_EQ(ApplyOperator(kOpPowerC, 0, 2), 0);
  EXPECT_EQ(ApplyOperator(kOpPowerC, -2, 3), -8);
  EXPECT_EQ(ApplyOperator(kOpPowerC, -2, 2), 4);
  EXPECT_EQ(ApplyOperator(kOpPower, 2, -1001), 0);
  EXPECT_EQ(ApplyOperator(kOpPower, -2, -1001), 0);
  EXPECT_EQ(ApplyOperator(kOpPower, 9, 0.5L), 3);
  // Where |a| <= 1 a large negative exponent gives a value of 1 or more.
  EXPECT_EQ(ApplyOperator(kOpPower, 1, -5000), 1);
  EXPECT_EQ(ApplyOperator(kOpPower, 0.5L, -1001), std::ldexp(1.0L, 1001));
  const struct {
    Extended a, b;
    int error;
  } errors[] = {
      {0, -1, 410}, {-8, 1.0L / 3, 413}, {-2, 0.5L, 413}, {10, 5000, 425}, {0.5L, -20000, 425}};
  for (const auto& c : errors) {
    try {
      ApplyOperator(kOpPower, c.a, c.b);
      ADD_FAILURE() << static_cast<double>(c.a) << "^" << static_cast<double>(c.b);
    } catch (const EOperatorError& e) {
      EXPECT_EQ(e.Number(), c.error);
      EXPECT_EQ(e.Argument(), "^");
    }
  }
}

TEST(OperatorTable, ArithmeticAndOverflow) {
  EXPECT_EQ(ApplyOperator(kOpAdd, 1, 2), 3);
  EXPECT_EQ(ApplyOperator(kOpSub, 1, 2), -1);
  EXPECT_EQ(ApplyOperator(kOpMul, 3, 2), 6);
  EXPECT_EQ(ApplyOperator(kOpDiv, 3, 2), 1.5L);
  EXPECT_EQ(ApplyOperator(kOpNeg, 0, 2), -2);
  EXPECT_EQ(ApplyOperator(kOpAbs, 0, -2), 2);
  EXPECT_EQ(ApplyOperator(kOpParam, 0, -2), -2);
  const Extended big = std::numeric_limits<Extended>::max();
  const struct {
    int code;
    Extended a, b;
    int error;
  } errors[] = {{kOpDiv, 1, 0, 410},     {kOpDiv, 0, 0, 410},      {kOpMul, big, 2, 425},
                {kOpAdd, big, big, 425}, {kOpSub, -big, big, 425}, {kOpDiv, big, 0.5L, 425}};
  for (const auto& c : errors) {
    try {
      ApplyOperator(c.code, c.a, c.b);
      ADD_FAILURE() << OperatorTable[c.code].rule_key;
    } catch (const EOperatorError& e) {
      EXPECT_EQ(e.Number(), c.error) << OperatorTable[c.code].rule_key;
    }
  }
}

TEST(OperatorTable, LookupsByNameAndKey) {
  EXPECT_EQ(FindFunction("root3"), kFnRoot3);
  EXPECT_EQ(FindFunction("Sin"), -1);
  EXPECT_EQ(FindFunctionByKey("sIn"), kFnSin);
  EXPECT_EQ(FindOperatorByKey("powerc"), kOpPowerC);
  EXPECT_EQ(FindDistribution("Ushape"), kDistUshape);
  EXPECT_EQ(FindDistribution("ushape"), -1);
  EXPECT_EQ(DistributionTable[kDistStudent].arguments, 4);
  EXPECT_EQ(FunctionTemplate(kFnLog), "log(%P1%)");
  try {
    OperatorRow(9);
    FAIL();
  } catch (const EFunctionError& e) {
    EXPECT_EQ(e.Number(), 302);
  }
  EXPECT_THROW(FunctionRow(24), EFunctionError);
}

Extended Density(int code, std::initializer_list<Extended> args, bool* valid = nullptr) {
  Extended r = 0;
  const bool ok = DistributionDensity(code, args.begin(), r);
  if (valid) *valid = ok;
  return r;
}

TEST(DistributionTable, Densities) {
  const Extended s3 = std::sqrt(3.0L), s6 = std::sqrt(6.0L);
  EXPECT_NEAR(static_cast<double>(Density(kDistGauss, {1, 0, 1})),
              std::exp(-0.5) / std::sqrt(2 * M_PI), 1e-16);
  EXPECT_NEAR(static_cast<double>(Density(kDistRect, {0, 0, 1})), 1 / (2 * std::sqrt(3.0)), 1e-16);
  EXPECT_EQ(Density(kDistRect, {2, 0, 1}), 0);  // outside +-1.732
  // triang at mu + w/2: half the peak 1/w
  EXPECT_NEAR(static_cast<double>(Density(kDistTriang, {s6 / 2, 0, 1})),
              static_cast<double>(0.5L / s6), 1e-16);
  for (Extended x : {-2.0L, -1.0L, 0.0L, 0.3L, 1.5L}) {
    EXPECT_NEAR(static_cast<double>(Density(kDistTrapez, {x, 0, 1, 0})),
                static_cast<double>(Density(kDistTriang, {x, 0, 1})), 1e-16);
  }
  // trapez with beta 0.5: w = sqrt(6/1.25), flat top 1/(w + w/2)
  const Extended w = std::sqrt(6 / 1.25L);
  EXPECT_NEAR(static_cast<double>(Density(kDistTrapez, {0, 0, 1, 0.5L})),
              static_cast<double>(1 / (1.5L * w)), 1e-16);
  EXPECT_EQ(Density(kDistStudent, {0.7L, 1, 2, 300}), Density(kDistGauss, {0.7L, 1, 2}));
  // Student with 1 degree of freedom is the Cauchy density 1/(pi (1 + t^2)) / u
  EXPECT_NEAR(static_cast<double>(Density(kDistStudent, {1, 0, 1, 1})), 1 / (2 * M_PI), 1e-16);
  // ... and with 2: (2 + t^2)^(-3/2)
  EXPECT_NEAR(static_cast<double>(Density(kDistStudent, {1, 0, 1, 2})), std::pow(3.0, -1.5), 1e-16);
  bool valid = true;
  EXPECT_EQ(Density(kDistStudent, {0, 0, 1, 0.4L}, &valid), 0);
  EXPECT_FALSE(valid);
  // U-shape: 1/(pi sqrt(w^2 - x^2)) with w = sqrt(2)
  EXPECT_NEAR(static_cast<double>(Density(kDistUshape, {1, 0, 1})), 1 / M_PI, 1e-16);
  Density(kDistUshape, {std::sqrt(2.0L), 0, 1}, &valid);
  EXPECT_FALSE(valid);  // the pole at the edge is no value
  Density(kDistGauss, {0, 0, 0}, &valid);
  EXPECT_FALSE(valid);
  (void)s3;
}

TEST(UnitRules, OperatorsCombineFactorsAndExponents) {
  UnitVector m = DimensionlessOne();
  m[1] = 1;
  UnitVector km = m;
  km[0] = 1000;
  UnitVector s = DimensionlessOne();
  s[2] = 1;

  UnitVector b = m;
  UnitOperator(kOpAdd, m, b);
  EXPECT_EQ(b, m);
  b = m;
  try {
    UnitOperator(kOpAdd, km, b);
    FAIL();
  } catch (const EUnitDetailError& e) {
    EXPECT_EQ(e.Number(), 419);
    EXPECT_EQ(e.Left(), km);
    EXPECT_EQ(e.Right(), m);
  }
  b = s;
  UnitOperator(kOpDiv, km, b);
  EXPECT_EQ(b[0], 1000);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], -1);
  b = km;
  UnitOperator(kOpMul, km, b);
  EXPECT_EQ(b[0], 1e6L);
  EXPECT_EQ(b[1], 2);

  UnitVector c = DimensionlessOne();
  c[0] = -1.5L;  // the exponent of x^-1.5
  UnitOperator(kOpPowerC, km, c);
  EXPECT_NEAR(static_cast<double>(c[0]), std::pow(1000.0, -1.5), 1e-20);
  EXPECT_EQ(c[1], -1.5L);
  b = m;
  EXPECT_THROW(UnitOperator(kOpPowerC, km, b), EFunctionError);
  b = DimensionlessOne();
  EXPECT_THROW(UnitOperator(kOpPower, km, b), EUnitDetailError);
  b = km;
  UnitOperator(kOpNeg, DimensionlessOne(), b);
  EXPECT_EQ(b, km);  // also the factor is kept
}

TEST(UnitRules, FunctionsNeedDimensionlessArguments) {
  UnitVector m = DimensionlessOne();
  m[1] = 1;
  UnitVector u = m;
  try {
    UnitFunction(kFnSin, u, {});
    FAIL();
  } catch (const EUnitDetailError& e) {
    EXPECT_EQ(e.Number(), 418);
    EXPECT_EQ(e.Argument(), "sin");
  }
  u = m;
  u[0] = 4;
  UnitFunction(kFnSqr, u, {});
  EXPECT_EQ(u[0], 16);
  EXPECT_EQ(u[1], 2);
  UnitFunction(kFnSqrt, u, {});
  EXPECT_EQ(u, [&] {
    UnitVector r = m;
    r[0] = 4;
    return r;
  }());
  u[0] = -1;
  EXPECT_THROW(UnitFunction(kFnSqrt, u, {}), EFunctionError);
  u = DimensionlessOne();
  UnitFunction(kFnExp, u, {});
  EXPECT_TRUE(IsDimensionlessOne(u));

  const TUnitRuleContext degrees{5};
  UnitVector deg = DimensionlessOne();
  UnitFunction(kFnDeg, deg, degrees);
  EXPECT_EQ(deg[5], 1);
  UnitFunction(kFnRad, deg, degrees);
  EXPECT_TRUE(IsDimensionlessOne(deg));
  u = DimensionlessOne();
  try {
    UnitFunction(kFnRad, u, degrees);
    FAIL();
  } catch (const EUnitDetailError& e) {
    EXPECT_EQ(e.Number(), 426);
  }
}

TEST(TextRules, BracketsFollowPrecedence) {
  const TTextParam a{"a", 0}, sum{"a + b", 6}, diff{"a - b", 5},
      prod{
          "a\xB7"
          "b",
          3},
      quot{"a/b", 2}, pow{"a^b", 1}, neg{"-a", 4};
  auto text = [](int code, const TTextParam& l, const TTextParam& r) {
    return OperatorText(code, l, r, OperatorTable[code].text_template, kBracketTemplate).text;
  };
  EXPECT_EQ(text(kOpMul, sum, a),
            "(a + b)\xB7"
            "a");
  EXPECT_EQ(text(kOpMul, prod, quot),
            "a\xB7"
            "b\xB7"
            "a/b");
  EXPECT_EQ(text(kOpDiv, a, prod),
            "a/(a\xB7"
            "b)");
  EXPECT_EQ(text(kOpDiv, quot, a), "a/b/a");
  EXPECT_EQ(text(kOpDiv, a, quot), "a/(a/b)");
  EXPECT_EQ(text(kOpSub, a, diff), "a - (a - b)");
  EXPECT_EQ(text(kOpSub, diff, sum), "a - b - (a + b)");
  EXPECT_EQ(text(kOpAdd, diff, sum), "a - b + a + b");
  EXPECT_EQ(text(kOpPower, pow, a), "(a^b)^a");
  EXPECT_EQ(text(kOpPower, a, pow), "a^a^b");
  EXPECT_EQ(text(kOpNeg, a, sum), "-(a + b)");
  EXPECT_EQ(text(kOpNeg, a, neg), "--a");
  EXPECT_EQ(OperatorText(kOpNeg, a, a, "-%P1%", kBracketTemplate).precedence, 4);
  EXPECT_EQ(FunctionText(kFnSin, sum, "sin(%P1%)").text, "sin(a + b)");
  EXPECT_THROW(FunctionText(kFnSin, sum, ""), EFunctionError);
}

}  // namespace
}  // namespace tarvik
