// The dialogs on Windows, in-process under Wine: the native windows they are made of, checked
// through the system's own calls (window texts and styles, the system menu, window rectangles
// against MapDialogRect of a reference dialog in the same font), driven by posted messages and
// the UI action simulator, and a job run from the main dialog with the real archiver and library.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <wx/msw/wrapcctl.h>
#include <wx/msw/wrapwin.h>

#include <commdlg.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include "AboutDlg.h"
#include "ArchiveContentsDlg.h"
#include "ConverterDlg.h"
#include "DialogBuilder.h"
#include "JobSummaryDlg.h"
#include "ProgressDlg.h"
#include "UiSeams.h"
#include "gen/SampleGenerator.h"
#include "tovra/res/DialogTemplates.h"
#include "tovra/res/Strings.h"

namespace tovra::ui::wintest
{

// Set by main from the command line: the sample archive and the folder the job writes into.
std::wstring g_strSampleArchive;
std::wstring g_strJobOutput;

namespace
{

namespace fs = std::filesystem;

std::wstring Wide(const char* pszUtf8)
{
    return wxString::FromUTF8(pszUtf8).ToStdWstring();
}

std::string Utf8(const fs::path& path)
{
    return path.u8string();
}

HWND Hwnd(wxWindow& window)
{
    return static_cast<HWND>(window.GetHWND());
}

std::wstring WindowText(HWND hWnd)
{
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hWnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Handles events until pred is true; false when it is not within the limit.
bool WaitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds limit = std::chrono::milliseconds(20000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive(); pLoop && !pLoop->IsYielding())
            pLoop->YieldFor(wxEVT_CATEGORY_ALL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs act, from inside whatever modal run is going on, once it returns true (polled).
class CWhenReady : public wxTimer
{
  public:
    explicit CWhenReady(std::function<bool()> act) : m_act(std::move(act)) { Start(20); }
    void Notify() override
    {
        if (!m_bDone && m_act())
        {
            m_bDone = true;
            Stop();
        }
    }
    [[nodiscard]] bool Done() const { return m_bDone; }

  private:
    std::function<bool()> m_act;
    bool m_bDone = false;
};

// A fresh folder of the test, removed at its end.
class CTempFolder
{
  public:
    CTempFolder()
    {
        wchar_t szTemp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, szTemp);
        const auto* pInfo   = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string strName = pInfo ? std::string(pInfo->test_suite_name()) + "." + pInfo->name()
                                    : std::string("tovra");
        for (char& c : strName)
        {
            if (c == '/')
                c = '_';
        }
        m_path = fs::path(szTemp) / ("tovra-ui-" + strName);
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~CTempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    [[nodiscard]] const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

// A value of the settings file as the system's own profile function reads it (the file's text in
// the system code page), or "<none>".
std::wstring ReadProfile(const fs::path& ini, const char* pszSection, const char* pszKey)
{
    const std::wstring section(pszSection, pszSection + std::strlen(pszSection));
    const std::wstring key(pszKey, pszKey + std::strlen(pszKey));
    wchar_t value[1024] = {};
    ::GetPrivateProfileStringW(section.c_str(), key.c_str(), L"<none>", value, 1024, ini.c_str());
    return value;
}

void Touch(const fs::path& path, std::size_t nSize = 10)
{
    std::ofstream(path, std::ios::binary) << std::string(nSize, 'x');
}

// The direct child windows of a window in their order (z-order: creation and tab order).
struct ChildCollect
{
    HWND hParent;
    std::vector<HWND> children;
};

BOOL CALLBACK CollectChild(HWND hWnd, LPARAM lParam)
{
    auto* p = reinterpret_cast<ChildCollect*>(lParam);
    if (::GetParent(hWnd) == p->hParent)
        p->children.push_back(hWnd);
    return TRUE;
}

std::vector<HWND> ChildWindows(HWND hParent)
{
    ChildCollect collect{hParent, {}};
    ::EnumChildWindows(hParent, CollectChild, reinterpret_cast<LPARAM>(&collect));
    return collect.children;
}

// ---- the reference: a dialog of the system's dialog manager in the same font ----------------

INT_PTR CALLBACK ReferenceDlgProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// A hidden dialog made by the system from a template without controls, in the face and point
// size given: its MapDialogRect is what the template's dialog units are in pixels.
class CReferenceDialog
{
  public:
    CReferenceDialog(const std::wstring& face, int nPoints)
    {
        std::vector<WORD> words;
        DLGTEMPLATE header{};
        header.style  = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
        header.cx     = 100;
        header.cy     = 100;
        const auto* p = reinterpret_cast<const WORD*>(&header);
        words.assign(p, p + sizeof header / sizeof(WORD));
        words.push_back(0); // no menu
        words.push_back(0); // the standard dialog class
        words.push_back(0); // no title
        words.push_back(static_cast<WORD>(nPoints));
        for (wchar_t c : face)
            words.push_back(static_cast<WORD>(c));
        words.push_back(0);
        m_hWnd = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr),
                                              reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                              nullptr, ReferenceDlgProc, 0);
    }
    ~CReferenceDialog()
    {
        if (m_hWnd != nullptr)
            ::DestroyWindow(m_hWnd);
    }
    [[nodiscard]] bool Ok() const { return m_hWnd != nullptr; }
    [[nodiscard]] RECT Map(int x, int y, int cx, int cy) const
    {
        RECT rect{x, y, x + cx, y + cy};
        ::MapDialogRect(m_hWnd, &rect);
        return rect;
    }
    [[nodiscard]] std::wstring FontFace() const
    {
        LOGFONTW font{};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)), sizeof font,
                     &font);
        return font.lfFaceName;
    }

