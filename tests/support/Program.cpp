// What CProgram does the same on every system.
#include "tovra/test/Program.h"

namespace tovra::test
{

// Cuts the child's output into lines, asking ReadSome for more only when the pending bytes hold no
// newline.
bool CProgram::ReadLine(std::string& strLine)
{
    strLine.clear();
    for (;;)
    {
        const std::size_t nl = m_strPending.find('\n');
        if (nl != std::string::npos)
        {
            strLine = m_strPending.substr(0, nl);
            m_strPending.erase(0, nl + 1);
            return true;
        }
        char buffer[4096];
        const std::size_t got = ReadSome(buffer, sizeof buffer);
        if (got == 0)
        {
            // At the end, a last line without a newline still counts; with nothing left the result
            // is false.
            strLine.swap(m_strPending);
            m_strPending.clear();
            return !strLine.empty();
        }
        m_strOut.append(buffer, got);
        m_strPending.append(buffer, got);
    }
}

} // namespace tovra::test
