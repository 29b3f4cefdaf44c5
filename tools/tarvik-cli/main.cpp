// tarvik-cli: the headless front end of the computing core.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "lib/Exceptions.h"

int main(int argc, char** argv) {
  CLI::App app{"Tarvik command-line tool: uncertainty budgets without a desktop."};
  app.require_subcommand(1);
  app.set_version_flag("--version", "tarvik-cli 0.1.0");

  auto* demo = app.add_subcommand("demo", "Run the program's main job on a bundled example.");
  demo->callback([] { std::cout << "Tarvik 0.1.0: the computing core is being built.\n"; });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  } catch (const tarvik::ECommonError& e) {
    std::cerr << e.Message() << '\n';
    return 1;
  }
  return 0;
}
