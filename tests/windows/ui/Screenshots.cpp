// tovra_windows_screenshots OUTDIR: shows every dialog of the program on wxMSW with sample
// content, the system's dialogs it opens (message box, open-file dialog, folder browser) and the
// system menu, saves a BMP of each screen area into OUTDIR, and lists the controls whose text does
// not fit the control in its font or that overlap another control. Exit code 1 when any does.
// Run under the GUI runner (scripts/screenshots-windows turns the BMPs into PNGs).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <wx/msw/wrapwin.h>

#include "AboutDlg.h"
#include "ArchiveContentsDlg.h"
#include "ConverterApp.h"
#include "ConverterDlg.h"
#include "JobSummaryDlg.h"
#include "ProgressDlg.h"
#include "UiSeams.h"
#include "tovra/core/ConversionJob.h"
#include "tovra/res/Strings.h"

using namespace tovra;
namespace fs = std::filesystem;

namespace
{

// Raised by Check once per text that does not fit and once per overlapping pair; main turns any
// count above zero into exit code 1.
int g_nProblems = 0;
// Set by main before the first Capture, which writes its files here.
fs::path g_out;

// Keeps the dialogs alive while main waits, since main never runs the event loop itself. May take
// longer than asked when a handled event opens a modal dialog or menu, because the yield returns
// only after that has closed.
void Pump(int nMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        // A Pump called from a handler that a yield is already running does not yield again; it
        // only sleeps out its time.
        if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive(); pLoop && !pLoop->IsYielding())
            pLoop->YieldFor(wxEVT_CATEGORY_ALL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::wstring ClassOf(HWND hWnd)
{
    // Zeroed, so a failed call gives an empty name; a name over 63 characters is cut.
    wchar_t szClass[64] = {};
    ::GetClassNameW(hWnd, szClass, 64);
    return szClass;
}

std::wstring TextOf(HWND hWnd)
{
    // One character more than the text, for the terminator GetWindowTextW writes; the resize to
    // the returned count drops it again.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hWnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string Utf8(const std::wstring& text)
{
    // The string copies the bytes before the temporary buffer of utf8_str is gone.
    return std::string(wxString(text).utf8_str());
}

// The width and height of text in the window's font; "&" marks a mnemonic and is not drawn.
SIZE TextExtent(HWND hWnd, std::wstring text)
{
    // "(&I)" is measured as "(I)", "&&" as one "&", and a single "&" at the very end is kept.
    std::wstring shown;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    SIZE size{};
    HDC hdc = ::GetDC(hWnd);
    // A fresh DC holds the default system font, so the control's own font must be selected or the
    // size would be that of other glyphs. The old font goes back before the DC is released.
    HGDIOBJ hOld =
        ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(::SendMessageW(hWnd, WM_GETFONT, 0, 0)));
    ::GetTextExtentPoint32W(hdc, shown.c_str(), static_cast<int>(shown.size()), &size);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hWnd, hdc);
    return size;
}

// Texts that do not fit their control (one line; the wrapping texts of the progress dialog and
// the summary's own layout aside) and controls that overlap.
void Check(HWND hDialog, const char* pszName)
{
    // Direct children only, gathered first so that the text check and the overlap check work on
    // the same filtered list.
    std::vector<HWND> controls;
    for (HWND h = ::GetWindow(hDialog, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
    {
        // The size grip of a resizable window is its frame's, drawn in the corner only.
        const auto nStyle = static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE));
        if (ClassOf(h) != L"ScrollBar" || (nStyle & SBS_SIZEGRIP) == 0)
            controls.push_back(h);
    }
    for (HWND hControl : controls)
    {
        const std::wstring cls  = ClassOf(hControl);
        const std::wstring text = TextOf(hControl);
        const int nId           = ::GetDlgCtrlID(hControl);
        const auto nStyle       = static_cast<DWORD>(::GetWindowLongW(hControl, GWL_STYLE));
        RECT rect{};
        ::GetClientRect(hControl, &rect);
        const SIZE need = TextExtent(hControl, text);
        // A client rectangle starts at 0,0, so its right edge is the width.
        int nRoom       = rect.right;
        bool bOneLine   = false;
        // Check boxes are of class Button too, so this case must come before the general one. The
        // box and a gap of 3 pixels are taken off: with a 13 pixel box, a 100 pixel wide control
        // leaves 84 for its text.
        if (cls == L"Button" && (nStyle & BS_TYPEMASK) == BS_AUTOCHECKBOX)
        {
            nRoom -= ::GetSystemMetrics(SM_CXMENUCHECK) + 3;
            bOneLine = true;
        }
        else if (cls == L"Button")
        {
            // Leaves out the edge on both sides and 2 pixels more: with 2 pixel edges, a 75 pixel
            // wide button has 69 for its text.
            nRoom -= 2 * ::GetSystemMetrics(SM_CXEDGE) + 2;
            bOneLine = true;
        }
        else if (cls == L"Static" && nId != 1007 && nId != 1008 && text.find(L'\n') == text.npos)
        {
            // SS_LEFT, SS_CENTER and SS_RIGHT are the values 0 to 2; icons and the other static
            // types lie above and are not measured.
            bOneLine = (nStyle & SS_TYPEMASK) <= SS_RIGHT;
        }
        // Controls of other classes, such as edit fields and lists, never set bOneLine and take
        // part in the overlap check only.
        if (bOneLine && !text.empty() && (need.cx > nRoom || need.cy > rect.bottom))
        {
            std::printf("%s: control %d \"%s\" needs %ldx%ld, has %ldx%ld\n", pszName, nId,
                        Utf8(text).c_str(), need.cx, need.cy, static_cast<long>(nRoom),
                        rect.bottom);
            ++g_nProblems;
        }
        RECT mine{}, other{}, both{};
        ::GetWindowRect(hControl, &mine);
        for (HWND hOther : controls)
        {
            // Comparing the handles skips the control itself and reports each pair once, from the
            // pass of the lower handle.
            if (hOther <= hControl)
                continue;
            ::GetWindowRect(hOther, &other);
            // Both rectangles are in screen coordinates. Right and bottom edges are exclusive, so
            // controls that merely touch do not count as overlapping.
            if (::IntersectRect(&both, &mine, &other))
            {
                std::printf("%s: controls %d (%s) and %d (%s) overlap\n", pszName, nId,
                            Utf8(cls).c_str(), ::GetDlgCtrlID(hOther),
                            Utf8(ClassOf(hOther)).c_str());
                ++g_nProblems;
            }
        }
    }
}

// The screen area of the window, its frame included, as a BMP.
void Capture(HWND hWnd, const std::string& strName)
{
    ::UpdateWindow(hWnd);
    // UpdateWindow paints only this window; the wait gives its children and the frame time to
    // reach the screen, where the pixels are read.
    Pump(300);
    RECT rect{};
    ::GetWindowRect(hWnd, &rect);
    // The window's rectangle holds its frame, which the window manager draws.
    const int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    // Read from the screen and not from the window's own DC, so whatever lies over the area, such
    // as an open menu, is in the picture as well.
    HDC hScreen = ::GetDC(nullptr);
    HDC hMemory = ::CreateCompatibleDC(hScreen);
    BITMAPINFO info{};
    info.bmiHeader.biSize     = sizeof info.bmiHeader;
    info.bmiHeader.biWidth    = cx;
    // A positive height makes the rows run from bottom to top, the order a BMP file has, so the
    // pixels can be written unchanged.
    info.bmiHeader.biHeight   = cy;
    info.bmiHeader.biPlanes   = 1;
    info.bmiHeader.biBitCount = 24;
    void* pBits               = nullptr;
    // pBits points into the bitmap's own memory and is valid until the bitmap is deleted. GDI may
    // batch the BitBlt, so GdiFlush has to come before the pixels are read through it.
    HBITMAP hBitmap = ::CreateDIBSection(hScreen, &info, DIB_RGB_COLORS, &pBits, nullptr, 0);
    // Kept to be selected back at the end, because a bitmap still selected into a DC cannot be
    // deleted.
    HGDIOBJ hOld    = ::SelectObject(hMemory, hBitmap);
    ::BitBlt(hMemory, 0, 0, cx, cy, hScreen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    // Rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes, and (303 + 3) & ~3
    // gives 304.
    const std::size_t nStride = (static_cast<std::size_t>(cx) * 3 + 3) & ~std::size_t(3);
    const std::size_t nBytes  = nStride * static_cast<std::size_t>(cy);
    BITMAPFILEHEADER file{};
    file.bfType         = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54, as 24-bit images need no colour
    // table.
    file.bfOffBits      = sizeof file + sizeof info.bmiHeader;
    file.bfSize         = static_cast<DWORD>(file.bfOffBits + nBytes);
    const fs::path path = g_out / (strName + ".bmp");
    // Without binary mode each pixel byte of value 10 would be written as two bytes and shift the
    // rest of the image.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    out.write(static_cast<const char*>(pBits), static_cast<std::streamsize>(nBytes));
    ::SelectObject(hMemory, hOld);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMemory);
    ::ReleaseDC(nullptr, hScreen);
    std::printf("%s\n", path.u8string().c_str());
}

void Capture(wxWindow& window, const std::string& strName)
{
    // The picture comes from the screen, so a window lying over this one would be captured in its
    // place. The overload for handles does not raise anything, which leaves menus and system
    // dialogs as they are.
    window.Raise();
    Capture(static_cast<HWND>(window.GetHWND()), strName);
}

// Runs act once a shown top-level window of this thread with the caption appears (polled by a
// timer, so also inside a modal run of the system's dialogs).
class CWhenShown : public wxTimer
{
  public:
    // Polling starts here, so the object has to be made before the call that opens the window and
    // must live until the window has been handled.
    CWhenShown(std::wstring caption, std::function<void(HWND)> act)
        : m_caption(std::move(caption)), m_act(std::move(act))
    {
        Start(100);
    }
    void Notify() override
    {
        // The whole caption has to match. A window that is missing or still hidden is looked for
        // again at the next tick, 100 ms later.
        HWND hWnd = ::FindWindowW(nullptr, m_caption.c_str());
        if (hWnd == nullptr || !::IsWindowVisible(hWnd))
            return;
        // Stopped before Pump, which handles timer events too: a timer still running could fire
        // inside it and run m_act a second time.
        Stop();
        // Time for the dialog to finish drawing its contents.
        Pump(400);
        m_act(hWnd);
    }