  private:
    HWND m_hWnd = nullptr;
};

LOGFONTW FontOf(HWND hWnd)
{
    LOGFONTW font{};
    if (HGDIOBJ hFont = reinterpret_cast<HGDIOBJ>(::SendMessageW(hWnd, WM_GETFONT, 0, 0)))
        ::GetObjectW(hFont, sizeof font, &font);
    return font;
}

// The width of a control's text in its font, without the mnemonic's "&".
int TextWidth(HWND hWnd)
{
    std::wstring text = WindowText(hWnd);
    std::wstring shown;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    HDC hdc = ::GetDC(hWnd);
    HGDIOBJ hOld =
        ::SelectObject(hdc, reinterpret_cast<HGDIOBJ>(::SendMessageW(hWnd, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(hdc, shown.c_str(), static_cast<int>(shown.size()), &size);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hWnd, hdc);
    return size.cx;
}

std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

class CNullConverter : public core::IConverter
{
  public:
    HWND SetProgressMessage(HWND hWnd, UINT) override { return hWnd; }
    int ConvertQx2ToQx3(int, const std::string&, const std::string&) override { return 0; }
    int ConvertQx3ToQx2(int, const std::string&, const std::string&) override { return 0; }
};

// A main dialog with its settings file in the test's folder.
std::unique_ptr<CConverterDlg> MakeMainDialog(const fs::path& folder)
{
    ConverterServices services;
    services.strIniPath = Utf8(folder / "tovra.ini");
    return std::make_unique<CConverterDlg>(nullptr, std::move(services));
}

// ---- the main dialog as a window ---------------------------------------------------------------

TEST(MainDialogTest, CaptionStylesAndSystemMenu)
{
    CTempFolder folder;
    auto pDlg = MakeMainDialog(folder.Path());
    pDlg->Show();
    const HWND hWnd = Hwnd(*pDlg);
    EXPECT_EQ(WindowText(hWnd), Wide(res::kMainCaption));

    const auto nStyle   = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_STYLE));
    const auto nExStyle = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_EXSTYLE));
    const DWORD nWanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(nStyle & nWanted, nWanted);
    EXPECT_EQ(nStyle & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
    EXPECT_TRUE(nExStyle & WS_EX_APPWINDOW);
    EXPECT_TRUE(nExStyle & WS_EX_ACCEPTFILES);

    // The system's own menu ends with a separator and the version item, command 16.
    HMENU hMenu = ::GetSystemMenu(hWnd, FALSE);
    ASSERT_NE(hMenu, nullptr);
    const int nCount = ::GetMenuItemCount(hMenu);
    ASSERT_GE(nCount, 3);
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask  = MIIM_FTYPE;
    ASSERT_TRUE(::GetMenuItemInfoW(hMenu, static_cast<UINT>(nCount - 2), TRUE, &separator));
    EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
    EXPECT_EQ(::GetMenuItemID(hMenu, nCount - 1), 16u);
    wchar_t szItem[128] = {};
    ::GetMenuStringW(hMenu, static_cast<UINT>(nCount - 1), szItem, 128, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(szItem), Wide(res::kAboutMenuItem));
    // The standard items stay: Close among them.
    EXPECT_NE(::GetMenuState(hMenu, SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu);

    // The list view: report view, single selection, headers that cannot be clicked, exactly
    // full-row selection and check boxes.
    const HWND hList = ::GetDlgItem(hWnd, res::kIdArchiveList);
    ASSERT_NE(hList, nullptr);
    const LONG nListStyle = ::GetWindowLongW(hList, GWL_STYLE);
    EXPECT_EQ(nListStyle & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(nListStyle & LVS_SINGLESEL);
    EXPECT_TRUE(nListStyle & LVS_NOSORTHEADER);
    EXPECT_TRUE(nListStyle & WS_TABSTOP);
    EXPECT_EQ(::SendMessageW(hList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
              LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    pDlg->Hide();
}

// The first start without a settings file: the output folder is the user's desktop as the shell
// knows it, the archive option is on.
TEST(MainDialogTest, FirstStartShowsTheDesktopFolder)
{
    CTempFolder folder;
    PWSTR pDesktop = nullptr;
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &pDesktop)));
    const std::wstring desktop = pDesktop;
    ::CoTaskMemFree(pDesktop);
    auto pDlg = MakeMainDialog(folder.Path());
    pDlg->Show();
    const HWND hWnd = Hwnd(*pDlg);
    EXPECT_EQ(WindowText(::GetDlgItem(hWnd, res::kIdOutputPath)), desktop);
    EXPECT_EQ(::SendMessageW(::GetDlgItem(hWnd, res::kIdCompress), BM_GETCHECK, 0, 0), BST_CHECKED);
    pDlg->Hide();
}

// ---- every control where its template puts it -------------------------------------------------

enum class Dialog
{
    Main,
    About,
    Contents,
    Progress
};

class TemplateRectTest : public ::testing::TestWithParam<Dialog>
{
  protected:
    std::unique_ptr<CTemplateDlg> Make()
    {
        switch (GetParam())
        {
        case Dialog::Main:
            return MakeMainDialog(m_folder.Path());
        case Dialog::About:
            return std::make_unique<CAboutDlg>(nullptr);
        case Dialog::Contents:
            return std::make_unique<CArchiveContentsDlg>(nullptr);
        case Dialog::Progress:
            return std::make_unique<CProgressDlg>(nullptr);
        }
        return nullptr;
    }
    CTempFolder m_folder;
};

TEST_P(TemplateRectTest, EveryControlAtItsPixelRectangle)
{
    std::unique_ptr<CTemplateDlg> pDlg = Make();
    const res::DialogTemplate& tmpl    = pDlg->Template();
    pDlg->Show();
    const HWND hWnd = Hwnd(*pDlg);
    EXPECT_EQ(WindowText(hWnd), Wide(tmpl.caption));

    // The dialog font is the template's: face and point size (at the display's pixels per inch).
    LOGFONTW font{};
    ::GetObjectW(pDlg->GetFont().GetHFONT(), sizeof font, &font);
    EXPECT_EQ(std::wstring(font.lfFaceName), Wide(tmpl.fontFace));
    HDC hdc            = ::GetDC(nullptr);
    const int nPixelsY = ::GetDeviceCaps(hdc, LOGPIXELSY);
    ::ReleaseDC(nullptr, hdc);
    EXPECT_EQ(font.lfHeight, -::MulDiv(tmpl.fontPoints, nPixelsY, 72));

    // The system's dialog manager in the font the dialog has: its dialog units are the truth.
    CReferenceDialog reference(font.lfFaceName, tmpl.fontPoints);
    ASSERT_TRUE(reference.Ok());
    ASSERT_EQ(reference.FontFace(), std::wstring(font.lfFaceName));

    RECT client{};
    ::GetClientRect(hWnd, &client);
    const RECT expectedClient = reference.Map(0, 0, tmpl.cx, tmpl.cy);
    EXPECT_EQ(Show(client), Show(expectedClient)) << "client area";

    const std::vector<HWND> children = ChildWindows(hWnd);
    ASSERT_EQ(children.size(), tmpl.controlCount);
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        const res::ControlTemplate& ct = tmpl.controls[i];
        SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(ct.id));
        if (ct.id != res::kIdStatic)
        {
            EXPECT_EQ(::GetDlgCtrlID(children[i]), ct.id);
        }
        RECT rect{};
        ::GetWindowRect(children[i], &rect);
        ::MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&rect), 2);
        RECT expected = reference.Map(ct.x, ct.y, ct.cx, ct.cy);
        if (ct.kind == res::ControlKind::Icon)
        {
            // A static icon takes the size of its icon, as the dialog manager's does.
            expected.right  = expected.left + ::GetSystemMetrics(SM_CXICON);
            expected.bottom = expected.top + ::GetSystemMetrics(SM_CYICON);
        }
        const bool bOneLine =
            (ct.kind == res::ControlKind::StaticText && (ct.style & res::kStyleWrap) == 0) ||
            ct.kind == res::ControlKind::CheckBox;
        if (bOneLine && rect.right > expected.right)
        {
            // A one-line text wider in this font than its template allows grows to the right,
            // and only then: its text needs the room, and it stays clear of every other control.
            SCOPED_TRACE("grown to " + Show(rect) + " from " + Show(expected));
            const int nBox =
                ct.kind == res::ControlKind::CheckBox ? ::GetSystemMetrics(SM_CXMENUCHECK) + 3 : 0;
            EXPECT_GT(TextWidth(children[i]) + nBox, expected.right - expected.left);
            expected.right = rect.right;
            for (HWND hOther : children)
            {
                RECT other{}, both{};
                ::GetWindowRect(hOther, &other);
                ::MapWindowPoints(nullptr, hWnd, reinterpret_cast<POINT*>(&other), 2);
                EXPECT_TRUE(hOther == children[i] || !::IntersectRect(&both, &rect, &other));
            }
            EXPECT_LE(rect.right, client.right);
        }
        EXPECT_EQ(Show(rect), Show(expected));
        if (ct.kind != res::ControlKind::Icon)
        {
            EXPECT_EQ(std::wstring(FontOf(children[i]).lfFaceName), std::wstring(font.lfFaceName));
        }
        if (ct.text != nullptr)
        {
            EXPECT_EQ(WindowText(children[i]), Wide(ct.text));
        }
    }
    pDlg->Hide();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateRectTest,
                         ::testing::Values(Dialog::Main, Dialog::About, Dialog::Contents,
                                           Dialog::Progress),
                         [](const ::testing::TestParamInfo<Dialog>& param) {
                             switch (param.param)
                             {
                             case Dialog::Main:
                                 return std::string("Main102");
                             case Dialog::About:
                                 return std::string("About100");
                             case Dialog::Contents:
                                 return std::string("Contents129");
                             case Dialog::Progress:
                                 return std::string("Progress130");
                             }
                             return std::string("Unknown");
                         });

