// CProgram on Windows: CreateProcessW with an inherited pipe for standard output and a file for
// standard error.
#include "tovra/test/Program.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <stdexcept>

namespace tovra::test
{

namespace
{

// Runs a program with its output on an inherited pipe, its standard error in a file and its input
// from NUL. The arguments are joined into one command line, quoted so that the C runtime splits
// them again unchanged. ReadSome takes bytes from the pipe, and Wait reads the output to its end
// before it waits for the process and keeps the exit code. The process handle stays open until the
// destructor.
std::wstring Wide(const std::string& text)
{
    return std::filesystem::u8path(text).wstring();
}

// One argument as the C runtime's command-line parser reads it back: in quotes when it is empty
// or holds a blank or a quote; a quote escaped, and the backslashes before a quote (or before the
// closing quote) doubled.
std::wstring Quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring quoted     = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only in front of a quote. One backslash and a quote become
        // 1 * 2 + 1 = 3 backslashes and the quote; before any other character the backslashes stay
        // as they are.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Backslashes at the end stand before the closing quote: an argument of a, blank, b and one
    // backslash ends in two backslashes and the quote.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

} // namespace

CProgram::CProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& errorFile, const std::string& cwd)
{
    // This makes both pipe ends inheritable; the read end is taken out again below, as only the
    // write end is for the child.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE hRead  = nullptr;
    HANDLE hWrite = nullptr;
    if (!::CreatePipe(&hRead, &hWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(hRead, HANDLE_FLAG_INHERIT, 0);
    // Sharing for reading lets a test look into the error file while the program still runs.
    HANDLE hError = ::CreateFileW(Wide(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE hInput = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
    std::wstring commandLine = Quoted(Wide(program));
    for (const std::string& arg : args)
        commandLine += L" " + Quoted(Wide(arg));
    STARTUPINFOW startup{};
    startup.cb         = sizeof startup;
    startup.dwFlags    = STARTF_USESTDHANDLES;
    startup.hStdInput  = hInput;
    startup.hStdOutput = hWrite;
    startup.hStdError  = hError;
    PROCESS_INFORMATION info{};
    const std::wstring folder = cwd.empty() ? std::wstring() : Wide(cwd);
    // CreateProcessW may write into the command line, so it gets a modifiable buffer. The TRUE
    // lets the child inherit the three standard handles.
    const BOOL bStarted =
        hError != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                         nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    ::CloseHandle(hWrite);
    // The parent's copies are closed whether or not the start succeeded. If its write end stayed
    // open, ReadFile would never report the end of the output.
    if (hError != INVALID_HANDLE_VALUE)
        ::CloseHandle(hError);
    if (hInput != INVALID_HANDLE_VALUE)
        ::CloseHandle(hInput);
    if (!bStarted)
    {
        ::CloseHandle(hRead);
        throw std::runtime_error("cannot run " + program + " (error " +
                                 std::to_string(::GetLastError()) + ")");
    }
    ::CloseHandle(info.hThread);
    m_hProcess = info.hProcess;
    m_hOut     = hRead;
}

CProgram::~CProgram()
{
    // Wait needs the process handle, so it comes before the close.
    if (!m_bWaited)
        static_cast<void>(Wait());
    if (m_hProcess != nullptr)
        ::CloseHandle(m_hProcess);
}

std::size_t CProgram::ReadSome(char* buffer, std::size_t size)
{
    if (m_hOut == nullptr)
        return 0;
    DWORD got = 0;
    // When the last write end is closed, ReadFile fails with a broken pipe. That is the normal end
    // of the output, and any other failure is treated alike.
    if (!::ReadFile(m_hOut, buffer, static_cast<DWORD>(size), &got, nullptr) || got == 0)
    {
        ::CloseHandle(m_hOut);
        m_hOut = nullptr;
        return 0;
    }
    return got;
}

int CProgram::Wait()
{
    if (m_bWaited)
        return m_nStatus;
    std::string line;
    // A child that fills the pipe would block and never end, so the output is read out first.
    while (ReadLine(line))
    {
    }
    ::WaitForSingleObject(m_hProcess, INFINITE);
    DWORD code = 0;
    // Codes above the range of int turn negative, such as 0xC0000005 of an access violation.
    m_nStatus  = ::GetExitCodeProcess(m_hProcess, &code) ? static_cast<int>(code) : -1;
    m_bWaited  = true;
    return m_nStatus;
}

} // namespace tovra::test
