// Helpers of the tovra-cli tests: a private scratch folder, reading files, and running tovra-cli
// as a program with its output caught.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tovra/test/Program.h"
#include "tovra/test/TestSupport.h"

namespace tovra::cli::test
{

namespace fs = std::filesystem;

// A private scratch folder, removed with everything in it.
using CScratch = tovra::test::CTempFolder;

// The whole content of a file, "" when there is none.
inline std::string Slurp(const std::string& strPath)
{
    return tovra::test::Exists(strPath) ? tovra::test::ReadFile(strPath) : std::string();
}

struct Outcome
{
    int nStatus = -1; // exit status, -1 when ended by a signal
    std::string strOut, strErr;
};

// A running tovra-cli: stdout through a pipe (read line by line), stderr into a file.
class CCliProcess
{
  public:
    CCliProcess(const CScratch& scratch, const std::vector<std::string>& args,
                const std::string& strCwd = {})
        : m_strErr(scratch / "stderr.txt"), m_program(TOVRA_CLI_PROGRAM, args, m_strErr, strCwd)
    {
    }

    // The next line of stdout (without its end), or false at its end.
    bool ReadLine(std::string& strLine) { return m_program.ReadLine(strLine); }
#ifndef _WIN32
    void Signal(int nSignal)
    {
        m_program.Signal(nSignal);
    }
#endif
    Outcome Wait()
    {
        const int nStatus = m_program.Wait();
        return {nStatus, m_program.Output(), Slurp(m_strErr)};
    }

  private:
    std::string m_strErr;
    tovra::test::CProgram m_program;
};

inline Outcome RunCli(const CScratch& scratch, const std::vector<std::string>& args,
                      const std::string& strCwd = {})
{
    CCliProcess process(scratch, args, strCwd);
    return process.Wait();
}

inline std::vector<std::string> NamesIn(const std::string& strFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(strFolder)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Lines(const std::string& strText)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < strText.size())
    {
        const std::size_t nl = strText.find('\n', pos);
        lines.push_back(strText.substr(pos, nl - pos));
        pos = nl == std::string::npos ? strText.size() : nl + 1;
    }
    return lines;
}

inline bool Contains(const std::string& strText, const std::string& strPart)
{
    return strText.find(strPart) != std::string::npos;
}

} // namespace tovra::cli::test
