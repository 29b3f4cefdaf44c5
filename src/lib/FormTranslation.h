#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/CfgFile.h"

// Translation of a window's texts from the language file, over a description of the window
// that the GUI builds from its widgets and applies back afterwards.
namespace tarvik {

enum class TComponentKind {
  Other,           // a control with a hint only
  TextControl,     // label, button, check box, radio button, group box, panel: text and hint
  TabbedNotebook,  // pages named by text
  PageControl,     // pages that are components with names and captions
  ListView,        // columns with captions
  MenuComponent,   // menus and menu items below the form: translated as menu items only
  NonVisual,       // neither text nor hint
};

struct TFormComponent {
  std::string Name;
  TComponentKind Kind = TComponentKind::Other;
  std::string Text;
  std::string Hint;
  std::vector<std::string> Pages;      // notebook page names or page control captions
  std::vector<std::string> PageNames;  // page control: the names of its pages
  std::vector<std::string> Columns;    // list view column captions
  std::vector<TFormComponent> Children;
  void* Handle = nullptr;  // the widget this stands for; the GUI's own business
};

// A menu item or an action: caption and hint.
struct TFormItem {
  std::string Name;
  std::string Caption;
  std::string Hint;
  void* Handle = nullptr;
};

// The title of one of the window's file dialogs.
struct TFormDialog {
  std::string Name;
  std::string Title;
  void* Handle = nullptr;
};

struct TFormDescription {
  std::string ClassName;
  std::string Caption;
  bool IsMainWindow = false;
  std::optional<int> CharSet;  // set by the translation
  std::vector<TFormComponent> Components;
  std::vector<TFormItem> MenuItems;
  std::vector<TFormItem> Actions;
  std::vector<TFormDialog> FileDialogs;
};

// Raises common error 341 when the settings expect a language file NCC (> 0) that the
// language file does not have.
void CheckLanguageFile(const TCustomCfgFile& settings, const TCustomCfgFile& language);

// Translates one window: texts of section "Text " + the window's Forms entry, every current
// text being the default. A window without a caption, or with an empty Forms entry, is left
// alone. Returns whether it was translated.
bool TranslateForm(TFormDescription& form, const TCustomCfgFile& settings,
                   const TCustomCfgFile& language);

// CheckLanguageFile, then TranslateForm for each window.
void TranslateForms(std::vector<TFormDescription*>& forms, const TCustomCfgFile& settings,
                    const TCustomCfgFile& language);

}  // namespace tarvik
