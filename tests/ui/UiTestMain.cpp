// The UI tests run inside one wx application with an active event loop, as the program's dialogs
// do. Listing the tests needs no display.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

// Leaks of the system's GUI libraries (caches and once-only allocations that live until the
// process ends) are not ours; the leak checker of the sanitizer build reads this list.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libfreetype.so\n"
           "leak:libX11.so\n"
           "leak:libgdk_pixbuf-2.0.so\n"
           "leak:librsvg-2.so\n"
           "leak:libatk-1.0.so\n"
           "leak:libdbus-1.so\n";
}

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
