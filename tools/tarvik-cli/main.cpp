// tarvik-cli: the headless front end of the computing core.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "lib/Encoding.h"
#include "lib/Exceptions.h"
#include "lib/FilePaths.h"
#include "lib/Messages.h"
#include "lib/Settings.h"

namespace {

// Where the program finds its files, and what it is made of.
void ShowInfo() {
  tarvik::TAppSettings settings;
  settings.Open();
  std::cout << "Program folder: " << tarvik::ProgramFolder() << '\n'
            << "Settings file:  " << settings.SettingsFile() << '\n'
            << "Language file:  " << settings.LanguageFile() << '\n'
            << "Modules:\n";
  for (const auto& line : tarvik::ModuleList()) {
    std::cout << "  " << tarvik::Cp1252ToUtf8(line) << '\n';
  }
}

// A numbered error as the user sees it; without a text of its own, its argument says what.
std::string ErrorLine(const tarvik::ECommonError& e) {
  std::string line = e.Message();
  if (!tarvik::ErrorText(e.Number()) && !e.Argument().empty()) line += " (" + e.Argument() + ")";
  return tarvik::Cp1252ToUtf8(line);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Tarvik command-line tool: uncertainty budgets without a desktop."};
  app.require_subcommand(1);
  app.set_version_flag("--version", "tarvik-cli 0.1.0");

  app.add_subcommand("info",
                     "Show the program folder, the settings and language files and the "
                     "modules.")
      ->callback(ShowInfo);

  try {
    tarvik::InitFoundation();
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  } catch (const tarvik::EFatalError& e) {
    std::cerr << tarvik::Cp1252ToUtf8(e.Message()) << '\n';
    return tarvik::EFatalError::kExitCode;
  } catch (const tarvik::ECommonError& e) {
    std::cerr << ErrorLine(e) << '\n';
    return 1;
  }
  return 0;
}
