// Feeds arbitrary file images to the configuration reader: reading never crashes, quoting
// inverts decoding, and a saved image (plain or scrambled) reads back the same sections.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/CfgFile.h"
#include "lib/CfgValues.h"
#include "lib/Exceptions.h"

using namespace tarvik;

namespace {

// What a save makes of a line: control characters other than tab become blanks.
std::string Cleaned(std::string s) {
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 32 && c != '\t') c = ' ';
  }
  return s;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TCustomCfgFile cfg;
  try {
    cfg.LoadFromBytes(bytes);
  } catch (const ECommonError&) {
    return 0;  // a damaged scrambled header is a numbered error
  }

  const TStrings names = cfg.ReadSections();
  TCustomCfgFile copy;
  for (std::size_t s = 0; s < names.size() && s < 64; ++s) {
    const TStrings* lines = cfg.SectionByIndex(static_cast<int>(s));
    for (const auto& key : cfg.ReadSection(names[s])) {
      const std::string raw = cfg.ReadRawString(names[s], key, "");
      try {
        (void)cfg.ReadString(names[s], key, "");
        std::string args = raw;
        for (int i = 0; i < 64 && !args.empty(); ++i) (void)NextArgument(args);
      } catch (const ECommonError&) {
        // an invalid "#" code is reported, never fatal
      }
      (void)cfg.ReadInteger(names[s], key, 0);
      (void)cfg.ReadFontStyles(names[s], key, 0);
      (void)ParseDateTime(raw);
      (void)FormatExtended(cfg.ReadExtended(names[s], key, 0));
      copy.WriteQuotedString("Q", "k", raw);
      Check(copy.ReadString("Q", "k", "") == raw);
    }
    TStrings raw_lines;
    ReadRawSectionText(bytes, names[s], raw_lines);
    Check(lines != nullptr);
  }

  for (bool scrambled : {false, true}) {
    cfg.SetScrambled(scrambled);
    TCustomCfgFile again;
    again.LoadFromBytes(cfg.SaveToBytes());
    Check(again.Scrambled() == scrambled);
    Check(again.SectionCount() == cfg.SectionCount());
    for (int s = 0; s < cfg.SectionCount(); ++s) {
      const TStrings& a = *cfg.SectionByIndex(s);
      const TStrings& b = *again.SectionByIndex(s);
      Check(a.size() == b.size());
      for (std::size_t i = 0; i < a.size(); ++i) Check(Cleaned(a[i]) == b[i]);
    }
  }
  return 0;
}