// ---- commands by messages and keys -------------------------------------------------------------

// The version dialog from the system menu's command 16 (the low four bits are the system's).
class VersionDialogTest : public ::testing::TestWithParam<WPARAM>
{
};

TEST_P(VersionDialogTest, OpensFromTheSystemCommand)
{
    CTempFolder folder;
    auto pDlg = MakeMainDialog(folder.Path());
    pDlg->Show();
    std::wstring strCaption;
    CWhenReady close([&] {
        CAboutDlg* pAbout = nullptr;
        for (wxWindow* pWindow : wxTopLevelWindows)
        {
            if (auto* p = dynamic_cast<CAboutDlg*>(pWindow); p && p->IsModal() && p->IsShown())
                pAbout = p;
        }
        if (pAbout == nullptr)
            return false;
        strCaption = WindowText(Hwnd(*pAbout));
        ::PostMessageW(::GetDlgItem(Hwnd(*pAbout), res::kIdOk), BM_CLICK, 0, 0);
        return true;
    });
    ::PostMessageW(Hwnd(*pDlg), WM_SYSCOMMAND, GetParam(), 0);
    ASSERT_TRUE(WaitFor([&] { return close.Done(); })) << "no version dialog";
    EXPECT_TRUE(WaitFor([&] {
        for (wxWindow* pWindow : wxTopLevelWindows)
        {
            if (dynamic_cast<CAboutDlg*>(pWindow) != nullptr && pWindow->IsShown())
                return false;
        }
        return true;
    })) << "the version dialog did not close with OK";
    EXPECT_EQ(strCaption, Wide(res::kAboutCaption));
    EXPECT_TRUE(pDlg->IsShown()); // the main dialog stays
    pDlg->Hide();
}

