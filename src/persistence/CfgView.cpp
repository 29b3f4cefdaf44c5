#include "persistence/CfgView.h"

#include "lib/AnsiText.h"
#include "lib/CfgValues.h"
#include "lib/Exceptions.h"

namespace tarvik {
namespace {

// Sections with fewer lines are searched; longer ones get a key index on first use.
constexpr std::size_t kIndexedLines = 24;

}  // namespace

TCfgView::TCfgView(const TCustomCfgFile& cfg) : cfg_(cfg) {
  const TStrings names = cfg.ReadSections();
  sections_.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    sections_.emplace(AnsiUpperCase(names[i]), static_cast<int>(i));
  }
}

const TStrings* TCfgView::Lines(std::string_view section) const {
  const auto it = sections_.find(AnsiUpperCase(section));
  return it == sections_.end() ? nullptr : cfg_.SectionByIndex(it->second);
}

const TCfgView::TKeyIndex* TCfgView::KeysOf(const TStrings& lines) const {
  if (lines.size() < kIndexedLines) return nullptr;
  auto [it, fresh] = keys_.try_emplace(&lines);
  if (fresh) {
    it->second.first.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::size_t eq = lines[i].find('=');
      if (eq != std::string::npos) {
        it->second.first.emplace(AnsiUpperCase(std::string_view(lines[i]).substr(0, eq)), i);
      }
    }
  }
  return &it->second;
}

std::optional<std::string_view> TCfgView::Raw(std::string_view section,
                                              std::string_view key) const {
  const TStrings* lines = Lines(section);
  if (lines == nullptr) return std::nullopt;
  const std::string* line = nullptr;
  if (const TKeyIndex* index = KeysOf(*lines)) {
    const auto it = index->first.find(AnsiUpperCase(key));
    if (it != index->first.end()) line = &(*lines)[it->second];
  } else {
    for (const std::string& l : *lines) {
      const std::size_t eq = l.find('=');
      if (eq != std::string::npos && AnsiSameText(std::string_view(l).substr(0, eq), key)) {
        line = &l;
        break;
      }
    }
  }
  if (line == nullptr) return std::nullopt;
  return std::string_view(*line).substr(line->find('=') + 1);
}

bool TCfgView::Has(std::string_view section, std::string_view key) const {
  return Raw(section, key).has_value();
}

std::optional<std::string> TCfgView::Text(std::string_view section, std::string_view key) const {
  const std::optional<std::string_view> raw = Raw(section, key);
  if (!raw) return std::nullopt;
  try {
    return DecodeLiteral(*raw);
  } catch (const ECommonError&) {
    return std::nullopt;
  }
}

std::string TCfgView::String(std::string_view section, std::string_view key,
                             std::string_view def) const {
  std::optional<std::string> text = Text(section, key);
  return text ? std::move(*text) : std::string(def);
}

int TCfgView::Integer(std::string_view section, std::string_view key, int def) const {
  const std::optional<std::string> text = Text(section, key);
  return text ? ParseInteger(*text).value_or(def) : def;
}

bool TCfgView::Bool(std::string_view section, std::string_view key, bool def) const {
  return Integer(section, key, def ? 1 : 0) != 0;
}

}  // namespace tarvik