  private:
    std::wstring m_caption;
    std::function<void(HWND)> m_act;
};

// Passed through the LPARAM of EnumThreadWindows. hOwner goes in and hFound comes out; hFound must
// start as null, since the callback writes it only on a match.
struct DialogFind
{
    HWND hOwner;
    HWND hFound;
};

// A visible system dialog (class #32770) owned by find's owner.
BOOL CALLBACK FindOwnedDialog(HWND hWnd, LPARAM lParam)
{
    auto* p = reinterpret_cast<DialogFind*>(lParam);
    if (::IsWindowVisible(hWnd) && ClassOf(hWnd) == L"#32770" &&
        ::GetWindow(hWnd, GW_OWNER) == p->hOwner)
    {
        p->hFound = hWnd;
        // Ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

// The program's strings are UTF-8, while FindWindowW compares wide text.
std::wstring Wide(const char* psz)
{
    return wxString::FromUTF8(psz).ToStdWstring();
}

// Does only the start-up the dialogs need; main calls OnInit through CallOnInit and drives the
// events itself with Pump.
class CShotApp : public wxApp
{
  public:
    bool OnInit() override
    {
        // Held for the life of the application, because a wxLocale puts the previous locale back
        // when it is destroyed.
        m_pLocale = ui::SetUpLocale();
        return true;
    }

  private:
    std::unique_ptr<wxLocale> m_pLocale;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tovra_windows_screenshots OUTDIR\n");
        // 2 stands for a run that could not start, apart from the 1 for layout problems.
        return 2;
    }
    g_out = fs::u8path(argv[1]).make_preferred();
    fs::create_directories(g_out);
    // Set before wxEntryStart, which then uses this object as the application; wxEntryCleanup
    // deletes it.
    wxApp::SetInstance(new CShotApp);
    // wxWidgets gets the program name only; OUTDIR is not its argument.
    int nArgc = 1;
    if (!wxEntryStart(nArgc, argv) || !wxTheApp->CallOnInit())
        return 2;
    {
        // The loop is never run, only made active, so that Pump finds it through GetActive. The
        // block ends its life, and that of the dialogs, before wxEntryCleanup.
        wxEventLoop loop;
        wxEventLoopActivator activate(&loop);
        const fs::path data = g_out / "sample-data";
        fs::create_directories(data);
        const std::vector<fs::path> samples = {data / "vyn_2024_spring.lzh",
                                               data / "qx3_vyn_2024_summer.LZH",
                                               data / L"データ_秋.lzh"};
        // The files are 1000, 6000 and 11000 bytes of "x": names and sizes for the list, not
        // archives that could be unpacked.
        for (std::size_t i = 0; i < samples.size(); ++i)
            std::ofstream(samples[i], std::ios::binary) << std::string(1000 + i * 5000, 'x');
        {
            ui::ConverterServices services;
            // Keeps the settings inside the sample folder, apart from those of a real user, and
            // they are removed with it.
            services.strIniPath = (data / "tovra.ini").u8string();
            ui::CConverterDlg dlg(nullptr, std::move(services));
            dlg.Show();
            Pump(300);
            for (const fs::path& sample : samples)
                dlg.AddArchive(sample.u8string());
            // ChangeValue sets the text without sending a text event.
            if (auto* pEdit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(1005)))
                pEdit->ChangeValue(L"C:\\Users\\user\\Desktop\\変換済み");
            const HWND hDlg = static_cast<HWND>(dlg.GetHWND());
            Check(hDlg, "main");
            Capture(dlg, "main");

            // The system menu with its version item (Alt+Space opens it); closed by EndMenu.
            wxTimer menuTimer;
            // An open menu runs a message loop of its own and holds up the code below, so the
            // picture has to be taken from a timer. EndMenu then lets Pump return.
            menuTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                RECT rect{};
                ::GetWindowRect(hDlg, &rect);
                Capture(hDlg, "main-system-menu");
                ::EndMenu();
            });
            // Started before the command is posted, as nothing after the menu's opening runs until
            // it closes.
            menuTimer.StartOnce(600);
            ::PostMessageW(hDlg, WM_SYSCOMMAND, SC_KEYMENU, L' ');
            Pump(1500);

            // The version dialog from command 16.
            CWhenShown about(Wide(res::kAboutCaption), [](HWND hWnd) {
                // Runs inside the modal run of the version dialog. The click on its button 1 is
                // posted, not sent, so this handler finishes before the dialog closes.
                Check(hWnd, "about");
                Capture(hWnd, "about");
                ::PostMessageW(::GetDlgItem(hWnd, 1), BM_CLICK, 0, 0);
            });
            ::PostMessageW(hDlg, WM_SYSCOMMAND, 16, 0);
            Pump(2000);

            // The system's open-file dialog of "ファイル選択(&I)...".
            CWhenShown open(Wide(res::kOpenFileTitle), [](HWND hWnd) {
                // No Check here: the controls are the system's, not the program's.
                Capture(hWnd, "open-file");
                ::PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
            });
            // Blocks until the dialog closes, so the watcher above must already be running; it
            // cancels the dialog, and no file is added.
            dlg.OnSelectFiles();
            Pump(300);

            // The folder browser of "...": its caption is the system's.
            wxTimer browseTimer;
            // With no caption to look for, the browser is found by its class and by having the
            // main dialog as its owner. Ticks before it is open find nothing and leave the timer
            // running.
            browseTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                // The system's dialog over ours.
                DialogFind find{hDlg, nullptr};
                ::EnumThreadWindows(::GetCurrentThreadId(), FindOwnedDialog,
                                    reinterpret_cast<LPARAM>(&find));
                HWND hBrowser = find.hFound;
                if (hBrowser == nullptr)
                    return;
                // Stopped before Pump, so that no further tick captures the same browser again.
                browseTimer.Stop();
                Pump(800);
                Capture(hBrowser, "folder-browser");
                ::PostMessageW(hBrowser, WM_COMMAND, IDCANCEL, 0);
            });
            browseTimer.Start(200);
            // The browser opens on the folder in this field, so it gets one that exists in place
            // of the invented path.
            if (auto* pEdit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(1005)))
                pEdit->ChangeValue(data.wstring());
            dlg.OnBrowseOutput();
            // Needed when the browser never appeared: the message box below has the same class and
            // owner, and a timer still running would save it as the folder browser.
            browseTimer.Stop();
            Pump(300);

            // The message of an empty output folder.
            CWhenShown message(Wide(core::kNoOutputFolderCaption), [](HWND hWnd) {
                Capture(hWnd, "message");
                ::PostMessageW(hWnd, WM_COMMAND, IDOK, 0);
            });
            dlg.ShowMessageBox(core::kNoOutputFolderText, core::kNoOutputFolderCaption);
            Pump(300);

            // The summary after a job in which members and a pack failed, a long one, the notice.
            core::JobReport report;
            // The reports are filled by hand and no job runs, so the outcomes shown do not depend
            // on an archiver or on the sample files.
            report.ran = true;
            core::ArchiveReport archive;
            archive.archivePath = samples[0].u8string();
            archive.outcome     = core::ArchiveOutcome::Converted;
            archive.direction   = 1;
            // Gives one converted member, one of unknown type (vyn_kis.qx3) and one without a
            // conversion (vyn_ket5.qx2).
            for (const char* pszName : {"vyn_uma.qx2", "vyn_kis.qx3", "vyn_ket5.qx2"})
            {
                core::MemberReport member;
                member.name      = pszName;
                member.converted = member.name == "vyn_uma.qx2";
                member.failure   = member.name == "vyn_kis.qx3" ? core::MemberFailure::NotKnownType
                                                                : core::MemberFailure::NoConversion;
                archive.members.push_back(member);
            }
            // packRan with packOk false is a pack that was tried and failed, with its reason in
            // packError.
            archive.packRan     = true;
            archive.packOk      = false;
            archive.packArchive = "C:\\Users\\user\\Desktop\\変換済み\\qcv2_vyn_2024_spring.lzh";
            archive.packError   = "Permission denied";
            report.archives.push_back(archive);
            // Shown without a modal run, so the calls after Show go on at once. Each report gets a
            // dialog of its own, gone when the call returns.
            const auto Shoot = [&](const core::JobReport& shown, const char* pszName) {
                ui::CJobSummaryDlg summary(&dlg, shown, "C:\\Users\\user\\Desktop\\変換済み");
                summary.Show();
                Pump(300);
                Check(static_cast<HWND>(summary.GetHWND()), pszName);
                Capture(summary, pszName);
                summary.Hide();
            };
            Shoot(report, "summary");
            core::JobReport many;
            many.ran = true;
            // 200 skipped archives with long paths, to show the summary with more and wider lines
            // than usual. The folder number runs from 1, the one in the file name from 0.
            for (int i = 0; i < 200; ++i)
            {
                core::ArchiveReport bad;
                bad.archivePath = "C:\\Users\\user\\受信\\2026年12月\\第" + std::to_string(i + 1) +
                                  "回\\vyn_2026_12_" + std::to_string(i) + "_long_name.lzh";
                bad.outcome = core::ArchiveOutcome::Skipped;
                bad.problem = core::ArchiveProblem::NotReadable;
                many.archives.push_back(bad);
            }
            Shoot(many, "summary-long");
            // The opposite case: one archive, its single member converted, and no failure entered.
            core::JobReport done;
            done.ran = true;
            core::ArchiveReport good;
            good.archivePath = samples[0].u8string();
            good.outcome     = core::ArchiveOutcome::Converted;
            core::MemberReport member;
            member.name      = "vyn_uma.qx2";
            member.converted = true;
            good.members.push_back(member);
            done.archives.push_back(good);
            Shoot(done, "notice");
            dlg.Hide();
        }
        {
            ui::CArchiveContentsDlg dlg(nullptr);
            // No archive is opened; the name and the ten members are put straight into the
            // dialog's fields.
            dlg.m_strArchiveName = "vyn_2024_spring.lzh";
            dlg.m_arrMembers     = {"vyn_uma.qx2",  "vyn_kis.qx2", "vyn_kyu.qx2",  "vyn_ket.qx2",
                                    "vyn_ket5.qx2", "vyn_syu.qx2", "vyn_den1.qx2", "vyn_den2.qx2",
                                    "vyn_sei1.qx2", "vyn_sei2.qx2"};
            dlg.Show();
            Pump(300);
            Check(static_cast<HWND>(dlg.GetHWND()), "contents");
            Capture(dlg, "contents");
            dlg.Hide();
        }
        {
            // One dialog is led by hand through the phases in the order of a job, with a picture
            // of each; no job stands behind it.
            ui::CProgressDlg dlg(nullptr);
            dlg.ShowArchiveNumber(1, 3);
            dlg.ShowArchive(
                "C:\\Users\\user\\受信\\2026年12月\\取引先データ\\月次\\vyn_2024_spring.lzh");
            dlg.Show();
            Pump(300);
            dlg.ShowPhase(core::JobPhase::Extracting, "vyn_uma.qx2");
            dlg.SetPhaseBytes(40, 100);
            // The layout is checked in this state only; the later ones are just captured.
            Check(static_cast<HWND>(dlg.GetHWND()), "progress-extracting");
            Capture(dlg, "progress-extracting");
            dlg.ShowPhase(core::JobPhase::Converting, {});
            // Only a text to display: the folder in this path is never made.
            dlg.ShowFile((data / ".tovra-Ab12Cd" / "vyn_kis.qx2").u8string());
            dlg.SetFilePercent(66);
            dlg.SetLinePercent(40);
            Capture(dlg, "progress-converting");
            dlg.ShowPhase(core::JobPhase::Packing, "vyn_kis.qx3");
            dlg.SetPhaseBytes(75, 100);
            Capture(dlg, "progress-packing");
            // Called directly, with no job to stop, to bring the dialog into the state of the last
            // picture.
            dlg.OnCancel();
            Capture(dlg, "progress-stopping");
            dlg.Hide();
        }
        // Done once the dialogs are destroyed, so none of them still uses the samples or the
        // settings file. The pictures lie one level up and stay.
        fs::remove_all(data);
    }
    // Called by hand, like CallOnInit above, because wxEntry, which would do both, is not used.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return g_nProblems == 0 ? 0 : 1;
}
