#include "equation/FormatRules.h"

namespace tarvik {

TFormatRules::TFormatRules() {
  for (int i = 0; i < kOperatorCount; ++i) {
    OperatorTemplates[static_cast<std::size_t>(i)] = OperatorTable[i].text_template;
    BracketTemplates[static_cast<std::size_t>(i)] = kBracketTemplate;
  }
  for (int i = 0; i < kFunctionCount; ++i)
    FunctionTemplates[static_cast<std::size_t>(i)] = FunctionTemplate(i);
}

const std::string& TFormatRules::SymbolText(const std::string& name) const {
  for (const auto& [n, text] : SymbolTexts)
    if (n == name) return text.empty() ? name : text;
  return name;
}

void TFormatRules::SetSymbolText(const std::string& name, const std::string& text) {
  for (auto& [n, t] : SymbolTexts) {
    if (n == name) {
      t = text;
      return;
    }
  }
  SymbolTexts.emplace_back(name, text);
}

const TFormatRules& DefaultFormatRules() {
  static const TFormatRules rules;
  return rules;
}

std::string SubstituteTemplate(std::string_view text_template, std::string_view key,
                               std::string_view value) {
  std::string out;
  out.reserve(text_template.size() + value.size());
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = key.empty() ? std::string_view::npos : text_template.find(key, from);
    if (at == std::string_view::npos) break;
    out.append(text_template.substr(from, at - from));
    out.append(value);
    from = at + key.size();
  }
  out.append(text_template.substr(from));
  return out;
}

}  // namespace tarvik
