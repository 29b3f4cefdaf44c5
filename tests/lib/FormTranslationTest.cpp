#include "lib/FormTranslation.h"

#include <gtest/gtest.h>

#include "lib/Exceptions.h"
#include "lib/LibErrors.h"

namespace tarvik {
namespace {

class FormTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.WriteSectionLines("Forms", {"TMainForm=Main", "TSilentForm="});
    language.WriteSectionLines("Config", {"CharSet=238"});
    language.WriteSectionLines(
        "Text Main",
        {"C=Not for the main window", "OkBtn.C=&OK", "OkBtn.Hint=Accept", "Info.Hint=Info hint",
         "Book.Pages(0)=First page", "Pages.Pages(1)=Second tab", "TabB.C=Tab B by name",
         "List.Col(1)=Value", "Panel.Inner.C=Inner text", "FileOpen.C=&Open ...",
         "FileOpen.Hint=Open a model", "ActSave.C=Save"});
    language.WriteSectionLines("Text TDialog", {"C=Dialog caption", "Lbl.C=Label"});
    language.WriteSectionLines("Text", {"Main.OpenDialog.C=Open a model file"});
  }

  static TFormDescription MainForm() {
    TFormDescription f;
    f.ClassName = "TMainForm";
    f.Caption = "Tarvik";
    f.IsMainWindow = true;
    TFormComponent ok{"OkBtn", TComponentKind::TextControl, "OK", "", {}, {}, {}, {}, nullptr};
    TFormComponent info{"Info", TComponentKind::Other, "", "", {}, {}, {}, {}, nullptr};
    TFormComponent book{"Book", TComponentKind::TabbedNotebook, "", "", {"p0", "p1"}, {}, {}, {},
                        nullptr};
    TFormComponent pages{
        "Pages", TComponentKind::PageControl, "", "", {"A", "B"}, {"TabA", "TabB"}, {}, {},
        nullptr};
    TFormComponent list{"List", TComponentKind::ListView, "", "",     {},
                        {},     {"Name", "Val"},          {}, nullptr};
    TFormComponent inner{"Inner", TComponentKind::TextControl, "design", "", {}, {}, {}, {},
                         nullptr};
    TFormComponent panel{"Panel", TComponentKind::TextControl, "", "", {}, {}, {}, {inner},
                         nullptr};
    TFormComponent menu{"FileOpen", TComponentKind::MenuComponent, "x", "", {}, {}, {}, {},
                        nullptr};
    f.Components = {ok, info, book, pages, list, panel, menu};
    f.MenuItems = {{"FileOpen", "Open", "", nullptr}};
    f.Actions = {{"ActSave", "Save it", "keep", nullptr}};
    f.FileDialogs = {{"OpenDialog", "Open", nullptr}, {"SaveDialog", "Save as", nullptr}};
    return f;
  }

  TCustomCfgFile settings;
  TCustomCfgFile language;
};

TEST_F(FormTexts, EveryKindOfComponentTakesItsText) {
  TFormDescription f = MainForm();
  ASSERT_TRUE(TranslateForm(f, settings, language));
  EXPECT_EQ(f.CharSet, 238);
  EXPECT_EQ(f.Caption, "Tarvik");  // the main window keeps its caption
  const auto& c = f.Components;
  EXPECT_EQ(c[0].Text, "&OK");
  EXPECT_EQ(c[0].Hint, "Accept");
  EXPECT_EQ(c[1].Hint, "Info hint");
  EXPECT_EQ(c[2].Pages, (std::vector<std::string>{"First page", "p1"}));
  EXPECT_EQ(c[3].Pages, (std::vector<std::string>{"A", "Tab B by name"}));
  EXPECT_EQ(c[4].Columns, (std::vector<std::string>{"Name", "Value"}));
  EXPECT_EQ(c[5].Children[0].Text, "Inner text");
  EXPECT_EQ(c[6].Text, "x");  // menu components are translated as menu items only
  EXPECT_EQ(f.MenuItems[0].Caption, "&Open ...");
  EXPECT_EQ(f.MenuItems[0].Hint, "Open a model");
  EXPECT_EQ(f.Actions[0].Caption, "Save");
  EXPECT_EQ(f.Actions[0].Hint, "keep");
  EXPECT_EQ(f.FileDialogs[0].Title, "Open a model file");
  EXPECT_EQ(f.FileDialogs[1].Title, "Save as");
}

TEST_F(FormTexts, ClassNameIsTheDefaultSectionAndEmptyEntriesOptOut) {
  TFormDescription dialog;
  dialog.ClassName = "TDialog";
  dialog.Caption = "design";
  dialog.Components = {
      {"Lbl", TComponentKind::TextControl, "design label", "", {}, {}, {}, {}, nullptr}};
  EXPECT_TRUE(TranslateForm(dialog, settings, language));
  EXPECT_EQ(dialog.Caption, "Dialog caption");
  EXPECT_EQ(dialog.Components[0].Text, "Label");

  TFormDescription silent = dialog;
  silent.ClassName = "TSilentForm";
  silent.Caption = "design";
  silent.Components[0].Text = "design label";
  silent.CharSet.reset();
  EXPECT_FALSE(TranslateForm(silent, settings, language));
  EXPECT_EQ(silent.Components[0].Text, "design label");
  EXPECT_FALSE(silent.CharSet.has_value());

  TFormDescription untitled = dialog;
  untitled.Caption = "";
  untitled.Components[0].Text = "design label";
  EXPECT_FALSE(TranslateForm(untitled, settings, language));
  EXPECT_EQ(untitled.Components[0].Text, "design label");
}

TEST_F(FormTexts, LanguageFileOfAnotherVersionIsError341) {
  TFormDescription f = MainForm();
  std::vector<TFormDescription*> forms{&f};
  settings.WriteInteger("Config", "NCC", 7);
  language.WriteInteger("Config", "NCC", 6);
  try {
    TranslateForms(forms, settings, language);
    ADD_FAILURE() << "no error";
  } catch (const ECommonError& e) {
    EXPECT_EQ(e.Number(), kErrNCCMismatch);
  }
  EXPECT_EQ(f.Components[0].Text, "OK");
  language.WriteInteger("Config", "NCC", 7);
  TranslateForms(forms, settings, language);
  EXPECT_EQ(f.Components[0].Text, "&OK");
}

}  // namespace
}  // namespace tarvik
