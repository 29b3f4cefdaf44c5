#include "simulation/engine/McResultFiles.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "simulation/engine/McErrors.h"
#include "simulation/engine/McTestModels.h"
#include "support/TestSupport.h"

namespace tarvik {
namespace {

using test::Dist;

std::vector<std::vector<std::string>> Records(const std::string& text, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string field;
    std::istringstream ls(line);
    while (std::getline(ls, field, sep)) f.push_back(field);
    if (!line.empty() && line.back() == sep) f.emplace_back();
    rows.push_back(f);
  }
  return rows;
}

double Num(const std::string& s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  EXPECT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << "not a number: " << s;
  return v;
}

class McResultFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    TMcModel model =
        test::MakeModel({Dist(TMcDistKind::kGauss, 10, 1), Dist(TMcDistKind::kRect, 0, 2)},
                        {"y_1", "z"}, [](TBlockProgram& p) {
                          p.AddOutput(0);
                          p.AddOutput(1);
                        });
    TMcRunParams params = test::ManualRun(30000);
    params.bins = 20;
    TMcRunOptions o;
    o.seed = 3;
    run_ = RunMcSimulation(model, params, o);
  }
  TMcRunResult run_;
};

TEST_F(McResultFiles, StaRecordsHaveBinCountPlus36Fields) {
  const auto rows = Records(McStaText(run_, "C:\\models\\gauge.mci"), '\t');
  ASSERT_EQ(rows.size(), 2u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const auto& f = rows[k];
    ASSERT_EQ(f.size(), 20u + 36u);
    EXPECT_EQ(f[0], "C:\\models\\gauge.mci");
    EXPECT_EQ(f[1], k == 0 ? "y_1" : "z");
    EXPECT_EQ(f[18], "20");
    for (std::size_t i = 2; i < f.size(); ++i) Num(f[i]);
    const TMcOutputResult& o = run_.outputs[k];
    EXPECT_EQ(Num(f[2]), o.summary.q.mean);
    EXPECT_EQ(Num(f[3]), o.summary.q.u / std::sqrt(30000.0));
    EXPECT_EQ(Num(f[4]), o.summary.q.u);
    EXPECT_EQ(Num(f[6]), o.summary.q.sym95.low);
    EXPECT_EQ(Num(f[16]), o.summary.q.sym95.high);
    EXPECT_EQ(Num(f[10]), o.summary.q.sym999.low);
    EXPECT_EQ(Num(f[12]), o.summary.q.sym999.high);
    EXPECT_NEAR(Num(f[19]) + 20 * Num(f[21]), Num(f[20]), 1e-9);
    double counted = 0;
    for (int b = 0; b < 20; ++b) counted += Num(f[22 + b]);
    EXPECT_LE(counted, 30000);
    EXPECT_GT(counted, 0.99 * 30000);  // the histogram covers the central 99 % widened
    // Box-plot fields follow the bins: minimum, whisker, quartile, median, ..., maximum.
    EXPECT_EQ(Num(f[42]), o.summary.q.min);
    EXPECT_EQ(Num(f[48]), o.summary.q.median);
    EXPECT_EQ(Num(f[54]), o.summary.q.max);
    EXPECT_NEAR(Num(f[5]), o.summary.companions.u, 0);  // STDEVS
  }
}

TEST_F(McResultFiles, DatRecordsMatchTheirHeader) {
  const auto rows = Records(McDatText(run_, 0.95), ',');
  ASSERT_EQ(rows.size(), 3u);
  const auto& head = rows[0];
  EXPECT_EQ(rows[1].size(), head.size());
  EXPECT_EQ(rows[2].size(), head.size());
  auto column = [&](const std::string& name) {
    for (std::size_t i = 0; i < head.size(); ++i) {
      if (head[i] == "\"" + name + "\"") return i;
    }
    ADD_FAILURE() << "no column " << name;
    return std::size_t{0};
  };
  EXPECT_EQ(rows[1][column("Symbol")], "\"y_1\"");
  EXPECT_EQ(Num(rows[1][column("Mean")]), run_.outputs[0].summary.q.mean);
  EXPECT_EQ(Num(rows[2][column("StdUnc")]), run_.outputs[1].summary.q.u);
  EXPECT_EQ(rows[1][column("BinCount")], "20");
  EXPECT_EQ(column("Bin[0]") + 19, column("Bin[19]"));
  EXPECT_EQ(rows[1][column("Runs")], "30000");
  EXPECT_EQ(rows[1][column("Blocksize[0]")], "0");  // not an adaptive run
  EXPECT_EQ(Num(rows[2][column("High95")]), run_.outputs[1].summary.q.sym95.high);
  EXPECT_EQ(Num(rows[2][column("ShortLow95")]), run_.outputs[1].summary.shortest95.low);
}

