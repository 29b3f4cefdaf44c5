#include "simulation/engine/McResultFiles.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "lib/TextFormat.h"
#include "simulation/engine/McErrors.h"

namespace tarvik {
namespace {

std::string Field(const std::string& s) {
  // A TAB or line break inside a text field would break the record.
  std::string r = s;
  for (char& c : r) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return r;
}

std::string Quoted(const std::string& s) {
  std::string r(1, '"');
  for (char c : Field(s)) r += c == '"' ? '\'' : c;
  r += '"';
  return r;
}

// One record: the fields with the separator between them and a line end.
std::string Record(const std::vector<std::string>& fields, char separator) {
  std::string r;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) r += separator;
    r += fields[i];
  }
  r += '\n';
  return r;
}

std::string Count(std::uint64_t n) {
  return Format("%d", {static_cast<long long>(n)});
}

std::ofstream OpenForWriting(const std::string& path, std::ios::openmode mode) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream file(path, mode | std::ios::out | std::ios::trunc);
  if (!file) throw EMcError(kMcFile, Format("cannot write the result file %s", {path}));
  return file;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file = OpenForWriting(path, std::ios::binary);
  file << text;
  file.close();
  if (!file) throw EMcError(kMcFile, Format("cannot write the result file %s", {path}));
}

// A statistic of output o. One that is not finite (infinite values, or sums of finite ones
// that overflow) is no result: the run fails rather than write a number for it.
std::string Number(const TMcOutputResult& o, double x) {
  if (!std::isfinite(x)) {
    throw EMcError(kMcNoResult, Format("the statistics of %s are not finite: its values or their "
                                       "sums exceed the range of double",
                                       {o.name}));
  }
  return McNumberText(x);
}

}  // namespace

