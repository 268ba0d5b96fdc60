/*
 * Lets a UI test wait for a condition, act on a dialog while its modal run blocks the caller, and
 * prepare files on disk. Waiting pumps the active event loop between checks, while the modal
 * helper polls from a timer that the modal loop itself serves. The file helpers lean on the shared
 * test support, the sample generator and the archiver, and turn a failed generator or archiver
 * call into an exception.
 */
#include "UiTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include "gen/SampleGenerator.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::ui::test
{

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    // A steady clock keeps the limit right when the system time is changed.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive())
        {
            // A wait entered from a handler that is already being run by a yield only sleeps,
            // because yielding again inside a yield is not allowed.
            if (!pLoop->IsYielding())
                pLoop->YieldFor(wxEVT_CATEGORY_ALL);
        }
        // Let the display answer before asking again.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct CWhenModal::Impl : wxTimer
{
    Impl(CWhenModal& owner, std::function<bool()> tryAct)
        : m_owner(owner), m_tryAct(std::move(tryAct))
    {
    }
    void Notify() override
    {
        // A false answer means the wanted dialog is not up yet, so the timer keeps running and
        // asks again at the next tick.
        if (m_owner.m_bDone || !m_tryAct())
            return;
        m_owner.m_bDone = true;
        Stop();
    }
    CWhenModal& m_owner;
    std::function<bool()> m_tryAct;
};

CWhenModal::CWhenModal(std::function<bool()> tryAct) : m_pImpl(new Impl(*this, std::move(tryAct)))
{
    m_pImpl->Start(10);
}

CWhenModal::~CWhenModal()
{
    m_pImpl->Stop();
    delete m_pImpl;
}

void WriteFile(const std::string& strPath, const std::string& strContent)
{
    ::tovra::test::WriteFile(strPath, strContent);
}

std::string ReadFile(const std::string& strPath)
{
    return ::tovra::test::Exists(strPath) ? ::tovra::test::ReadFile(strPath) : std::string();
}

bool FileExists(const std::string& strPath)
{
    return std::filesystem::exists(strPath);
}

void WriteSampleMember(const std::string& strPath, int nFileType, bool bQx3,
                       unsigned long long nRecords)
{
    std::string strError;
    if (!tools::WriteMemberFile(nFileType, bQx3 ? Format::Qx3 : Format::Qx2, nRecords, 7, strPath,
                                strError))
        throw std::runtime_error("sample: " + strError);
}

void MakeArchive(const std::string& strArchive, const std::vector<std::string>& files)
{
    std::vector<std::string> args = {"a", strArchive};
    args.insert(args.end(), files.begin(), files.end());
    const lha::CommandResult result = lha::MakeArchiver()->RunCommand(args);
    if (result.code != 0)
        throw std::runtime_error("archive: " + result.error + result.output);
}

} // namespace tovra::ui::test
