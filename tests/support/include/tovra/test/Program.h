// Another program run by a test: its standard output through a pipe, read line by line, its
// standard error into a file, its exit status at the end. posix_spawn on POSIX systems,
// CreateProcessW on Windows (arguments quoted as the C runtime parses them back).
#pragma once

#include <string>
#include <vector>

namespace tovra::test
{

class CProgram
{
  public:
    // Starts `program` with `args` (UTF-8), standard error into `errorFile`, in `cwd` (empty: the
    // current folder). Throws std::runtime_error when the program cannot be started.
    CProgram(const std::string& program, const std::vector<std::string>& args,
             const std::string& errorFile, const std::string& cwd = {});
    // Waits for a program still running (it ends at the end of its input or by itself).
    ~CProgram();
    CProgram(const CProgram&)            = delete;
    CProgram& operator=(const CProgram&) = delete;

    // The next line of standard output (without its '\n'), or false at its end. Every byte read
    // is kept in Output().
    bool ReadLine(std::string& strLine);
    [[nodiscard]] const std::string& Output() const { return m_strOut; }
    // Reads the rest of the output and waits for the end: the exit status, -1 when a signal
    // ended the program.
    int Wait();
#ifndef _WIN32
    // Sends a signal (SIGINT, SIGTERM, ...).
    void Signal(int nSignal);
#endif

  private:
    // Reads up to `size` bytes of standard output; 0 at its end.
    std::size_t ReadSome(char* buffer, std::size_t size);

    std::string m_strOut;
    std::string m_strPending; // read but not yet given out by ReadLine
    bool m_bWaited = false;
    int m_nStatus  = -1;
#ifdef _WIN32
    void* m_hProcess = nullptr;
    void* m_hOut     = nullptr;
#else
    int m_pid = -1;
    int m_fd  = -1;
#endif
};

} // namespace tovra::test
