// tovra-cli: converts VYN member files (and, through later subcommands, archives) from a terminal.
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

namespace tovra::cli
{

void Fail(const std::string& strCommand, const std::string& strMessage, int nStatus)
{
    std::cerr << "tovra-cli: " << strCommand << ": " << strMessage << "\n";
    throw CommandExit(nStatus);
}

} // namespace tovra::cli

int main(int argc, char** argv)
{
    using namespace tovra::cli;

    CLI::App app{"Converts VYN data between the QX2 and QX3 formats", "tovra-cli"};
    app.set_version_flag("--version", "tovra-cli " TOVRA_CLI_VERSION);
    app.require_subcommand(1);

    AddConvertCommand(app);
    AddRunCommand(app);
    AddListCommand(app);
    AddExtractCommand(app);
    AddPackCommand(app);

    try
    {
        app.parse(argc, argv);
        return kExitOk;
    }
    catch (const CLI::CallForHelp& e)
    {
        return app.exit(e);
    }
    catch (const CLI::CallForAllHelp& e)
    {
        return app.exit(e);
    }
    catch (const CLI::CallForVersion& e)
    {
        return app.exit(e);
    }
    catch (const CLI::RuntimeError& e)
    {
        return e.get_exit_code(); // a subcommand's own status; its message is written already
    }
    catch (const CLI::ParseError& e)
    {
        std::cerr << "tovra-cli: " << e.what() << " (see tovra-cli --help)\n";
        return kExitUsage;
    }
    catch (const std::exception& e)
    {
        std::cerr << "tovra-cli: " << e.what() << "\n";
        return kExitFailed;
    }
}
