// Helpers of the tovra-cli tests: a private scratch folder, reading files, and running tovra-cli
// as a program with its output caught.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tovra/test/TestSupport.h"

extern char** environ;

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
        : m_strErr(scratch / "stderr.txt")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, 2, m_strErr.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!strCwd.empty())
            posix_spawn_file_actions_addchdir_np(&actions, strCwd.c_str());
        std::vector<std::string> argv = {TOVRA_CLI_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv)
            pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        const int nSpawn =
            posix_spawn(&m_pid, TOVRA_CLI_PROGRAM, &actions, nullptr, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
        if (nSpawn != 0)
            throw std::runtime_error("cannot run tovra-cli");
    }
    CCliProcess(const CCliProcess&)            = delete;
    CCliProcess& operator=(const CCliProcess&) = delete;
    ~CCliProcess()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The next line of stdout (without its end), or false at its end.
    bool ReadLine(std::string& strLine)
    {
        strLine.clear();
        char c = 0;
        while (::read(m_fd, &c, 1) == 1)
        {
            m_strOut += c;
            if (c == '\n')
                return true;
            strLine += c;
        }
        return !strLine.empty();
    }
    void Signal(int nSignal) { ::kill(m_pid, nSignal); }
    Outcome Wait()
    {
        std::string strLine;
        while (ReadLine(strLine))
        {
        }
        int nWait = 0;
        ::waitpid(m_pid, &nWait, 0);
        return {WIFEXITED(nWait) ? WEXITSTATUS(nWait) : -1, m_strOut, Slurp(m_strErr)};
    }

  private:
    pid_t m_pid = 0;
    int m_fd    = -1;
    std::string m_strErr;
    std::string m_strOut;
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
    for (const auto& entry : fs::directory_iterator(strFolder))
        names.push_back(entry.path().filename().string());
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