std::string McNumberText(double x) {
  if (!std::isfinite(x)) throw EMcError(kMcNoResult, "a result is not a finite number");
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string McVarText(const TMcRunResult& run) {
  std::string t = "name\tmean\tstdunc\truns\tused\tfailed\n";
  for (const TMcOutputResult& o : run.outputs) {
    t += Record({Field(o.name), Number(o, o.summary.q.mean), Number(o, o.summary.q.u),
                 Count(run.trials), Count(o.summary.used), Count(o.failed)},
                '\t');
  }
  return t;
}

std::string McStaText(const TMcRunResult& run, const std::string& sourceName) {
  std::string t;
  for (const TMcOutputResult& o : run.outputs) {
    const TMcQuantities& q = o.summary.q;
    const TMcQuantities& s = o.summary.companions;
    const TMcHistogram& h = o.summary.histogram;
    const double sdm =
        o.summary.used > 0 ? q.u / std::sqrt(static_cast<double>(o.summary.used)) : 0;
    std::vector<std::string> f = {Field(sourceName), Field(o.name)};
    for (double v : {q.mean, sdm, q.u, s.u, q.sym95.low, s.sym95.low, q.sym99.low, s.sym99.low,
                     q.sym999.low, s.sym999.low, q.sym999.high, s.sym999.high, q.sym99.high,
                     s.sym99.high, q.sym95.high, s.sym95.high}) {
      f.push_back(Number(o, v));
    }
    f.push_back(Count(h.counts.size()));
    f.push_back(Number(o, h.low));
    f.push_back(Number(o, h.High()));
    f.push_back(Number(o, h.width));
    for (std::uint64_t c : h.counts) f.push_back(Count(c));
    for (double v : {q.min, s.min, q.lowWhisker, s.lowWhisker, q.q1, s.q1, q.median, s.median, q.q3,
                     s.q3, q.upWhisker, s.upWhisker, q.max, s.max}) {
      f.push_back(Number(o, v));
    }
    t += Record(f, '\t');
  }
  return t;
}

std::string McDatText(const TMcRunResult& run, double probability) {
  const std::size_t bins =
      run.outputs.empty() ? 0 : run.outputs.front().summary.histogram.counts.size();
  std::vector<std::string> head = {"Symbol", "Mean",     "StdUnc",      "Low95",
                                   "High95", "BinWidth", "LowBinLimit", "BinCount"};
  for (std::size_t i = 0; i < bins; ++i)
    head.push_back(Format("Bin[%d]", {static_cast<long long>(i)}));
  for (const char* name :
       {"Runs",   "Blocksize[0]", "Used",       "Failed",      "Probability", "LowP",
        "HighP",  "ShortLowP",    "ShortHighP", "ShortLow95",  "ShortHigh95", "Low99",
        "High99", "Low999",       "High999",    "LowQuartile", "Median",      "UpQuartile",
        "Min",    "Max",          "StdUncMean", "Seed"}) {
    head.push_back(name);
  }
  for (std::string& h : head) h = Quoted(h);
  std::string t = Record(head, ',');
  for (const TMcOutputResult& o : run.outputs) {
    const TMcQuantities& q = o.summary.q;
    const TMcHistogram& h = o.summary.histogram;
    const double sdm =
        o.summary.used > 0 ? q.u / std::sqrt(static_cast<double>(o.summary.used)) : 0;
    std::vector<std::string> f = {Quoted(o.name)};
    for (double v : {q.mean, q.u, q.sym95.low, q.sym95.high, h.width, h.low}) {
      f.push_back(Number(o, v));
    }
    f.push_back(Count(h.counts.size()));
    for (std::uint64_t c : h.counts) f.push_back(Count(c));
    f.push_back(Count(run.trials));
    f.push_back(Count(run.adaptive ? run.blockSize : 0));
    f.push_back(Count(o.summary.used));
    f.push_back(Count(o.failed));
    for (double v :
         {probability, q.symmetric.low, q.symmetric.high, o.summary.shortest.low,
          o.summary.shortest.high, o.summary.shortest95.low, o.summary.shortest95.high, q.sym99.low,
          q.sym99.high, q.sym999.low, q.sym999.high, q.q1, q.median, q.q3, q.min, q.max, sdm}) {
      f.push_back(Number(o, v));
    }
    f.push_back(Count(run.seed));
    t += Record(f, ',');
  }
  return t;
}

void WriteMcResultFiles(const TMcInput& input, const TMcRunResult& run) {
  // All texts first, so that results that cannot be written leave none of the files.
  const std::string var = input.varFile.empty() ? "" : McVarText(run);
  const std::string sta = input.staFile.empty() ? "" : McStaText(run, input.fileName);
  const std::string dat = input.datFile.empty() ? "" : McDatText(run, input.params.probability);
  if (!input.varFile.empty()) WriteText(input.varFile, var);
  if (!input.staFile.empty()) WriteText(input.staFile, sta);
  if (!input.datFile.empty()) WriteText(input.datFile, dat);
}

void WriteMcBinaryFile(const std::string& path, const std::vector<std::string>& names,
                       const std::vector<const double*>& columns, std::uint64_t trials) {
  std::ofstream file = OpenForWriting(path, std::ios::binary);
  auto put = [&file](const void* p, std::size_t n) {
    file.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
  };
  auto u32 = [&put](std::uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    put(b, 4);
  };
  auto u64 = [&put](std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    put(b, 8);
  };
  put("TARVIKMC", 8);
  u32(1);
  u32(static_cast<std::uint32_t>(columns.size()));
  u64(trials);
  for (const std::string& n : names) {
    u32(static_cast<std::uint32_t>(n.size()));
    put(n.data(), n.size());
  }
  for (const double* c : columns) {
    // IEEE doubles, least significant byte first (the byte order of every x86 and ARM Linux).
    std::vector<unsigned char> buf;
    constexpr std::uint64_t kChunk = 1 << 16;
    for (std::uint64_t first = 0; first < trials; first += kChunk) {
      const std::uint64_t n = std::min(kChunk, trials - first);
      buf.resize(n * 8);
      for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, c + first + i, 8);
        for (int k = 0; k < 8; ++k) buf[i * 8 + k] = static_cast<unsigned char>(bits >> (8 * k));
      }
      put(buf.data(), buf.size());
    }
  }
  file.close();
  if (!file) throw EMcError(kMcFile, Format("cannot write the binary data file %s", {path}));
}

}  // namespace tarvik
