// The subcommands of tovra-cli. Each source adds one subcommand to the application; main.cpp calls
// every registration function once.
//
// Conventions every subcommand follows:
//   - Errors are one line on stderr, "tovra-cli: <command>: <what went wrong>", naming the file.
//   - A subcommand ends by throwing CommandExit(status) from its callback (or returning normally
//     for status 0). Exit status 0 ok, 1 failed, 2 usage.
#ifndef TOVRA_CLI_COMMANDS_H
#define TOVRA_CLI_COMMANDS_H

#include <CLI/CLI.hpp>

#include <string>

namespace tovra::cli
{

constexpr int kExitOk     = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage  = 2;

// Ends the running subcommand with an exit status (CLI11 passes it through without a message).
class CommandExit : public CLI::RuntimeError
{
  public:
    explicit CommandExit(int nStatus) : CLI::RuntimeError(nStatus) {}
};

// Writes "tovra-cli: <command>: <message>" to stderr and ends the subcommand with nStatus.
[[noreturn]] void Fail(const std::string& strCommand, const std::string& strMessage, int nStatus);

// tovra-cli convert [--type KEY] INPUT OUTPUT (ConvertCommand.cpp)
void AddConvertCommand(CLI::App& app);

// tovra-cli run [-o DIR] [--no-pack] [-j N] ARCHIVE... (RunCommand.cpp)
void AddRunCommand(CLI::App& app);
// tovra-cli list ARCHIVE (ListCommand.cpp)
void AddListCommand(CLI::App& app);
// tovra-cli extract [--overwrite] ARCHIVE DIR (ExtractCommand.cpp)
void AddExtractCommand(CLI::App& app);
// tovra-cli pack [--method lh5|lh6|lh7] ARCHIVE FILE... (PackCommand.cpp)
void AddPackCommand(CLI::App& app);

} // namespace tovra::cli

#endif // TOVRA_CLI_COMMANDS_H
