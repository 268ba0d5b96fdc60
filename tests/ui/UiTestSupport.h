// Helpers of the UI tests: a private folder per test, waiting on a condition while the events
// are handled, and finding the dialog a modal run shows.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/toplevel.h>

#include "tovra/test/TestSupport.h"

namespace tovra::ui::test
{

// A fresh folder removed with its content at the end of the test.
using CTempFolder = ::tovra::test::CTempFolder;

// Handles events until pred is true; false when it still is not after the limit.
bool WaitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

// The shown top-level window of type T, or null.
template <class T> T* FindShown()
{
    for (wxWindow* pWindow : wxTopLevelWindows)
    {
        if (auto* p = dynamic_cast<T*>(pWindow); p != nullptr && p->IsShown())
            return p;
    }
    return nullptr;
}

// Calls action once with the first shown modal T, from inside whatever modal run is going on
// then (polled by a timer). Keep the object alive until the run is over.
class CWhenModal
{
  public:
    CWhenModal(std::function<bool()> tryAct);
    ~CWhenModal();
    [[nodiscard]] bool Done() const { return m_bDone; }

  private:
    struct Impl;
    Impl* m_pImpl;
    bool m_bDone = false;
};

template <class T> std::function<bool()> OnModal(std::function<void(T&)> action)
{
    return [action]() {
        T* p = FindShown<T>();
        if (p == nullptr || !p->IsModal())
            return false;
        action(*p);
        return true;
    };
}

// Writes a file with this content.
void WriteFile(const std::string& strPath, const std::string& strContent);
// The content of a file, "" when there is none.
std::string ReadFile(const std::string& strPath);
bool FileExists(const std::string& strPath);

// A member file of the type (0 kis .. 14 uma) made by the sample generator.
void WriteSampleMember(const std::string& strPath, int nFileType, bool bQx3,
                       unsigned long long nRecords);

// An archive holding the files, in this order, made by the project's archiver.
void MakeArchive(const std::string& strArchive, const std::vector<std::string>& files);

} // namespace tovra::ui::test
