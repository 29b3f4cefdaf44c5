/*
 * Parses the engine's line-based input text into TMcInput. ParseMcInput cuts the text at newlines
 * and gives each line, with its 1-based number, to a TReader, then calls Finish for the checks
 * that need the whole file. The first line that is not blank or a comment must be the header; each
 * later line starts with a keyword, read without regard to case. A keyword either appends to a
 * list (equations, inputs, correlations, outputs) or sets one run parameter, and the parameter
 * keywords are accepted once each. Every error throws EMcError with the file name and the line
 * number.
 */
#include "simulation/engine/McInput.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "lib/TextFormat.h"
#include "simulation/engine/McErrors.h"

namespace tarvik {
namespace {

constexpr std::string_view kHeader = "tarvik-mc";
constexpr int kFormatVersion = 1;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Splits at spaces and tabs only; runs of blanks produce no empty words.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Reads one line after another and knows where it is, for the messages.
class TReader {
 public:
  // Keeps a reference, so `input` must outlive the reader.
  TReader(TMcInput& input) : in_(input) {}

  void Line(std::string_view line, int number);
  void Finish();

 private:
  [[noreturn]] void Fail(int code, const std::string& text) const {
    throw McInputError(code, in_.fileName, line_, text);
  }
  double Number(std::string_view word) const;
  double Integer(std::string_view word, double low, double high) const;
  std::string_view Only(const std::vector<std::string_view>& words) const;
  void Once(const std::string& key);
  std::string Path(std::string_view rest) const;

