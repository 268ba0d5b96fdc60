// The UI tests run inside one wx application with an active event loop, as the program's dialogs
// do. Listing the tests needs no display.
#include <cstring>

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
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return RUN_ALL_TESTS();
    }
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
