// tessaly-client: lists a tracker's servers or announces servers to it.
// Exit codes: 0 success, 1 network or protocol failure, 2 bad command line.
#include <iostream>
#include <string>
#include <vector>

#include "tools/UClientCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return UClientCommand::Run(UClientCommand::Parse(args), std::cout);
  } catch (const UClientCommand::CUsageError& error) {
    std::cerr << "tessaly-client: " << error.what() << "\n" << UClientCommand::kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tessaly-client: " << error.what() << "\n";
    return 1;
  }
}
