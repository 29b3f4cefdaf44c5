#include "lib/FormTranslation.h"

#include "lib/Exceptions.h"
#include "lib/LibErrors.h"

namespace tarvik {
namespace {

class TTranslator {
 public:
  TTranslator(const TCustomCfgFile& language, std::string section)
      : language_(language), section_(std::move(section)) {}

  void Text(std::string& text, const std::string& key) const {
    text = language_.ReadString(section_, key, text);
  }

  void Walk(std::vector<TFormComponent>& components, const std::string& prefix) const {
    for (auto& c : components) {
      if (c.Name.empty() || c.Kind == TComponentKind::MenuComponent) continue;
      const std::string p = prefix + c.Name;
      if (c.Kind == TComponentKind::TextControl) Text(c.Text, p + ".C");
      if (c.Kind != TComponentKind::NonVisual) Text(c.Hint, p + ".Hint");
      if (c.Kind == TComponentKind::TabbedNotebook || c.Kind == TComponentKind::PageControl) {
        for (std::size_t i = 0; i < c.Pages.size(); ++i) {
          Text(c.Pages[i], p + ".Pages(" + std::to_string(i) + ")");
          if (c.Kind == TComponentKind::PageControl && i < c.PageNames.size()) {
            Text(c.Pages[i], prefix + c.PageNames[i] + ".C");
          }
        }
      }
      if (c.Kind == TComponentKind::ListView) {
        for (std::size_t i = 0; i < c.Columns.size(); ++i) {
          Text(c.Columns[i], p + ".Col(" + std::to_string(i) + ")");
        }
      }
      Walk(c.Children, p + ".");
    }
  }

  void Items(std::vector<TFormItem>& items) const {
    for (auto& item : items) {
      if (item.Name.empty()) continue;
      Text(item.Caption, item.Name + ".C");
      Text(item.Hint, item.Name + ".Hint");
    }
  }

 private:
  const TCustomCfgFile& language_;
  std::string section_;
};

}  // namespace

void CheckLanguageFile(const TCustomCfgFile& settings, const TCustomCfgFile& language) {
  const int expected = settings.ReadInteger("Config", "NCC", 0);
  if (expected > 0 && language.ReadInteger("Config", "NCC", 0) != expected) {
    throw ECommonError(kErrNCCMismatch);
  }
}

bool TranslateForm(TFormDescription& form, const TCustomCfgFile& settings,
                   const TCustomCfgFile& language) {
  if (form.Caption.empty()) return false;
  const std::string entry = settings.ReadString("Forms", form.ClassName, form.ClassName);
  if (entry.empty()) return false;
  const TTranslator t(language, "Text " + entry);
  form.CharSet = language.ReadInteger("Config", "CharSet", 1);
  if (!form.IsMainWindow) t.Text(form.Caption, "C");
  t.Walk(form.Components, "");
  t.Items(form.MenuItems);
  t.Items(form.Actions);
  for (auto& dialog : form.FileDialogs) {
    dialog.Title = language.ReadString("Text", entry + "." + dialog.Name + ".C", dialog.Title);
  }
  return true;
}

void TranslateForms(std::vector<TFormDescription*>& forms, const TCustomCfgFile& settings,
                    const TCustomCfgFile& language) {
  CheckLanguageFile(settings, language);
  for (TFormDescription* form : forms) TranslateForm(*form, settings, language);
}

}  // namespace tarvik
