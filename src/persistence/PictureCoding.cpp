#include "persistence/PictureCoding.h"

#include <array>
#include <cstdint>

namespace tarvik {
namespace {

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBase64Line = 76;

constexpr std::string_view kBase91 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,./:]<=>?@-\\^_`{|}~\"";
static_assert(kBase91.size() == 91);

// Character -> value, -1 for characters outside the alphabet.
constexpr std::array<int, 256> DecodeTable(std::string_view alphabet) {
  std::array<int, 256> table{};
  for (int& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr auto kBase64Values = DecodeTable(kBase64);
constexpr auto kBase91Values = DecodeTable(kBase91);

}  // namespace

std::vector<std::string> Base64Lines(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    text += kBase64[v >> 18];
    text += kBase64[(v >> 12) & 63];
    text += kBase64[(v >> 6) & 63];
    text += kBase64[v & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    text += kBase64[v >> 18];
    text += kBase64[(v >> 12) & 63];
    text += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    text += '=';
  }
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size(); pos += kBase64Line) {
    lines.push_back(text.substr(pos, kBase64Line));
  }
  return lines;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int count = 0;    // characters of the current group
  int padding = 0;  // "=" seen; only more "=" may follow
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      if (count < 2 || ++padding + count > 4) return std::nullopt;
      continue;
    }
    const int v = kBase64Values[static_cast<unsigned char>(c)];
    if (v < 0 || padding > 0) return std::nullopt;
    group = group << 6 | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      bytes += static_cast<char>(group >> 16);
      bytes += static_cast<char>((group >> 8) & 255);
      bytes += static_cast<char>(group & 255);
      group = 0;
      count = 0;
    }
  }
  if (padding > 0) {
    if (count + padding != 4) return std::nullopt;
    group <<= 6 * padding;
    bytes += static_cast<char>(group >> 16);
    if (count == 3) bytes += static_cast<char>((group >> 8) & 255);
  } else if (count != 0) {
    return std::nullopt;
  }
  return bytes;
}

std::string EncodeBase91(std::string_view bytes) {
  std::string text;
  std::uint32_t b = 0;
  int n = 0;
  for (char c : bytes) {
    b |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << n;
    n += 8;
    if (n > 13) {
      std::uint32_t v = b & 8191;
      if (v > 88) {
        b >>= 13;
        n -= 13;
      } else {
        v = b & 16383;
        b >>= 14;
        n -= 14;
      }
      text += kBase91[v % 91];
      text += kBase91[v / 91];
    }
  }
  if (n > 0) {
    text += kBase91[b % 91];
    if (n > 7 || b > 90) text += kBase91[b / 91];
  }
  return text;
}

std::string DecodeBase91(std::string_view text) {
  std::string bytes;
  std::uint32_t b = 0;
  int n = 0;
  int v = -1;
  for (char c : text) {
    const int d = kBase91Values[static_cast<unsigned char>(c)];
    if (d < 0) continue;
    if (v < 0) {
      v = d;
      continue;
    }
    v += d * 91;
    b |= static_cast<std::uint32_t>(v) << n;
    n += (v & 8191) > 88 ? 13 : 14;
    do {
      bytes += static_cast<char>(b & 255);
      b >>= 8;
      n -= 8;
    } while (n > 7);
    v = -1;
  }
  if (v >= 0) bytes += static_cast<char>((b | static_cast<std::uint32_t>(v) << n) & 255);
  return bytes;
}

bool CodingStopsShort(std::string_view text, bool base64, std::size_t size) {
  if (!base64) return DecodeBase91(text).size() < size;
  std::size_t count = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c != '=' && kBase64Values[static_cast<unsigned char>(c)] < 0) return false;
    ++count;
  }
  return count < (size + 2) / 3 * 4;
}

}  // namespace tarvik
