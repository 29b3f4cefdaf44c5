#include "model/ValueText.h"

#include <charconv>
#include <string>

namespace tarvik {
namespace {

constexpr unsigned char kDegree = 176;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsNumChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '"' || c == '\'' || c == '.' || IsDigit(c) || u == kDegree;
}

// Copies digits (and number characters when `all`), dropping leading zeros but keeping a zero
// that a non-digit follows.
void CopyDigits(std::string_view t, size_t& i, std::string& out, bool all) {
  bool at_start = true;
  while (i < t.size() && (all ? IsNumChar(t[i]) : IsDigit(t[i]))) {
    if (at_start && t[i] == '0' && i + 1 < t.size() && IsDigit(t[i + 1])) {
      ++i;
      continue;
    }
    out += t[i++];
    at_start = false;
  }
}

bool ToNumber(std::string_view s, Extended& x) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Degrees, minutes and seconds: d°m's" with any of the parts.
bool ReadDms(std::string w, Extended& x) {
  bool negative = false;
  if (!w.empty() && (w.front() == '-' || w.front() == '+')) {
    negative = w.front() == '-';
    w.erase(0, 1);
  }
  Extended total = 0;
  auto part = [&w](char mark, std::string& piece) {
    const size_t at = w.find(mark);
    if (at == std::string::npos) return false;
    piece = w.substr(0, at);
    w.erase(0, at + 1);
    return true;
  };
  std::string piece;
  Extended n = 0;
  if (part(static_cast<char>(kDegree), piece)) {
    if (piece.find('.') != std::string::npos || !ToNumber(piece, n)) return false;
    total += n;
  }
  if (part('\'', piece)) {
    if (piece.find('.') != std::string::npos || !ToNumber(piece, n) || n > 59) return false;
    total += n / 60;
  }
  if (part('"', piece)) {
    if (!ToNumber(piece, n) || n >= 60) return false;
    total += n / 3600;
  }
  if (!w.empty()) return false;
  x = negative ? -total : total;
  return true;
}

}  // namespace

TSplitValue SplitValueText(std::string_view input) {
  TSplitValue out;
  std::string t(input);
  for (char& c : t) {
    if (c == ',') c = '.';
    const auto u = static_cast<unsigned char>(c);
    if (u == 180 || u == 96) c = '\'';
  }
  out.no_decimal_point = t.find('.') == std::string::npos;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  std::string work;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) work += t[i++];
  if (i >= t.size() || !(t[i] == '.' || IsDigit(t[i]))) return out;
  CopyDigits(t, i, work, true);
  out.mantissa = work;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    work += t[i++];
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.exponent += t[i++];
    if (i >= t.size() || !IsDigit(t[i])) {
      out.mantissa.clear();
      out.exponent.clear();
      return out;
    }
    std::string digits;
    CopyDigits(t, i, digits, false);
    out.exponent += digits;
    work += out.exponent;
  }
  Extended x = 0;
  const bool dms =
      work.find_first_of(std::string("\"'") + static_cast<char>(kDegree)) != std::string::npos;
  if (!(dms ? ReadDms(work, x) : ToNumber(work, x))) return out;
  out.value = x;
  out.status = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  std::string rest = t.substr(i);
  while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  out.rest = rest;
  return out;
}

}  // namespace tarvik