INSTANTIATE_TEST_SUITE_P(Command, VersionDialogTest, ::testing::Values(16u, 16u | 0x3u),
                         [](const ::testing::TestParamInfo<WPARAM>& param) {
                             return param.param == 16u ? std::string("Command16")
                                                       : std::string("Command16WithLowBits");
                         });

// Every way of closing saves the settings, read back with the system's profile functions.
enum class CloseBy
{
    EscapeKey,   // the UI action simulator (the system's input queue)
    CloseButton, // BM_CLICK on "閉じる"
    CloseBox,    // WM_SYSCOMMAND SC_CLOSE, the close box and the system menu's Close
};

class CloseTest : public ::testing::TestWithParam<CloseBy>
{
};

TEST_P(CloseTest, SavesTheSettings)
{
    CTempFolder folder;
    const fs::path ini = folder.Path() / "tovra.ini";
    const fs::path in  = folder.Path() / L"入力";
    fs::create_directories(in);
    Touch(in / "a.lzh");
    auto pDlg          = MakeMainDialog(folder.Path());
    int nResult        = -1;
    bool bSimulated    = false;
    const fs::path out = folder.Path() / L"出力先";
    CWhenReady act([&] {
        if (!pDlg->IsModal() || !pDlg->IsShown())
            return false;
        const HWND hWnd = Hwnd(*pDlg);
        ::SetWindowTextW(::GetDlgItem(hWnd, res::kIdOutputPath), out.c_str());
        ::SendMessageW(::GetDlgItem(hWnd, res::kIdCompress), BM_CLICK, 0, 0); // on -> off
        pDlg->AddArchive(Utf8(in / "a.lzh"));
        switch (GetParam())
        {
        case CloseBy::EscapeKey: {
            ::SetForegroundWindow(hWnd);
            ::SetFocus(::GetDlgItem(hWnd, res::kIdArchiveList));
            wxUIActionSimulator sim;
            bSimulated = sim.Char(WXK_ESCAPE);
            break;
        }
        case CloseBy::CloseButton:
            ::PostMessageW(::GetDlgItem(hWnd, res::kIdCancel), BM_CLICK, 0, 0);
            break;
        case CloseBy::CloseBox:
            ::PostMessageW(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        }
        return true;
    });
    const auto start = std::chrono::steady_clock::now();
    nResult          = pDlg->ShowModal();
    const auto ms    = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("closed in %lld ms\n", static_cast<long long>(ms.count()));
    if (GetParam() == CloseBy::EscapeKey)
    {
        EXPECT_TRUE(bSimulated);
    }
    EXPECT_EQ(nResult, res::kIdCancel);
    EXPECT_EQ(ReadProfile(ini, "OUTPUT", "PATH"), out.wstring());
    EXPECT_EQ(ReadProfile(ini, "INPUT", "PATH"), in.wstring() + L"\\");
    EXPECT_EQ(ReadProfile(ini, "OPTION", "COMPRESS"), L"0");
}

INSTANTIATE_TEST_SUITE_P(Way, CloseTest,
                         ::testing::Values(CloseBy::EscapeKey, CloseBy::CloseButton,
                                           CloseBy::CloseBox),
                         [](const ::testing::TestParamInfo<CloseBy>& param) {
                             switch (param.param)
                             {
                             case CloseBy::EscapeKey:
                                 return std::string("EscapeKey");
                             case CloseBy::CloseButton:
                                 return std::string("CloseButton");
                             case CloseBy::CloseBox:
                                 return std::string("CloseBox");
                             }
                             return std::string("Unknown");
                         });

// Enter is the Execute command wherever the focus is among the list, the output folder field and
// the check box (the UI action simulator's key): with the output folder emptied the job answers
// with its one message, and the dialog stays open.
class EnterTest : public ::testing::TestWithParam<int>
{
};

TEST_P(EnterTest, StartsTheJob)
{
    CTempFolder folder;
    Touch(folder.Path() / "a.lzh");
    auto pDlg = MakeMainDialog(folder.Path());
    std::vector<std::string> messages;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        messages.push_back(ToUtf8(request.text));
        return wxID_OK;
    });
    bool bSimulated = false;
    CWhenReady press([&] {
        if (!pDlg->IsModal() || !pDlg->IsShown())
            return false;
        const HWND hWnd = Hwnd(*pDlg);
        ::SetWindowTextW(::GetDlgItem(hWnd, res::kIdOutputPath), L"");
        pDlg->AddArchive(Utf8(folder.Path() / "a.lzh"));
        ::SetForegroundWindow(hWnd);
        ::SetFocus(::GetDlgItem(hWnd, GetParam()));
        wxUIActionSimulator sim;
        bSimulated = sim.Char(WXK_RETURN);
        return true;
    });
    // Closed by "閉じる" once the message came, or when it has not come within 5 s.
    const auto start = std::chrono::steady_clock::now();
    CWhenReady close([&] {
        if (messages.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            return false;
        ::PostMessageW(::GetDlgItem(Hwnd(*pDlg), res::kIdCancel), BM_CLICK, 0, 0);
        return true;
    });
    const int nResult = pDlg->ShowModal();
    SetMessageBoxHook({});
    EXPECT_TRUE(bSimulated);
    EXPECT_EQ(messages, std::vector<std::string>{core::kNoOutputFolderText});
    EXPECT_EQ(nResult, res::kIdCancel); // closed by "閉じる", not by the Enter
}

