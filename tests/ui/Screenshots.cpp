// tovra_ui_screenshots OUTDIR: shows every dialog of the program with sample content, saves a PNG
// of each into OUTDIR and lists the controls whose text does not fit their template size or that
// overlap another control. Exit code 1 when any does. Run under a display (scripts/screenshots).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
// After msgdlg.h, which declares its base.
#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "AboutDlg.h"
#include "ArchiveContentsDlg.h"
#include "ConverterApp.h"
#include "ConverterDlg.h"
#include "DialogBuilder.h"
#include "JobSummaryDlg.h"
#include "ProgressDlg.h"
#include "UiSeams.h"
#include "tovra/core/ConversionJob.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/res/Strings.h"
#include <wx/intl.h>

using namespace tovra;

namespace
{

// Shared by Check(), which adds one for each text that does not fit and each overlapping pair, and
// Capture(), which adds one for each picture that could not be written. main() turns any count
// above 0 into exit code 1.
int g_nProblems = 0;

// Handles waiting events for about the given time, so that windows shown without a modal loop get
// drawn. The end is tested between passes, so a long event handler makes the wait longer.
void Pump(int nMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        // Yielding inside a yield is not allowed. When a handler that runs within this call
        // captures a window, as the menu timer can, the inner Pump() therefore just waits.
        if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive(); pLoop && !pLoop->IsYielding())
            pLoop->YieldFor(wxEVT_CATEGORY_ALL);
        // Keeps the loop from using a whole processor while nothing is waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Looks at the direct children of the dialog. Static texts, buttons and check boxes are measured
// against their size; the overlap test covers every child, including hidden ones, because
// visibility is not asked for.
void Check(wxWindow& dialog, const char* pszName)
{
    std::vector<wxWindow*> controls(dialog.GetChildren().begin(), dialog.GetChildren().end());
    for (wxWindow* pControl : controls)
    {
        const bool bText = dynamic_cast<wxStaticText*>(pControl) ||
                           dynamic_cast<wxButton*>(pControl) || dynamic_cast<wxCheckBox*>(pControl);
        const wxSize size = pControl->GetSize();
        wxSize best       = pControl->GetBestSize();
        // The best size of a button includes the theme's padding, which can exceed the template
        // size although the label fits. The label alone is measured instead, plus 8 pixels in
        // width and 2 in height: a label of 60x15 needs 68x17.
        if (auto* pButton = dynamic_cast<wxButton*>(pControl))
            best = pButton->GetTextExtent(pButton->GetLabelText()) + wxSize(8, 2);
        // These two controls are exempt from the size test but still take part in the overlap
        // test.
        const bool bWraps = pControl->GetId() == 1007 || pControl->GetId() == 1008;
        if (bText && !bWraps && (best.x > size.x || best.y > size.y))
        {
            std::printf("%s: control %d \"%s\" needs %dx%d, has %dx%d\n", pszName,
                        pControl->GetId(),
                        static_cast<const char*>(pControl->GetLabel().utf8_str()), best.x, best.y,
                        size.x, size.y);
            ++g_nProblems;
        }
        for (wxWindow* pOther : controls)
        {
            // Comparing addresses skips the control itself and lets each pair through once, so one
            // overlap is reported and counted a single time.
            if (pOther <= pControl)
                continue;
            // Both rectangles are relative to the same parent, so they can be compared directly.
            if (pControl->GetRect().Intersects(pOther->GetRect()))
            {
                std::printf("%s: controls %d and %d overlap\n", pszName, pControl->GetId(),
                            pOther->GetId());
                ++g_nProblems;
            }
        }
    }
}

// The X server's picture of the window (wxScreenDC of GTK 3 does not read the screen back).
void Capture(wxWindow& window, const std::string& strPath, bool bRaise = true)
{
    // Raising the dialog while its menu is open could cover or close the menu, so that picture is
    // taken with bRaise false.
    if (bRaise)
        window.Raise();
    window.Update();
    // Gives the X server and the toolkit time to bring the window to the screen before the picture
    // is taken.
    Pump(300);
    // Window coordinates are logical pixels; the X server's picture has GDK_SCALE times as many.
    const double dScale  = window.GetContentScaleFactor();
    const wxRect logical = window.GetScreenRect();
    // With a scale of 2, a window of 400x300 at 10,20 is cut out as 800x600 at 20,40.
    const wxRect rect(static_cast<int>(logical.x * dScale), static_cast<int>(logical.y * dScale),
                      static_cast<int>(logical.width * dScale),
                      static_cast<int>(logical.height * dScale));
    // The picture is cut out of the root window, so whatever lies over the dialog, such as its
    // open menu, is in it too. +repage drops the offset that the crop would otherwise leave in the
    // file.
    const std::string strCommand = "import -window root -crop " + std::to_string(rect.width) + "x" +
                                   std::to_string(rect.height) + "+" + std::to_string(rect.x) +
                                   "+" + std::to_string(rect.y) + " +repage '" + strPath + "'";
    // Also not zero when the import tool is not installed. The failure is counted and the
    // remaining pictures are still tried.
    if (std::system(strCommand.c_str()) != 0)
    {
        std::printf("cannot write %s\n", strPath.c_str());
        ++g_nProblems;
        return;
    }
    std::printf("%s\n", strPath.c_str());
}

// Shows the progress dialog in the middle of a run: the second of three files, at 40 % of its
// lines.
class CSnapshotConverter : public core::IConverter
{
  public:
    explicit CSnapshotConverter(std::string strOut) : m_strOut(std::move(strOut)) {}
    HWND SetProgressMessage(HWND hWnd, UINT nMsg) override
    {
        m_hWnd = hWnd;
        m_nMsg = nMsg;
        return hWnd;
    }
    int ConvertQx2ToQx3(int, const std::string&, const std::string&) override
    {
        // Counts files from 1, so that the picture can be taken at the second one.
        ++m_nFile;
        // Stops at 40 of 100 on purpose: the line bar has to stand in the middle when the window
        // is captured.
        for (WPARAM nLine = 1; nLine <= 40; ++nLine)
            SendMessageA(m_hWnd, m_nMsg, nLine, 100);
        if (m_nFile == 2)
        {
            // Finds the dialog through the application's top window, so main() must set that
            // before it starts the run. Otherwise no check and no picture are made. Both happen
            // inside the conversion, while the run waits for this method to return.
            if (auto* pDlg = dynamic_cast<ui::CProgressDlg*>(wxTheApp->GetTopWindow()))
            {
                Check(*pDlg, "progress");
                Capture(*pDlg, m_strOut);
            }
        }
        return 1;
    }
    // The other direction sends no reports and takes no picture.
    int ConvertQx3ToQx2(int, const std::string&, const std::string&) override { return 1; }