TEST_F(McResultFiles, VarTableNamesTheStaRecords) {
  const auto rows = Records(McVarText(run_), '\t');
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "name");
  EXPECT_EQ(rows[1][0], "y_1");
  EXPECT_EQ(rows[2][0], "z");
}

TEST_F(McResultFiles, NumbersReadBackExactly) {
  for (double x : {0.1, -2.5e-7, 1e300, 50.000838, 0.0}) {
    EXPECT_EQ(Num(McNumberText(x)), x);
    EXPECT_EQ(McNumberText(x).find(','), std::string::npos);
  }
}

// A statistic that is not finite (infinite values, or a sum that overflowed) is no number: the
// texts refuse it with the output's name, and no result file is written.
TEST_F(McResultFiles, StatisticsThatAreNotFiniteAreNoResult) {
  struct TCase {
    const char* what;
    std::function<void(TMcOutputResult&)> spoil;
  } cases[] = {
      {"mean", [](TMcOutputResult& o) { o.summary.q.mean = HUGE_VAL; }},
      {"u", [](TMcOutputResult& o) { o.summary.q.u = NAN; }},
      {"maximum", [](TMcOutputResult& o) { o.summary.q.max = HUGE_VAL; }},
      {"companion of u", [](TMcOutputResult& o) { o.summary.companions.u = NAN; }},
      {"shortest", [](TMcOutputResult& o) { o.summary.shortest.low = -HUGE_VAL; }},
      {"bin width", [](TMcOutputResult& o) { o.summary.histogram.width = HUGE_VAL; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TMcRunResult run = run_;
    c.spoil(run.outputs[1]);
    test::TempDir dir;
    TMcInput input;
    input.varFile = (dir / "r.var").string();
    input.staFile = (dir / "r.sta").string();
    input.datFile = (dir / "r.dat").string();
    try {
      WriteMcResultFiles(input, run);
      ADD_FAILURE() << "written";
    } catch (const EMcError& e) {
      EXPECT_EQ(e.Number(), kMcNoResult);
      EXPECT_NE(e.Message().find("the statistics of z are not finite"), std::string::npos)
          << e.Message();
    }
    for (const char* name : {"r.var", "r.sta", "r.dat"}) {
      EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
  }
  EXPECT_THROW(McNumberText(NAN), EMcError);
  EXPECT_THROW(McNumberText(-HUGE_VAL), EMcError);
}

TEST(McBinaryFile, HeaderNamesAndSamples) {
  test::TempDir dir;
  const std::string path = (dir / "sub" / "run.bin").string();
  const double a[] = {1.5, NAN, -3};
  const double b[] = {4, 5, 6};
  WriteMcBinaryFile(path, {"y", "zz"}, {a, b}, 3);
  const std::string bytes = test::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 8u + 4 + 4 + 8 + (4 + 1) + (4 + 2) + 6 * 8);
  EXPECT_EQ(bytes.substr(0, 8), "TARVIKMC");
  EXPECT_EQ(bytes[12], 2);  // outputs
  EXPECT_EQ(bytes[16], 3);  // trials
  EXPECT_EQ(bytes.substr(28, 1), "y");
  EXPECT_EQ(bytes.substr(33, 2), "zz");
  double v[6];
  std::memcpy(v, bytes.data() + 35, sizeof v);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_EQ(v[5], 6);
}

}  // namespace
}  // namespace tarvik