INSTANTIATE_TEST_SUITE_P(Focus, EnterTest,
                         ::testing::Values(res::kIdArchiveList, res::kIdOutputPath,
                                           res::kIdCompress),
                         [](const ::testing::TestParamInfo<int>& param) {
                             switch (param.param)
                             {
                             case res::kIdArchiveList:
                                 return std::string("List");
                             case res::kIdOutputPath:
                                 return std::string("OutputFolder");
                             default:
                                 return std::string("CheckBox");
                             }
                         });

// Files the shell drops (WM_DROPFILES, as for a window with WS_EX_ACCEPTFILES): the archives
// become rows in drop order, the others are left out.
TEST(DropTest, DroppedArchivesBecomeRows)
{
    CTempFolder folder;
    const std::vector<fs::path> files = {folder.Path() / "a.lzh", folder.Path() / "b.txt",
                                         folder.Path() / L"データ.LZH"};
    for (const fs::path& file : files)
        Touch(file);
    auto pDlg = MakeMainDialog(folder.Path());
    pDlg->Show();
    std::wstring list;
    for (const fs::path& file : files)
        list += file.wstring() + L'\0';
    list += L'\0';
    const SIZE_T nBytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL hDrop       = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, nBytes);
    ASSERT_NE(hDrop, nullptr);
    auto* pDrop   = static_cast<DROPFILES*>(::GlobalLock(hDrop));
    pDrop->pFiles = sizeof(DROPFILES);
    pDrop->fWide  = TRUE;
    std::memcpy(reinterpret_cast<char*>(pDrop) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(wchar_t));
    ::GlobalUnlock(hDrop);
    ::PostMessageW(Hwnd(*pDlg), WM_DROPFILES, reinterpret_cast<WPARAM>(hDrop), 0);
    ASSERT_TRUE(WaitFor([&] { return pDlg->GetArchiveCount() == 2; }));
    EXPECT_EQ(pDlg->GetArchivePath(0), Utf8(files[0]));
    EXPECT_EQ(pDlg->GetArchivePath(1), Utf8(files[2]));
    // The rows are those of the native list view, checked.
    const HWND hList = ::GetDlgItem(Hwnd(*pDlg), res::kIdArchiveList);
    EXPECT_EQ(::SendMessageW(hList, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(::SendMessageW(hList, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK),
              INDEXTOSTATEIMAGEMASK(2));
    pDlg->Hide();
}

// ---- the system's dialogs of the buttons ------------------------------------------------------

// The visible dialog of the system (class #32770) that this thread shows over hOwner, or null.
struct DialogFind
{
    HWND hOwner;
    HWND hFound;
};

BOOL CALLBACK FindSystemDialog(HWND hWnd, LPARAM lParam)
{
    auto* p             = reinterpret_cast<DialogFind*>(lParam);
    wchar_t szClass[16] = {};
    ::GetClassNameW(hWnd, szClass, 16);
    if (::IsWindowVisible(hWnd) && std::wstring(szClass) == L"#32770" &&
        ::GetWindow(hWnd, GW_OWNER) == p->hOwner)
    {
        p->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

HWND SystemDialog(HWND hOwner)
{
    DialogFind find{hOwner, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), FindSystemDialog, reinterpret_cast<LPARAM>(&find));
    return find.hFound;
}

// "ファイル選択(&I)...": the system's open-file dialog with its title and two filter entries, the
// first one active, in the current folder; the file chosen there becomes a row. (Wine's dialog
// tests that a typed name exists before it appends the default extension, so a name without
// extension is not tried here.)
TEST(OpenFileTest, ChosenFileBecomesARow)
{
    CTempFolder folder;
    Touch(folder.Path() / "sample.lzh");
    wchar_t szOld[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, szOld);
    // No initial folder: the dialog opens in the current one.
    ::SetCurrentDirectoryW(folder.Path().c_str());
    auto pDlg = MakeMainDialog(folder.Path());
    pDlg->Show();
    std::wstring strTitle;
    std::vector<std::wstring> filters;
    int nSelected        = -1;
    bool bReadOnlyShown  = true;
    bool bMissingRefused = false;
    int nStep            = 0;
    HWND hOpen           = nullptr;
    // The file name (cmb13, a ComboBoxEx here, else the edit edt1), then "開く".
    const auto Choose = [&](const wchar_t* pszName) {
        HWND hName = ::GetDlgItem(hOpen, 0x47c);
        if (HWND hEdit = reinterpret_cast<HWND>(::SendMessageW(hName, CBEM_GETEDITCONTROL, 0, 0)))
            hName = hEdit;
        if (hName == nullptr)
            hName = ::GetDlgItem(hOpen, 0x480);
        ::SetWindowTextW(hName, pszName);
        ::PostMessageW(::GetDlgItem(hOpen, IDOK), BM_CLICK, 0, 0);
    };
    CWhenReady answer([&] {
        switch (nStep)
        {
        case 0: {
            hOpen = SystemDialog(Hwnd(*pDlg));
            if (hOpen == nullptr)
                return false;
            strTitle          = WindowText(hOpen);
            const HWND hType  = ::GetDlgItem(hOpen, 0x470); // cmb1: the file types
            const auto nTypes = ::SendMessageW(hType, CB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < nTypes; ++i)
            {
                wchar_t szType[128] = {};
                ::SendMessageW(hType, CB_GETLBTEXT, static_cast<WPARAM>(i),
                               reinterpret_cast<LPARAM>(szType));
                filters.emplace_back(szType);
            }
            nSelected      = static_cast<int>(::SendMessageW(hType, CB_GETCURSEL, 0, 0));
            bReadOnlyShown = ::IsWindowVisible(::GetDlgItem(hOpen, 0x410)) != FALSE; // chx1
            // A file that does not exist is refused with the system's message.
            Choose(L"missing.lzh");
            nStep = 1;
            return false;
        }
        case 1: {
            HWND hMessage = SystemDialog(hOpen);
            if (hMessage == nullptr)
                return false;
            bMissingRefused = true;
            ::PostMessageW(hMessage, WM_COMMAND, IDOK, 0);
            nStep = 2;
            return false;
        }
        default:
            if (SystemDialog(hOpen) != nullptr)
                return false; // the message is still there
            Choose(L"sample.lzh");
            return true;
        }
    });
    pDlg->OnSelectFiles();
    ::SetCurrentDirectoryW(szOld);
    EXPECT_TRUE(answer.Done());
    EXPECT_EQ(strTitle, Wide(res::kOpenFileTitle));
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"VYNﾌｧｲﾙ (*.lzh)", L"全てのﾌｧｲﾙ (*.*)"}));
    EXPECT_EQ(nSelected, 0);
    EXPECT_FALSE(bReadOnlyShown);
    EXPECT_TRUE(bMissingRefused);
    ASSERT_EQ(pDlg->GetArchiveCount(), 1);
    EXPECT_EQ(fs::path(fs::u8path(pDlg->GetArchivePath(0))), folder.Path() / "sample.lzh");
    pDlg->Hide();
}