  private:
    std::string m_strOut;
    HWND m_hWnd = nullptr;
    UINT m_nMsg = 0;
    int m_nFile = 0;
};

class CShotApp : public wxApp
{
  public:
    bool OnInit() override
    {
        // Held in a member because a wxLocale applies for as long as the object lives; as a local
        // it would be undone before the first dialog is built.
        m_pLocale = ui::SetUpLocale(); // as the program does
        return true;
    }

  private:
    std::unique_ptr<wxLocale> m_pLocale;
};

} // namespace

int main(int argc, char** argv)
{
    // Code 2 stands for a wrong call or a failed start, which keeps it apart from 1 for problems
    // found in the dialogs.
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tovra_ui_screenshots OUTDIR\n");
        return 2;
    }
    const std::string strOut = argv[1];
    std::filesystem::create_directories(strOut);
    // There is no wxIMPLEMENT_APP here, so the application object has to be set before
    // wxEntryStart(). wxEntryCleanup() deletes it at the end.
    wxApp::SetInstance(new CShotApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 2;
    {
        // The application's own main loop is not run, so this loop is made the active one; without
        // it Pump() would handle no events. The enclosing block ends the dialogs and the loop
        // before wxEntryCleanup().
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);

        // Sample archives for the list (the rows need files only, not their content).
        const std::string strData = strOut + "/sample-data";
        std::filesystem::create_directories(strData);
        // The names cover a plain one, one with the extension in capitals and one with Japanese
        // characters.
        const std::vector<std::string> samples = {strData + "/vyn_2024_spring.lzh",
                                                  strData + "/qx3_vyn_2024_summer.LZH",
                                                  strData + "/データ_秋.lzh"};
        // Gives the rows different sizes: 1000, 6000 and 11000 bytes.
        for (size_t i = 0; i < samples.size(); ++i)
            std::ofstream(samples[i], std::ios::binary) << std::string(1000 + i * 5000, 'x');

        {
            ui::ConverterServices services;
            // The settings file lies in the sample folder, so it is removed together with the
            // sample archives.
            services.strIniPath = strOut + "/sample-data/tovra.ini";
            ui::CConverterDlg dlg(nullptr, std::move(services));
            dlg.Show();
            Pump(200);
            wxArrayString files;
            for (const std::string& strPath : samples)
                files.Add(wxString::FromUTF8(strPath.c_str()));
            // Fills the list by the same method that takes files dropped on the window.
            dlg.OnDropFiles(files);
            // ChangeValue() sets the text without sending a text event, so handlers of the edit
            // field do not run.
            if (auto* pEdit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(1005)))
                pEdit->ChangeValue("/home/user/converted");
            Check(dlg, "main");
            Capture(dlg, strOut + "/main.png");

            // The window menu, opened by a right click on the list.
            wxUIActionSimulator sim;
            // The menu is captured by a chain of events: the click opens it, its open event starts
            // this timer, and the timer takes the picture and sends Esc to close it. The handlers
            // must be bound before the click.
            wxTimer menuTimer;
            menuTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                Capture(dlg, strOut + "/main-menu.png", false); // the menu stays on top
                sim.Char(WXK_ESCAPE);
            });
            dlg.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
                // Waits until the menu has been drawn; at the time of the open event it is not yet
                // on the screen.
                menuTimer.StartOnce(400);
                event.Skip();
            });
            // The simulator takes screen coordinates. The point has to lie on the list for its
            // menu to open.
            sim.MouseMove(dlg.ClientToScreen(wxPoint(300, 150)));
            sim.MouseClick(wxMOUSE_BTN_RIGHT);
            // The click and the whole chain after it are handled in this time, so it must be
            // longer than the 400 ms of the timer, the wait in Capture() and the writing of the
            // picture together.
            Pump(1500);
            dlg.Hide();
        }
        {
            ui::CAboutDlg dlg(nullptr);
            dlg.Show();
            Check(dlg, "about");
            Capture(dlg, strOut + "/about.png");
            dlg.Hide();
        }
        {
            ui::CArchiveContentsDlg dlg(nullptr);
            dlg.m_strArchiveName = "vyn_2024_spring.lzh";
            dlg.m_arrMembers     = {"vyn_uma.qx2",  "vyn_kis.qx2", "vyn_kyu.qx2",  "vyn_ket.qx2",
                                    "vyn_ket5.qx2", "vyn_syu.qx2", "vyn_den1.qx2", "vyn_den2.qx2",
                                    "vyn_sei1.qx2", "vyn_sei2.qx2"};
            dlg.Show();
            Check(dlg, "contents");
            Capture(dlg, strOut + "/contents.png");
            dlg.Hide();
        }
        {
            // One archive's window through its phases, and after 中止.
            ui::CProgressDlg dlg(nullptr);
            dlg.ShowArchiveNumber(1, 3);
            dlg.ShowArchive("/home/user/受信/2026年12月/取引先データ/月次/vyn_2024_spring.lzh");
            dlg.Show();
            Pump(200);
            dlg.ShowPhase(core::JobPhase::Extracting, "vyn_uma.qx2");
            dlg.SetPhaseBytes(40, 100);
            Check(dlg, "progress-extracting");
            Capture(dlg, strOut + "/progress-extracting.png");
            dlg.ShowPhase(core::JobPhase::Converting, {});
            // The folder is part of the path on purpose: the window is to show the name of the
            // member, not where it was extracted.
            dlg.ShowFile(strData + "/.tovra-Ab12Cd/vyn_kis.qx2");
            // The state of the second of three files, 200/3 in whole numbers, at 40 % of its
            // lines.
            dlg.SetFilePercent(66);
            dlg.SetLinePercent(40);
            Capture(dlg, strOut + "/progress-converting.png");
            dlg.ShowPhase(core::JobPhase::Packing, "vyn_kis.qx3");
            dlg.SetPhaseBytes(75, 100);
            Capture(dlg, strOut + "/progress-packing.png");
            // Called directly in place of a click. With no run behind it the window stays, so the
            // state after the stop can be captured before Hide().
            dlg.OnCancel();
            Capture(dlg, strOut + "/progress-stopping.png");
            dlg.Hide();
        }
        {
            CSnapshotConverter converter(strOut + "/progress.png");
            core::CProgressRun run(converter);
            run.m_strArchivePath = strData + "/vyn_2024_spring.lzh";
            run.m_arrInputPaths  = {strData + "/vyn_uma.qx2", strData + "/vyn_kis.qx2",
                                    strData + "/vyn_kyu.qx2"};
            run.m_arrOutputPaths = {"/home/user/converted/vyn_uma.qx3",
                                    "/home/user/converted/vyn_kis.qx3",
                                    "/home/user/converted/vyn_kyu.qx3"};
            ui::CProgressDlg dlg(nullptr, run);
            // CSnapshotConverter looks the dialog up here. It is cleared again after the run,
            // before dlg goes out of scope.
            wxTheApp->SetTopWindow(&dlg);
            // Runs all three files; the picture is taken from within the second one, and the call
            // returns when the run ends the dialog.
            dlg.ShowModal();
            wxTheApp->SetTopWindow(nullptr);
        }
        {
            // The message of an empty output folder, over the main dialog as the job shows it.
            ui::ConverterServices services;
            services.strIniPath = strOut + "/sample-data/tovra.ini";
            ui::CConverterDlg owner(nullptr, std::move(services));
            owner.Show();
            Pump(200);
            std::string strShot;
            wxTimer timer;
            // ShowMessageBox() does not return while the message is open, so the picture has to be
            // taken from a timer that is started before it and looks for the message every 50 ms.
            timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                for (wxWindow* pWindow : wxTopLevelWindows)
                {
                    auto* pMessage = dynamic_cast<wxGenericMessageDialog*>(pWindow);
                    // Passes over the other top-level windows and over a message that is not modal
                    // yet, since EndModal() needs a running modal loop.
                    if (pMessage == nullptr || !pMessage->IsModal())
                        continue;
                    // Has to come before Capture(), which handles events while it waits: a further
                    // tick would enter this handler again for the same message.
                    timer.Stop();
                    Check(*pMessage, "message");
                    Capture(*pMessage, strOut + "/" + strShot);
                    // Closes the message as OK would, which lets ShowMessageBox() return to
                    // main().
                    pMessage->EndModal(wxID_OK);
                    return;
                }
            });
            strShot = "message.png";
            timer.Start(50);
            owner.ShowMessageBox(core::kNoOutputFolderText, core::kNoOutputFolderCaption);

            // The summary after a job in which members failed and a pack failed.
            core::JobReport report;
            report.ran = true;
            core::ArchiveReport archive;
            archive.archivePath = strData + "/vyn_2024_spring.lzh";
            archive.outcome     = core::ArchiveOutcome::Converted;
            archive.direction   = 1;
            // Gives three different rows: vyn_uma.qx2 is converted, vyn_kis.qx3 is of no known
            // type and vyn_ket5.qx2 could not be converted.
            for (const char* pszName : {"vyn_uma.qx2", "vyn_kis.qx3", "vyn_ket5.qx2"})
            {
                core::MemberReport member;
                member.name      = pszName;
                member.converted = member.name == "vyn_uma.qx2";
                member.failure   = member.name == "vyn_kis.qx3" ? core::MemberFailure::NotKnownType
                                                                : core::MemberFailure::NoConversion;
                archive.members.push_back(member);
            }
            // A pack that was tried and failed: packRan is true and packOk false. The error text
            // and EACCES describe the same error and should be changed together.
            archive.packRan     = true;
            archive.packOk      = false;
            archive.packArchive = "/home/user/converted/qcv2_vyn_2024_spring.lzh";
            archive.packError   = "Permission denied";
            archive.packErrno   = EACCES;
            report.archives.push_back(archive);
            // A skipped archive has no members; its problem and detail tell what went wrong
            // instead.
            core::ArchiveReport skipped;
            skipped.archivePath = strData + "/broken.lzh";
            skipped.outcome     = core::ArchiveOutcome::Skipped;
            skipped.problem     = core::ArchiveProblem::NotReadable;
            skipped.detail      = "not an LHA archive";
            report.archives.push_back(skipped);
            // Shared by the four reports below. The name serves both as the label in Check()'s
            // messages and as the name of the PNG, so it must be different for each call. The
            // summary is shown without being modal, so no timer is needed here.
            const auto Shoot = [&](const core::JobReport& shown, const char* pszName) {
                ui::CJobSummaryDlg summary(&owner, shown, "/home/user/converted");
                summary.Show();
                Pump(200);
                Check(summary, pszName);
                Capture(summary, strOut + "/" + pszName + ".png");
                summary.Hide();
            };
            Shoot(report, "summary");

            // 200 archives that could not be read, with long paths: the list scrolls, OK stays.
            core::JobReport many;
            many.ran = true;
            for (int i = 0; i < 200; ++i)
            {
                core::ArchiveReport bad;
                // The two numbers differ by one: the first path has 第1回 and _0_, the last 第200回
                // and _199_. No two rows are therefore the same.
                bad.archivePath = "/home/user/受信/2026年12月/取引先データ/月次/第" +
                                  std::to_string(i + 1) + "回/vyn_2026_12_" + std::to_string(i) +
                                  "_long_name_of_an_archive.lzh";
                bad.outcome = core::ArchiveOutcome::Skipped;
                bad.problem = core::ArchiveProblem::NotReadable;
                many.archives.push_back(bad);
            }
            Shoot(many, "summary-long");

            // A stopped job: the archive under way and the one after it.
            core::JobReport stopped;
            stopped.ran     = true;
            stopped.stopped = true;
            core::ArchiveReport first;
            first.archivePath = strData + "/vyn_2024_spring.lzh";
            first.outcome     = core::ArchiveOutcome::Stopped;
            first.stoppedIn   = core::JobPhase::Converting;
            // The stop came between the two members: the first is converted, the second is not and
            // has Stopped as its reason.
            for (const char* pszName : {"vyn_uma.qx2", "vyn_kis.qx2"})
            {
                core::MemberReport member;
                member.name      = pszName;
                member.converted = member.name == "vyn_uma.qx2";
                member.failure   = core::MemberFailure::Stopped;
                first.members.push_back(member);
            }
            stopped.archives.push_back(first);
            // Just the path is set. The outcome keeps its default value and there are no members,
            // as for an archive that was not reached.
            core::ArchiveReport second;
            second.archivePath = strData + "/qx3_vyn_2024_summer.LZH";
            stopped.archives.push_back(second);
            Shoot(stopped, "summary-stopped");

            // The notice after a job in which everything was converted.
            core::JobReport done;
            done.ran = true;
            core::ArchiveReport good;
            good.archivePath = strData + "/vyn_2024_spring.lzh";
            good.outcome     = core::ArchiveOutcome::Converted;
            // Every member is converted and no pack failure is set, unlike in the reports above.
            // It goes through the same summary dialog.
            for (const char* pszName : {"vyn_uma.qx2", "vyn_kis.qx2", "vyn_kyu.qx2"})
            {
                core::MemberReport member;
                member.name      = pszName;
                member.converted = true;
                good.members.push_back(member);
            }
            done.archives.push_back(good);
            Shoot(done, "notice");
            owner.Hide();
        }
        // The dialogs that use the settings file in this folder are gone by now. The pictures lie
        // one level higher and are kept.
        std::filesystem::remove_all(strData);
    }
    // wxEntry() is not used, so the steps it would take at the end are made here, OnExit() before
    // the cleanup that deletes the application.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return g_nProblems == 0 ? 0 : 1;
}
