#include "lib/UserInteraction.h"

#include <iostream>

#include "lib/Encoding.h"
#include "lib/FilePaths.h"
#include "lib/Messages.h"

namespace tarvik {
namespace {

constexpr int kButtonResults[9] = {mrYes,   mrNo,     mrOk,  mrCancel, mrAbort,
                                   mrRetry, mrIgnore, mrAll, mrNone};

IUserInteraction*& Current() {
  static IUserInteraction* ui = nullptr;
  return ui;
}

}  // namespace

TMessageBoxLayout MessageBoxLayout(std::string_view text, TMsgKind kind, unsigned buttons,
                                   int help_context) {
  TMessageBoxLayout box;
  box.Kind = kind;
  box.Text = std::string(text);
  box.HelpContext = help_context;
  box.Caption =
      kind >= mkWarning && kind <= mkConfirmation ? Msg(38 + kind) : ExtractFileName(ProgramFile());
  for (int bit = 0; bit < 9; ++bit) {
    if (buttons & (1u << bit)) {
      box.Buttons.push_back(
          {static_cast<TMsgButton>(1u << bit), Msg(27 + bit), kButtonResults[bit]});
    }
  }
  if (buttons & mbOK) {
    box.EnterResult = mrOk;
  } else if (buttons & mbYes) {
    box.EnterResult = mrYes;
  }
  if (buttons & mbCancel) {
    box.EscapeResult = mrCancel;
  } else if (buttons & mbOK) {
    box.EscapeResult = mrOk;
  } else if (buttons & mbNo) {
    box.EscapeResult = mrNo;
  }
  return box;
}

int THeadlessInteraction::ShowMessageBox(const TMessageBoxLayout& box) {
  std::cerr << Cp1252ToUtf8(box.Caption) << ": " << Cp1252ToUtf8(box.Text) << '\n';
  // Nobody is there to answer: take the cautious choice.
  if (box.EscapeResult != mrNone) return box.EscapeResult;
  if (box.EnterResult != mrNone) return box.EnterResult;
  for (const auto& b : box.Buttons) {
    if (b.Result != mrNone) return b.Result;
  }
  return mrNone;
}

std::optional<std::string> THeadlessInteraction::AskSaveFileName(std::string_view,
                                                                 std::string_view) {
  return std::nullopt;
}

void THeadlessInteraction::ShowProgress(std::string_view) {}
void THeadlessInteraction::SetProgress(int) {}
void THeadlessInteraction::HideProgress() {}

IUserInteraction& UserInteraction() {
  static THeadlessInteraction headless;
  return Current() ? *Current() : headless;
}

void SetUserInteraction(IUserInteraction* ui) {
  Current() = ui;
}

int MessageBox(std::string_view text, TMsgKind kind, unsigned buttons, int help_context) {
  return UserInteraction().ShowMessageBox(MessageBoxLayout(text, kind, buttons, help_context));
}

void TProgressBox::Show() {
  UserInteraction().ShowProgress(Msg(57));
  visible_ = true;
  SetPosition(2);
}

void TProgressBox::SetPosition(int position) {
  position_ = position;
  UserInteraction().SetProgress(position);
}

void TProgressBox::Hide() {
  if (visible_) UserInteraction().HideProgress();
  visible_ = false;
  position_ = 0;
}

TProgressBox& ProgressBox() {
  static TProgressBox box;
  return box;
}

}  // namespace tarvik
