// The UI tests run inside one wx application with an active event loop, as the program's dialogs
// do. Listing the tests needs no display.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace
{
class CTestApp : public wxApp
{
  public:
    bool OnInit() override { return true; }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // No accessibility bus on the test display.
    setenv("NO_AT_BRIDGE", "1", 0);
    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "no display: run the UI tests under xvfb-run\n");
        return 1;
    }
    int nResult = 0;
    {
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        nResult = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return nResult;
}