// Reads every folder from the root down to folder once. Wine's item lists of folders carry their
// last access time, and its folder browser finds the preselected item by comparing item lists
// byte for byte. On a file system mounted relatime, the first read of a folder after a change
// moves that time: parsing a path reads each folder on it, after the item of that folder has been
// made, so the parsed list holds the old time and the browser's tree the new one, and nothing is
// preselected once the two fall in different two-second steps. After one read, the times stay.
void SettleAccessTimes(const fs::path& folder)
{
    fs::path path;
    for (const fs::path& part : folder)
    {
        path /= part;
        std::error_code ec;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        {
        }
    }
}

// "...": the shell's folder browser opens on the folder of edit 1005; OK gives that folder back
// into the edit field, without a trailing separator.
TEST(FolderBrowserTest, OpensOnTheOutputFolderAndGivesItBack)
{
    CTempFolder folder;
    const fs::path out = folder.Path() / L"出力";
    fs::create_directories(out);
    SettleAccessTimes(out);
    auto pDlg = MakeMainDialog(folder.Path());
    pDlg->Show();
    auto* pEdit = dynamic_cast<wxTextCtrl*>(pDlg->FindWindow(res::kIdOutputPath));
    ASSERT_NE(pEdit, nullptr);
    pEdit->ChangeValue(out.wstring());
    std::wstring strSelected;
    CWhenReady answer([&] {
        HWND hBrowser = SystemDialog(Hwnd(*pDlg));
        if (hBrowser == nullptr)
            return false;
        const std::vector<HWND> children = ChildWindows(hBrowser);
        for (HWND hChild : children)
        {
            wchar_t szClass[32] = {};
            ::GetClassNameW(hChild, szClass, 32);
            if (std::wstring(szClass) != L"SysTreeView32")
                continue;
            const auto hItem =
                reinterpret_cast<HTREEITEM>(::SendMessageW(hChild, TVM_GETNEXTITEM, TVGN_CARET, 0));
            wchar_t szText[MAX_PATH] = {};
            TVITEMW item{};
            item.mask       = TVIF_TEXT;
            item.hItem      = hItem;
            item.pszText    = szText;
            item.cchTextMax = MAX_PATH;
            if (hItem != nullptr &&
                ::SendMessageW(hChild, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
                strSelected = szText;
        }
        ::PostMessageW(hBrowser, WM_COMMAND, IDOK, 0);
        return true;
    });
    pEdit->ChangeValue(out.wstring());
    pDlg->OnBrowseOutput();
    EXPECT_TRUE(answer.Done());
    EXPECT_EQ(strSelected, L"出力");
    EXPECT_EQ(pEdit->GetValue().ToStdWstring(), out.wstring());
    pDlg->Hide();
}

// ---- the job from the dialog -------------------------------------------------------------------

// The settings name the sample archive's folder and the output folder; the scan at start lists
// the archive; "実行" (BM_CLICK) runs the job with the real archiver and library. What it packs is
// compared by the test's script with what the build machine's tovra-cli makes of the same archive.
TEST(JobTest, ExecuteConvertsTheSampleArchive)
{
    if (g_strSampleArchive.empty() || g_strJobOutput.empty())
        GTEST_SKIP() << "no --sample and --out given";
    CTempFolder folder;
    const fs::path in = folder.Path() / L"入力";
    fs::create_directories(in);
    fs::create_directories(g_strJobOutput);
    fs::copy_file(g_strSampleArchive, in / "sample.lzh", fs::copy_options::overwrite_existing);
    const fs::path ini = folder.Path() / "tovra.ini";
    // Written as the system's profile functions write it (the text in the system code page).
    ::WritePrivateProfileStringW(L"OUTPUT", L"PATH", g_strJobOutput.c_str(), ini.c_str());
    ::WritePrivateProfileStringW(L"INPUT", L"PATH", (in.wstring() + L"\\").c_str(), ini.c_str());
    ::WritePrivateProfileStringW(L"OPTION", L"COMPRESS", L"1", ini.c_str());

    std::string strMessage;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        strMessage = ToUtf8(request.text);
        return wxID_OK;
    });
    bool bSummary      = false;
    int nProgressShown = 0;
    SetSummaryDialogHook([&](wxDialog&) {
        bSummary = true;
        return wxID_OK;
    });
    auto pDlg     = MakeMainDialog(folder.Path());
    int nRows     = -1;
    bool bClicked = false;
    CWhenReady run([&] {
        if (!pDlg->IsModal() || !pDlg->IsShown())
            return false;
        nRows = pDlg->GetArchiveCount();
        ::PostMessageW(::GetDlgItem(Hwnd(*pDlg), res::kIdOk), BM_CLICK, 0, 0);
        bClicked = true;
        return true;
    });
    CWhenReady watch([&] {
        if (pDlg->ProgressWindow() != nullptr && pDlg->ProgressWindow()->IsShown())
            ++nProgressShown;
        return false;
    });
    CWhenReady close([&] {
        if (!bSummary)
            return false;
        ::PostMessageW(::GetDlgItem(Hwnd(*pDlg), res::kIdCancel), BM_CLICK, 0, 0);
        return true;
    });
    const auto start = std::chrono::steady_clock::now();
    pDlg->ShowModal();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("job from the dialog: %lld ms\n", static_cast<long long>(ms.count()));
    SetMessageBoxHook({});
    SetSummaryDialogHook({});
    EXPECT_TRUE(bClicked);
    EXPECT_EQ(nRows, 1);
    EXPECT_EQ(strMessage, "");
    EXPECT_TRUE(bSummary);
    EXPECT_GT(nProgressShown, 0) << "no progress window during the job";
    const core::JobReport& report = pDlg->LastJobReport();
    ASSERT_EQ(report.archives.size(), 1u);
    EXPECT_TRUE(report.archives[0].packOk);
    EXPECT_TRUE(fs::exists(fs::path(g_strJobOutput) / "qcv2_sample.lzh"));
    // The extracted members are gone again: only the copy of the archive is left beside it.
    std::size_t nLeft = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(in))
        ++nLeft;
    EXPECT_EQ(nLeft, 1u);
}

