// The console program end to end: exit codes, messages, result files, reproducibility.
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace tarvik {
namespace {

struct TOutcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// `shell` runs in the same shell before the program, for limits.
TOutcome RunEngine(const test::TempDir& dir, const std::string& input, const std::string& args,
                   const std::string& shell = "") {
  test::WriteFileBytes(dir / "in.mci", input);
  const std::string command = "cd '" + dir.path().string() + "' && " + shell + "'" +
                              (test::ProgramDir() / "tarvik-mc").string() + "' " + args +
                              " in.mci 2> err.txt";
  TOutcome r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = test::ReadFileBytes(dir / "err.txt");
  return r;
}

const std::string kModel =
    "tarvik-mc 1\n"
    "trials 30000\n"
    "bins 20\n"
    "equation l = (l_s*(1 + alpha_s*(theta - dtheta)) + d)/(1 + (alpha_s + dalpha)*theta);\n"
    "input l_s t 50.000623 0.000025 18\n"
    "input d typea 0.000210 0.000220 0.000213 0.000217 0.000215\n"
    "input alpha_s rect 0.0000115 0.000002\n"
    "input theta gauss -0.1 0.41\n"
    "input dalpha rect 0 0.000001\n"
    "input dtheta arcsine 0 0.05\n"
    "output l\n"
    "varfile out/r.var\n"
    "stafile out/r.sta\n"
    "datfile out/r.dat\n";

TEST(McProgram, RunsAModelAndWritesTheResultFiles) {
  test::TempDir dir;
  const TOutcome r = RunEngine(dir, kModel, "--seed 7 --threads 2");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("seed 7"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Result l: mean 50.00083"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Done: 30000 trials"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::string dat = test::ReadFileBytes(dir / "out" / "r.dat");
  EXPECT_EQ(dat.rfind("\"Symbol\",\"Mean\"", 0), 0u);
  EXPECT_FALSE(test::ReadFileBytes(dir / "out" / "r.sta").empty());
  EXPECT_FALSE(test::ReadFileBytes(dir / "out" / "r.var").empty());

  // The same seed on one thread writes the same files.
  test::TempDir other;
  ASSERT_EQ(RunEngine(other, kModel, "--seed 7 --threads 1 --quiet").exitCode, 0);
  EXPECT_EQ(test::ReadFileBytes(other / "out" / "r.dat"), dat);
  EXPECT_EQ(test::ReadFileBytes(other / "out" / "r.sta"),
            test::ReadFileBytes(dir / "out" / "r.sta"));
}

TEST(McProgram, BadInputStopsWithAMessageAndExitCode) {
  struct TCase {
    std::string text;
    int exitCode;
    const char* message;
  } cases[] = {
      {"not an input file\n", 1, "not an engine input file"},
      {"tarvik-mc 1\ntrials 0\nequation y = x\ninput x gauss 1 1\noutput y\n", 1,
       "the number of trials must be above 0"},
      {"tarvik-mc 1\ntrials 1e12\nequation y = x\ninput x gauss 1 1\noutput y\n", 1,
       "1e+12 trials requested"},
      {"tarvik-mc 1\nequation y = x\ninput x rect 1 -1\noutput y\n", 1, "negative half-width"},
      {"tarvik-mc 1\nequation y = x\ninput x beta 1 1\noutput y\n", 1, "unknown distribution"},
      {"tarvik-mc 1\nequation y = a+b+c\ninput a gauss 0 1\ninput b gauss 0 1\n"
       "input c gauss 0 1\ncorrelation a b 0.9\ncorrelation a c 0.9\ncorrelation b c -0.9\n"
       "output y\n",
       1, "not positive semi-definite"},
      {"tarvik-mc 1\ntrials 1000\nequation y = sqrt(x)\ninput x gauss -10 0.1\noutput y\n", 3,
       "no trial of 1000 gave a value for y"},
      {"tarvik-mc 1\ntrials a\nmaxtrials 19\ntrialunit 1000\nequation y = x\ninput x gauss 1 1\n"
       "output y\n",
       1, "an adaptive run needs room for two blocks of 10000 trials"},
      // Every value is finite, but their sum is not: the mean must not be written as a number.
      {"tarvik-mc 1\ntrials 1000\nequation y = x\ninput x rect 1e308 1e307\noutput y\n"
       "varfile r.var\n",
       3, "the statistics of y are not finite"},
  };
  for (const TCase& c : cases) {
    test::TempDir dir;
    const TOutcome r = RunEngine(dir, c.text, "--seed 1 --echo-errors");
    EXPECT_EQ(r.exitCode, c.exitCode) << c.text << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(std::string("Error: ")), std::string::npos) << r.out;
  }
  test::TempDir dir;
  EXPECT_EQ(RunEngine(dir, kModel, "--threads 0").exitCode, 2);
}

// Running out of memory while the model is built (here for the matrix of a large correlated
// group) is a message and an exit code, not an abort.
TEST(McProgram, RunningOutOfMemoryWhileBuildingIsAMessage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run within a memory limit";
#endif
  constexpr int kInputs = 10000;  // a matrix of 800 MB
  std::string text = "tarvik-mc 1\ntrials 1000\nequation y = a0";
  for (int i = 1; i < kInputs; ++i) text += " + a" + std::to_string(i);
  text += "\noutput y\n";
  for (int i = 0; i < kInputs; ++i) text += "input a" + std::to_string(i) + " gauss 0 1\n";
  for (int i = 1; i < kInputs; ++i) {
    text += "correlation a" + std::to_string(i - 1) + " a" + std::to_string(i) + " 0.1\n";
  }
  test::TempDir dir;
  const TOutcome r = RunEngine(dir, text, "--echo-errors", "ulimit -v 400000 && ");
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("tarvik-mc: out of memory"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Error: out of memory"), std::string::npos) << r.out;
}

TEST(McProgram, CorrelatedNonGaussianInputsPrintTheCopulaWarning) {
  const std::string text =
      "tarvik-mc 1\ntrials 1000\nequation y = a + b\ninput a gauss 1 1\ninput b rect 0 1\n"
      "correlation a b 0.5\noutput y\n";
  test::TempDir dir;
  const TOutcome r = RunEngine(dir, text, "--seed 1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Warning: the correlated inputs b are not Gaussian: they are drawn "
                       "through a Gaussian copula"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(McProgram, FailingTrialsAreReportedAndTheRunGoesOn) {
  test::TempDir dir;
  const TOutcome r =
      RunEngine(dir,
                "tarvik-mc 1\ntrials 10000\nequation y = sqrt(x)\ninput x gauss 0.5 1\noutput y\n"
                "datfile r.dat\n",
                "--seed 3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("trials failed for y"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x error 414"), std::string::npos) << r.out;
}

TEST(McProgram, AdaptiveRunReportsItsChecks) {
  test::TempDir dir;
  const TOutcome r = RunEngine(dir,
                               "tarvik-mc 1\ntrials a\nmaxtrials 50\ntrialunit 10000\ndigits 1\n"
                               "equation y = 2*x\ninput x gauss 1 1\noutput y\ndatfile r.dat\n",
                               "--seed 3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Check: 30000 trials; y: u = "), std::string::npos) << r.out;
  EXPECT_NE(test::ReadFileBytes(dir / "r.dat").find(",10000,"), std::string::npos);
}

// Blocks are shared out to the threads and checked as they finish; the checks and the results
// of every output must still be those of one thread.
TEST(McProgram, AdaptiveRunsDoNotDependOnTheNumberOfThreads) {
  const std::string text =
      "tarvik-mc 1\ntrials a\nmaxtrials 30\ntrialunit 10000\ndigits 2\ncheckinterval 2\n"
      "equation y = a + b; z = a*b\ninput a gauss 1 0.1\ninput b rect 3 1\noutput y\noutput z\n"
      "varfile r.var\nstafile r.sta\ndatfile r.dat\n";
  test::TempDir one;
  test::TempDir two;
  const TOutcome a = RunEngine(one, text, "--seed 5 --threads 1");
  const TOutcome b = RunEngine(two, text, "--seed 5 --threads 2");
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  auto checks = [](const std::string& out) {
    std::string lines;
    for (std::size_t i = out.find("Check:"); i != std::string::npos;
         i = out.find("Check:", i + 1)) {
      lines += out.substr(i, out.find('\n', i) - i) + '\n';
    }
    return lines;
  };
  EXPECT_FALSE(checks(a.out).empty()) << a.out;
  EXPECT_EQ(checks(a.out), checks(b.out));
  for (const char* file : {"r.var", "r.sta", "r.dat"}) {
    const std::string bytes = test::ReadFileBytes(one / file);
    EXPECT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(bytes, test::ReadFileBytes(two / file)) << file;
  }
}

}  // namespace
}  // namespace tarvik
