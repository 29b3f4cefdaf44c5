#include "equation/ValueText.h"

#include <charconv>
#include <cmath>

#include "lib/CharSource.h"

namespace tarvik {

namespace {

constexpr char kDegree = static_cast<char>(176);

bool ToNumber(std::string_view s, Extended& value) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Copies characters of `cls` from s[i], dropping leading zeros: a zero followed by a digit
// is dropped, so "007" gives "7" and "00.5" gives "0.5".
template <class Pred>
std::string TakeWithoutLeadingZeros(const std::string& s, std::size_t& i, Pred cls) {
  std::string out;
  while (i < s.size() && cls(s[i])) {
    if (out.empty() && s[i] == '0' && i + 1 < s.size() && IsDigit(s[i + 1])) {
      ++i;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// Degrees, minutes and seconds: "12°30'15.5\"". Returns false for a malformed text.
bool ReadAngle(std::string s, Extended& value) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.erase(0, 1);
  }
  Extended v = 0;
  std::size_t at = s.find(kDegree);
  if (at != std::string::npos) {
    const std::string part = s.substr(0, at);
    Extended d;
    if (part.find('.') != std::string::npos || !ToNumber(part, d)) return false;
    v += d;
    s.erase(0, at + 1);
  }
  at = s.find('\'');
  if (at != std::string::npos) {
    const std::string part = s.substr(0, at);
    Extended m;
    if (part.find('.') != std::string::npos || !ToNumber(part, m) || m > 59) return false;
    v += m / 60;
    s.erase(0, at + 1);
  }
  at = s.find('"');
  if (at != std::string::npos) {
    Extended sec;
    if (!ToNumber(s.substr(0, at), sec) || sec >= 60) return false;
    v += sec / 3600;
    s.erase(0, at + 1);
  }
  if (!s.empty()) return false;
  value = negative ? -v : v;
  return true;
}

}  // namespace

TValueText SplitValueText(std::string_view input) {
  TValueText r;
  std::string s(input);
  for (char& c : s) {
    if (c == ',') c = '.';
    if (c == static_cast<char>(180) || c == '`') c = '\'';
  }
  r.no_decimal_point = s.find('.') == std::string::npos;

  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string work;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) work += s[i++];
  if (i >= s.size() || (s[i] != '.' && !IsDigit(s[i]))) return r;

  work += TakeWithoutLeadingZeros(s, i, [](char c) { return chr::IsNum(static_cast<TChr>(c)); });
  r.mantissa = work;

  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    work += s[i++];
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) r.exponent += s[i++];
    if (i >= s.size() || !IsDigit(s[i])) {
      r.exponent.clear();
      return r;
    }
    r.exponent += TakeWithoutLeadingZeros(s, i, IsDigit);
    work += r.exponent;
  }

  bool ok;
  if (work.find_first_of("\xB0'\"") != std::string::npos) {
    r.value = 0;
    ok = ReadAngle(work, r.value);
    if (!ok) r.value = 0;
  } else {
    ok = ToNumber(work, r.value);
    if (!ok) r.value = -4711.0815L;
  }
  r.error = ok ? 0 : -1;

  while (i < s.size() && s[i] == ' ') ++i;
  std::size_t end = s.size();
  while (end > i && s[end - 1] == ' ') --end;
  r.unit = s.substr(i, end - i);
  return r;
}

}  // namespace tarvik