  TMcInput& in_;
  int line_ = 0;
  bool header_ = false;
  // Keys of the keywords already given, used by Once.
  std::set<std::string> seen_;
  std::set<std::string> inputNames_;
  std::set<std::string> outputNames_;
};

// from_chars does not accept a leading '+', so it is removed first. The whole word must convert to
// a finite value, so "1e400", "inf" and "2x" all fail; the message shows the word as written.
double TReader::Number(std::string_view word) const {
  std::string_view s = word;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) {
    Fail(kMcNumber, Format("\"%s\" is not a number", {word}));
  }
  return v;
}

double TReader::Integer(std::string_view word, double low, double high) const {
  const double v = Number(word);
  // Example: "2.5" fails the floor test, and "0" fails the lower bound of digits.
  if (v != std::floor(v) || v < low || v > high) {
    Fail(kMcParameter, Format("\"%s\" must be a whole number from %s to %s",
                              {word, NumberText(low, 15), NumberText(high, 15)}));
  }
  return v;
}

// Requires exactly the keyword and one value; the keyword in the message keeps its original case.
std::string_view TReader::Only(const std::vector<std::string_view>& words) const {
  if (words.size() != 2) Fail(kMcSyntax, Format("%s takes one value", {words.front()}));
  return words[1];
}

void TReader::Once(const std::string& key) {
  if (!seen_.insert(key).second) Fail(kMcMissing, Format("%s given twice", {key}));
}

std::string TReader::Path(std::string_view rest) const {
  if (rest.empty()) Fail(kMcSyntax, "file name missing");
  std::string path(rest);
  // Paths may come in the backslash form of the model's files.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Removes a trailing CR so that files with CRLF line ends parse the same. Blank lines and comment
// lines are skipped even before the header.
void TReader::Line(std::string_view raw, int number) {
  line_ = number;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  const std::string_view line = Trim(raw);
  if (line.empty() || line.front() == ';' || line.front() == '#') return;
  const std::vector<std::string_view> words = Words(line);
  const std::string key = Lower(words.front());
  // The rest of the line keeps its inner spacing, so equations and file names that contain blanks
  // survive intact.
  const std::string_view rest = Trim(line.substr(words.front().size()));

  if (!header_) {
    if (key != kHeader || words.size() != 2) {
      Fail(kMcSyntax, Format("not an engine input file: the first line must be \"%s %d\"",
                             {kHeader, kFormatVersion}));
    }
    // Compared as a number, so "1.0" is accepted as well as "1".
    if (Number(words[1]) != kFormatVersion) {
      Fail(kMcSyntax, Format("format version %s is not supported", {words[1]}));
    }
    header_ = true;
    return;
  }

  TMcRunParams& p = in_.params;
  auto positive = [&](std::string_view w) {
    const double v = Number(w);
    if (!(v > 0)) Fail(kMcParameter, Format("%s must be above 0", {key}));
    return v;
  };
  // The lower bound is always open; only closed = true allows 1, so widthprobability 1 passes but
  // probability 1 fails.
  auto probability = [&](std::string_view w, bool closed) {
    const double v = Number(w);
    if (!(v > 0) || v > 1 || (!closed && v == 1)) {
      Fail(kMcParameter, Format("%s must lie between 0 and 1", {key}));
    }
    return v;
  };

  if (key == "equation") {
    if (rest.empty()) Fail(kMcSyntax, "equation text missing");
    in_.equations.emplace_back(rest);
    // Stays parallel to `equations`, one line number per equation.
    in_.equationLines.push_back(number);
  } else if (key == "input") {
    if (words.size() < 3) Fail(kMcSyntax, "input needs a name and a distribution");
    const std::string name(words[1]);
    if (!inputNames_.insert(name).second) {
      Fail(kMcMissing, Format("input %s given twice", {name}));
    }
    std::vector<double> params;
    for (size_t i = 3; i < words.size(); ++i) params.push_back(Number(words[i]));
    const std::string where = Format("%s(%d): input %s", {in_.fileName, number, name});
    in_.inputs.push_back({name, MakeMcDistribution(words[2], params, p.infinity, where), number});
  } else if (key == "correlation") {
    if (words.size() != 4) Fail(kMcSyntax, "correlation needs two names and a coefficient");
    in_.correlations.push_back(
        {std::string(words[1]), std::string(words[2]), Number(words[3]), number});
  } else if (key == "output") {
    const std::string name(Only(words));
    if (!outputNames_.insert(name).second) {
      Fail(kMcMissing, Format("output %s given twice", {name}));
    }
    in_.outputs.push_back({name, number});
  } else if (key == "trials") {
    Once(key);
    const std::string v = Lower(Only(words));
    if (v == "a" || v == "adaptive") {
      p.adaptive = true;
    } else {
      p.adaptive = false;
      // Fractional values pass; TrialCount multiplies by trialUnit and rounds down.
      p.trials = Number(v);
      if (p.trials <= 0) Fail(kMcParameter, "the number of trials must be above 0");
    }
  } else if (key == "maxtrials") {
    Once(key);
    p.maxTrials = positive(Only(words));
  } else if (key == "trialunit") {
    Once(key);
    p.trialUnit = Integer(Only(words), 1, 1e9);
  } else if (key == "digits") {
    Once(key);
    p.digits = static_cast<int>(Integer(Only(words), 1, 6));
  } else if (key == "checkinterval") {
    Once(key);
    p.checkInterval = static_cast<int>(Integer(Only(words), 1, 1e6));
  } else if (key == "k") {
    Once(key);
    p.k = positive(Only(words));
  } else if (key == "tolerancedivisor") {
    Once(key);
    p.toleranceDivisor = positive(Only(words));
  } else if (key == "probability") {
    Once(key);
    p.probability = probability(Only(words), false);
  } else if (key == "bins") {
    Once(key);
    p.bins = static_cast<int>(Integer(Only(words), 1, 100000));
  } else if (key == "widthprobability") {
    Once(key);
    p.widthProbability = probability(Only(words), true);
  } else if (key == "extension") {
    Once(key);
    p.extension = positive(Only(words));
  } else if (key == "binary") {
    Once(key);
    const std::string v = Lower(Only(words));
    if (v == "1" || v == "keep" || v == "true") {
      p.binary = true;
    } else if (v == "0" || v == "delete" || v == "false") {
      p.binary = false;
    } else {
      Fail(kMcParameter, "binary must be 1 or 0");
    }
  } else if (key == "infinity") {
    Once(key);
    if (!in_.inputs.empty()) Fail(kMcSyntax, "infinity must come before the first input");
    p.infinity = positive(Only(words));
  } else if (key == "seed") {
    Once(key);
    // "seed" without a value asks for a drawn seed, so that a template can always write the line.
    if (words.size() > 1) {
      p.seed = static_cast<std::uint64_t>(Integer(Only(words), 0, 9007199254740991.0));
    }
  } else if (key == "varfile") {
    Once(key);
    in_.varFile = Path(rest);
  } else if (key == "stafile") {
    Once(key);
    in_.staFile = Path(rest);
  } else if (key == "datfile") {
    Once(key);
    in_.datFile = Path(rest);
  } else if (key == "binfile") {
    Once(key);
    in_.binFile = Path(rest);
  } else {
    Fail(kMcSyntax, Format("unknown keyword \"%s\"", {words.front()}));
  }
}

// Sets line_ to 0 so that the messages of the whole-file checks carry only the file name.
void TReader::Finish() {
  line_ = 0;
  if (!header_) Fail(kMcSyntax, "empty file: no engine input");
  if (in_.equations.empty()) Fail(kMcMissing, "no equation");
  if (in_.outputs.empty()) Fail(kMcMissing, "no output selected");
  const TMcRunParams& p = in_.params;
  // An adaptive run is bounded by maxTrials. Example: trials 10 with trialunit 1e6 asks for 1e7
  // trials, which is checked against kMcMaxTrials.
  const double count = (p.adaptive ? p.maxTrials : p.trials) * p.trialUnit;
  if (count < 1) Fail(kMcParameter, "the number of trials must be at least 1");
  if (count > static_cast<double>(kMcMaxTrials)) {
    Fail(kMcTooLarge,
         Format("%s trials requested; at most %s are possible",
                {NumberText(count, 6), NumberText(static_cast<double>(kMcMaxTrials), 6)}));
  }
  if (p.binary && in_.binFile.empty()) Fail(kMcMissing, "binary data requested but no binfile");
}

}  // namespace

// Rounds down, and anything below 1 gives 0. Example: trials 2.5 with trialUnit 1000 gives 2500.
std::uint64_t TMcRunParams::TrialCount() const {
  const double count = std::floor((adaptive ? maxTrials : trials) * trialUnit);
  return count < 1 ? 0 : static_cast<std::uint64_t>(count);
}

TMcInput ParseMcInput(std::string_view text, const std::string& fileName) {
  TMcInput input;
  input.fileName = fileName;
  TReader reader(input);
  int number = 0;
  size_t pos = 0;
  // Because the loop runs while pos <= size, text that ends in a newline yields a final empty
  // line, which Line skips. Empty text still gives one empty line, so Finish reports the empty
  // file.
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    reader.Line(text.substr(pos, end - pos), ++number);
    pos = end + 1;
  }
  reader.Finish();
  return input;
}

TMcInput ReadMcInputFile(const std::string& path) {
  // Binary mode keeps CR characters; Line removes them.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw EMcError(kMcFile, Format("cannot open the input file %s", {path}));
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw EMcError(kMcFile, Format("cannot read the input file %s", {path}));
  return ParseMcInput(text.str(), path);
}

}  // namespace tarvik