// ---- paths at the library's C interface --------------------------------------------------------

// The library opens narrow paths in the system code page: a path that code page expresses
// reaches its file; one it cannot express is refused with that reason and nothing is written.
TEST(LibraryPathTest, PathsAreGivenInTheSystemCodePage)
{
    if (::GetACP() != 932)
        GTEST_SKIP() << "the system code page is " << ::GetACP() << ", not 932";
    CTempFolder folder;
    const fs::path japanese = folder.Path() / L"データ";
    const fs::path foreign  = folder.Path() / L"caf\u00e9";
    fs::create_directories(japanese);
    fs::create_directories(foreign);
    // The generator writes through narrow paths of its own: an ASCII one, moved into place.
    std::string strError;
    ASSERT_TRUE(tools::WriteMemberFile(14, Format::Qx2, 20, 7, Utf8(folder.Path() / "vyn_uma.qx2"),
                                       strError))
        << strError;
    fs::rename(folder.Path() / "vyn_uma.qx2", japanese / "vyn_uma.qx2");
    std::unique_ptr<core::IConverter> pConverter = core::MakeLibraryConverter();

    const core::ConversionResult ok = pConverter->ConvertFile(1, Utf8(japanese / "vyn_uma.qx2"),
                                                              Utf8(japanese / "vyn_uma.qx3"), {});
    EXPECT_EQ(ok.nResult, 1);
    EXPECT_GT(fs::file_size(japanese / "vyn_uma.qx3"), 0u);
    // The export, as the progress dialog calls it.
    EXPECT_EQ(pConverter->ConvertQx2ToQx3(-1, Utf8(japanese / "vyn_uma2.qx3"),
                                          Utf8(japanese / "vyn_uma.qx2")),
              1);
    EXPECT_TRUE(fs::exists(japanese / "vyn_uma2.qx3"));

    const core::ConversionResult refused = pConverter->ConvertFile(
        1, Utf8(japanese / "vyn_uma.qx2"), Utf8(foreign / "vyn_uma.qx3"), {});
    EXPECT_EQ(refused.nResult, 0);
    EXPECT_EQ(refused.problem, core::ConversionProblem::PathNotInCodePage);
    EXPECT_EQ(pConverter->ConvertQx2ToQx3(-1, Utf8(foreign / "vyn_uma.qx3"),
                                          Utf8(japanese / "vyn_uma.qx2")),
              0);
    EXPECT_FALSE(fs::exists(foreign / "vyn_uma.qx3"));
    // Nothing of another name was made in its place ("caf?" or a best-fit "cafe").
    std::size_t nEntries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path()))
        ++nEntries;
    EXPECT_EQ(nEntries, 2u);
}

} // namespace
} // namespace tovra::ui::wintest

namespace
{
class CTestApp : public wxApp
{
  public:
    bool OnInit() override { return true; }
};
} // namespace

// tovra_windows_ui_tests [gtest flags] [--sample=ARCHIVE --out=FOLDER]
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto Value      = [&](const char* pszFlag) {
            return wxString::FromUTF8(arg.substr(std::strlen(pszFlag)).c_str()).ToStdWstring();
        };
        if (arg.rfind("--sample=", 0) == 0)
            tovra::ui::wintest::g_strSampleArchive = Value("--sample=");
        else if (arg.rfind("--out=", 0) == 0)
            tovra::ui::wintest::g_strJobOutput = Value("--out=");
    }
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new CTestApp);
    int nArgc = 1;
    if (!wxEntryStart(nArgc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "cannot start the application\n");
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
