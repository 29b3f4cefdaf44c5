#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the foundation asks of the user, without windows: message boxes as data, a file name
// to save to, and the progress box. The GUI implements IUserInteraction with widgets; the
// headless default answers for a user who is not there.
namespace tarvik {

enum TMsgKind : int {
  mkWarning = 0,
  mkError = 1,
  mkInformation = 2,
  mkConfirmation = 3,
  mkCustom = 4,
};

// Buttons, shown left to right in bit order.
enum TMsgButton : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbHelp = 1u << 8,
};

// Result codes of the buttons.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;

struct TMessageBoxButton {
  TMsgButton Button;
  std::string Caption;  // messages 27..35
  int Result;           // mrNone for Help, which shows the help topic instead
};

// Everything a message box shows, with its keyboard rules resolved.
struct TMessageBoxLayout {
  std::string Caption;  // messages 38..41, or the program's name for a custom box
  TMsgKind Kind = mkInformation;
  std::string Text;
  std::vector<TMessageBoxButton> Buttons;
  int EnterResult = mrNone;   // OK, else Yes
  int EscapeResult = mrNone;  // Cancel, else No, else OK
  int HelpContext = 0;
};

TMessageBoxLayout MessageBoxLayout(std::string_view text, TMsgKind kind, unsigned buttons,
                                   int help_context);

class IUserInteraction {
 public:
  virtual ~IUserInteraction() = default;
  // Shows a modal box and returns the result code of the button chosen.
  virtual int ShowMessageBox(const TMessageBoxLayout& box) = 0;
  // Asks for a file to save to; nullopt when the user cancels.
  virtual std::optional<std::string> AskSaveFileName(std::string_view title,
                                                     std::string_view default_name) = 0;
  virtual void ShowProgress(std::string_view caption) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void HideProgress() = 0;
};

// Writes boxes to standard error (UTF-8) and answers as the Escape key would; saves nowhere.
class THeadlessInteraction : public IUserInteraction {
 public:
  int ShowMessageBox(const TMessageBoxLayout& box) override;
  std::optional<std::string> AskSaveFileName(std::string_view title,
                                             std::string_view default_name) override;
  void ShowProgress(std::string_view caption) override;
  void SetProgress(int position) override;
  void HideProgress() override;
};

// The interaction in use (the headless one until the GUI sets its own); null restores it.
IUserInteraction& UserInteraction();
void SetUserInteraction(IUserInteraction* ui);

// Message box through the interaction in use.
int MessageBox(std::string_view text, TMsgKind kind, unsigned buttons, int help_context = 0);

// The progress box: caption message 57, position 2 when shown and 0 when hidden.
class TProgressBox {
 public:
  void Show();
  void SetPosition(int position);
  void Hide();
  int Position() const { return position_; }
  bool Visible() const { return visible_; }

 private:
  int position_ = 0;
  bool visible_ = false;
};

TProgressBox& ProgressBox();

}  // namespace tarvik
