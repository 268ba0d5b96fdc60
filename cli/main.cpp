// tovra-cli: converts VYN member files (and, through later subcommands, archives) from a terminal.
#include "Commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <iostream>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <string>
#include <vector>
#endif

namespace tovra::cli
{

void Fail(const std::string& strCommand, const std::string& strMessage, int nStatus)
{
    std::cerr << "tovra-cli: " << strCommand << ": " << strMessage << "\n";
    throw CommandExit(nStatus);
}

} // namespace tovra::cli

#if defined(_WIN32)
namespace
{

// The command line as UTF-8, the form the file layer takes, whatever the system code page is (the
// narrow argv would lose every character the code page lacks).
std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    int count       = 0;
    wchar_t** pWide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (pWide == nullptr || count != argc)
    {
        arguments.assign(argv, argv + argc);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const int nWide = static_cast<int>(std::wcslen(pWide[i]));
            const int nSize =
                ::WideCharToMultiByte(CP_UTF8, 0, pWide[i], nWide, nullptr, 0, nullptr, nullptr);
            std::string argument(static_cast<std::size_t>(nSize > 0 ? nSize : 0), '\0');
            if (nSize > 0)
                ::WideCharToMultiByte(CP_UTF8, 0, pWide[i], nWide, argument.data(), nSize, nullptr,
                                      nullptr);
            arguments.push_back(std::move(argument));
        }
    }
    if (pWide != nullptr)
        ::LocalFree(pWide);
    return arguments;
}

// Our text is UTF-8, and a console shows it as such only in code page 65001: the console has
// that page while the program runs and its own again after. The C runtime writes to a console
// unbuffered, a byte at a time, and the console cannot put a character together from bytes
// that come apart; so standard output and error get a buffer when they are a console, and
// every line (every piece of a message on standard error) reaches it whole.
class CUtf8Console
{
  public:
    CUtf8Console() : m_nPrevious(::GetConsoleOutputCP())
    {
        m_bChanged = m_nPrevious != 0 && m_nPrevious != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8);
        if (m_bChanged || m_nPrevious == CP_UTF8)
        {
            BufferIfConsole(stdout, STD_OUTPUT_HANDLE);
            BufferIfConsole(stderr, STD_ERROR_HANDLE);
        }
        // The live line of `run` redraws itself with "\r\033[K", which a console obeys only in
        // its terminal mode; where that cannot be had, `run` draws no live line.
        const HANDLE hOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (::GetConsoleMode(hOut, &m_nOutMode) != 0 &&
            (m_nOutMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0)
            m_bModeChanged =
                ::SetConsoleMode(hOut, m_nOutMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
    ~CUtf8Console()
    {
        if (m_bModeChanged)
            ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), m_nOutMode);
        if (m_bChanged)
            ::SetConsoleOutputCP(m_nPrevious);
    }
    CUtf8Console(const CUtf8Console&)            = delete;
    CUtf8Console& operator=(const CUtf8Console&) = delete;

  private:
    static void BufferIfConsole(std::FILE* pStream, DWORD nHandle)
    {
        DWORD nMode = 0;
        if (::GetConsoleMode(::GetStdHandle(nHandle), &nMode) != 0)
            std::setvbuf(pStream, nullptr, _IOFBF, 1 << 16);
    }

    const UINT m_nPrevious;
    bool m_bChanged     = false;
    DWORD m_nOutMode    = 0;
    bool m_bModeChanged = false;
};

} // namespace
#endif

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

#if defined(_WIN32)
    // Paths such as /tmp/x are paths here, not options; and the output is the same bytes as on
    // other systems (LF, no CR added).
    app.allow_windows_style_options(false);
    for (CLI::App* pCommand : app.get_subcommands({}))
        pCommand->allow_windows_style_options(false);
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stderr), _O_BINARY));
    const CUtf8Console console;
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
#endif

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
