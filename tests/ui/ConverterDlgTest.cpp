// The main dialog in-process: start with and without a settings file, the Execute command with no
// checked row and with an empty output folder, dropped files, clear, the contents dialog, real
// jobs through the progress dialog, and the three ways to close.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <libintl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "AboutDlg.h"
#include "ArchiveContentsDlg.h"
#include "ConverterApp.h"
#include "ConverterDlg.h"
#include "DialogBuilder.h"
#include "JobSummaryDlg.h"
#include "ProgressDlg.h"
#include "UiSeams.h"
#include "UiTestSupport.h"
#include "tovra/core/ArchiveList.h"
#include "tovra/core/Settings.h"
#include "tovra/libTovra.h"
#include "tovra/res/DialogTemplates.h"
#include "tovra/res/Strings.h"
#include <wx/intl.h>
#include <wx/tooltip.h>

namespace tovra::ui::test
{
namespace
{

// These two numbers are positions in the kKeys table of MakeQx2Archive: kKeys[14] is "uma" and
// kKeys[0] is "kis". They also go to WriteSampleMember as the record type, so a change in the
// table's order has to be matched here.
constexpr int kUma = 14;
constexpr int kKis = 0;

// The event is handed straight to the window's event handler and has been handled when SendKey
// returns. The display, its keyboard focus and the focused control play no part in the delivery,
// which is why the tests built on this helper need no active window; those about real focus use
// wxUIActionSimulator instead.
void SendKey(wxWindow& window, int nKey, int nModifiers = wxMOD_NONE)
{
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = nKey;
    event.SetControlDown((nModifiers & wxMOD_CONTROL) != 0);
    event.SetShiftDown((nModifiers & wxMOD_SHIFT) != 0);
    event.SetAltDown((nModifiers & wxMOD_ALT) != 0);
    event.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(event);
}

// Delivers the button's event synchronously: when Click returns, the handler has run to its end,
// including any modal dialog it opened. A test must therefore arm its hooks and CWhenModal
// watchers before the call. The event goes out without asking whether the button is enabled, and a
// failed ASSERT here leaves Click but not the calling test.
void Click(wxWindow& dialog, int nId)
{
    auto* pButton = dynamic_cast<wxButton*>(dialog.FindWindow(nId));
    ASSERT_NE(pButton, nullptr) << "button " << nId;
    wxCommandEvent event(wxEVT_BUTTON, nId);
    event.SetEventObject(pButton);
    pButton->ProcessWindowEvent(event);
}

// Fixture for tests of the main dialog. It gives each test its own home and configuration folder,
// and collects message boxes and job summaries in vectors that the test reads afterwards. A test
// either calls Open(), which sets m_pDlg for the control accessors below, or runs a dialog of its
// own modally and leaves m_pDlg null.
class ConverterDlgTest : public ::testing::Test
{
  protected:
    // The environment must be set before a test builds a dialog or asks for IniPath(). The Desktop
    // folder is created because the first test expects it as the default output folder. The last
    // argument of setenv, 1, replaces what an earlier test in the same process left behind.
    void SetUp() override
    {
        std::filesystem::create_directories(m_tmp / "home/Desktop");
        setenv("HOME", (m_tmp / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_tmp / "config").c_str(), 1);
        // m_nAnswer is read when a box is requested, not here, so a test may change the answer at
        // any time before the click that leads to the box.
        SetMessageBoxHook([this](const MessageBoxRequest& request) {
            m_messages.push_back(request);
            return m_nAnswer;
        });
        // The text and the rows are copied because the tests look at them after the job, when the
        // dialog handed in here may be gone. A dialog of another type makes the reference cast
        // throw std::bad_cast, so it cannot pass for a summary.
        SetSummaryDialogHook([this](wxDialog& dialog) {
            auto& summary = dynamic_cast<CJobSummaryDlg&>(dialog);
            m_summaries.push_back({summary.IsNotice(), summary.Text(), summary.Rows()});
            return wxID_OK;
        });
    }
    // The hooks capture this fixture, so they are taken out before it ends. Deleting a null m_pDlg
    // does nothing, which covers the tests that never call Open(). The temporary folder is a
    // member and goes later, with the fixture itself, so its files outlive the dialog.
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetSummaryDialogHook({});
        delete m_pDlg;
    }

    // What the summary hook keeps of one job summary: whether it took the short notice form, its
    // text, and its rows of problems.
    struct Summary
    {
        bool bNotice = false;
        std::string strText;
        std::vector<SummaryRow> rows;
    };

    // Works the path out again on each call, so call it after SetUp has set the environment. The
    // argument is the program path from which the settings path is made; the test of the
    // application's run calls MakeIniPath() without one and looks at that path instead.
    [[nodiscard]] std::string IniPath() const { return core::MakeIniPath("/usr/bin/tovra"); }

    // Sets nothing but the settings path and leaves the other services at their defaults. The stop
    // and phase tests take this value, put in their own converter or archiver, and move the result
    // into the dialog.
    ConverterServices Services() const
    {
        ConverterServices services;
        services.strIniPath = IniPath();
        return services;
    }

    // The main dialog, shown without a modal run of its own.
    CConverterDlg& Open()
    {
        // The fixture owns this dialog through m_pDlg and deletes it in TearDown. Call Open() at
        // most once in a test, since a second call would overwrite the pointer to the first
        // dialog.
        m_pDlg = new CConverterDlg(nullptr, Services());
        m_pDlg->Show();
        // A window is not yet on the screen when Show() returns; the display has to answer first.
        // Tests that read geometry or send real input depend on this wait.
        EXPECT_TRUE(WaitFor([this] { return m_pDlg->IsShownOnScreen(); }));
        return *m_pDlg;
    }

    // This accessor and the two after it look the control up through m_pDlg on each call and
    // dereference the result unchecked. They may be used only once m_pDlg is set and while that
    // dialog exists.
    wxListCtrl& List()
    {
        return *dynamic_cast<wxListCtrl*>(m_pDlg->FindWindow(res::kIdArchiveList));
    }
    wxTextCtrl& Edit()
    {
        return *dynamic_cast<wxTextCtrl*>(m_pDlg->FindWindow(res::kIdOutputPath));
    }
    wxCheckBox& Check() { return *dynamic_cast<wxCheckBox*>(m_pDlg->FindWindow(res::kIdCompress)); }

    // Calls the drop target's handler directly, without a drag. The target is taken from the very
    // window passed in, so a control without a drop target of its own fails here even if its
    // parent has one. The names are UTF-8 and become wxString on the way.
    void Drop(wxWindow& target, const std::vector<std::string>& files)
    {
        auto* pTarget = dynamic_cast<wxFileDropTarget*>(target.GetDropTarget());
        ASSERT_NE(pTarget, nullptr) << "no drop target";
        wxArrayString names;
        for (const std::string& strFile : files)
            names.Add(FromUtf8(strFile));
        pTarget->OnDropFiles(0, 0, names);
    }

    // A real archive of QX2 members made from the sample generator.
    std::string MakeQx2Archive(const std::string& strName, const std::vector<int>& types,
                               const std::string& strLastAsQx3 = {},
                               unsigned long long nRecords     = 300)
    {
        // On POSIX a std::filesystem::path converts to std::string by itself, so many lines in
        // these tests pass a path where a string is wanted.
        const std::string strSrc = m_tmp / ("src-" + strName);
        std::filesystem::create_directories(strSrc);
        std::vector<std::string> files;
        // The index is the record type number. With 15 entries the valid types are 0 to 14, and
        // the loop below does not check them. Type 14 of "sample.lzh" becomes the file
        // src-sample.lzh/vyn_uma.qx2.
        static const char* const kKeys[] = {"kis",  "kyu",  "ket5", "ket",  "syu",
                                            "den1", "den2", "sei1", "sei2", "ods",
                                            "kod",  "com1", "tok1", "tok2", "uma"};
        for (int nType : types)
        {
            // The files are archived in the order of `types`, and that order is what the tests
            // later expect of the members: {kUma, kKis} gives vyn_uma.qx2 and then vyn_kis.qx2.
            files.push_back(strSrc + "/vyn_" + kKeys[nType] + ".qx2");
            WriteSampleMember(files.back(), nType, false, nRecords);
        }
        // Adds a member already in QX3 form, with 10 records, behind the QX2 ones. The job cannot
        // convert it, so a test gets one failing member beside good ones.
        if (!strLastAsQx3.empty())
        {
            files.push_back(strSrc + "/" + strLastAsQx3);
            WriteSampleMember(files.back(), kKis, true, 10);
        }
        // Archives lie in "in" while their source files lie in "src-<name>". Tests count the
        // entries of "in" after a job to prove that no extraction folder was left there, so
        // nothing else may be put into it.
        const std::string strArchive = m_tmp / ("in/" + strName);
        std::filesystem::create_directories(m_tmp / "in");
        MakeArchive(strArchive, files);
        return strArchive;
    }

    // Must stay above m_tmp: members are initialised in the order of declaration, and m_tmp reads
    // the folder's path. Its destructor removes the files of the test.
    CTempFolder m_folder;
    std::filesystem::path m_tmp = m_folder.Path();
    CConverterDlg* m_pDlg       = nullptr;
    std::vector<MessageBoxRequest> m_messages;
    int m_nAnswer = wxID_OK; // what the message boxes answer
    std::vector<Summary> m_summaries;
};

TEST_F(ConverterDlgTest, StartsWithoutSettingsFileWithDesktopAndOptionOn)
{
    Open();
    EXPECT_EQ(ToUtf8(Edit().GetValue()), (m_tmp / "home/Desktop").string());
    EXPECT_TRUE(Check().GetValue());
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(List().GetColumnCount(), 4);
    EXPECT_TRUE(List().HasCheckBoxes());
    EXPECT_FALSE(FileExists(IniPath())) << "nothing is written before the close";
    EXPECT_EQ(ToUtf8(m_pDlg->GetTitle()), res::kMainCaption);
    // The dialog font: 9 point, the template's face or a Japanese proportional gothic.
    const wxFont font = m_pDlg->GetFont();
    EXPECT_EQ(font.GetPointSize(), res::kDialogFontPoints);
    // Which of these faces is installed depends on the machine, so the test accepts the template's
    // face or any fallback. The set holds a name once even if the lists repeat it, which keeps the
    // expected count at 1.
    std::set<std::string> faces = {res::kDialogFontFace};
    for (const char* pszFace : res::kDialogFontFallbacks)
        faces.insert(pszFace);
    EXPECT_EQ(faces.count(ToUtf8(font.GetFaceName())), 1u) << ToUtf8(font.GetFaceName());
    // The list control is compared with the dialog because a control made before the dialog's font
    // was set would keep the toolkit's default face.
    EXPECT_EQ(List().GetFont().GetFaceName(), font.GetFaceName()) << "the controls use it";
}

// The remembered folder gets four files: an archive of QX2 members, one of QX3 members, one
// holding a text file, and one that is no archive. The first two become rows, so the scan has to
// look inside the files and not go by their names.
TEST_F(ConverterDlgTest, StartsWithSettingsFileAndScansTheRememberedFolder)
{
    const std::string strQx2 = MakeQx2Archive("qx2.lzh", {kUma});
    // An archive of QX3 members, one without data members, and a file that is no archive.
    const std::string strQx3Member = m_tmp / "vyn_kis.qx3";
    WriteSampleMember(strQx3Member, kKis, true, 5);
    // The extension is in upper case on purpose: the scan must find the archive and show its name
    // with the case unchanged.
    MakeArchive((m_tmp / "in/qx3.LZH").string(), {strQx3Member});
    WriteFile(m_tmp / "readme.txt", "text");
    MakeArchive((m_tmp / "in/none.lzh").string(), {(m_tmp / "readme.txt").string()});
    WriteFile(m_tmp / "in/bad.lzh", "not an archive");

    // The settings are read while the dialog is being built, so the file and its parent folder
    // have to exist before Open().
    std::filesystem::create_directories(std::filesystem::path(IniPath()).parent_path());
    // The input path is written with a slash at its end. The expected row paths below have a
    // single slash between folder and name, so the scan must not add a second one.
    WriteFile(IniPath(), "[OUTPUT]\nPATH=/srv/out\n[INPUT]\nPATH=" + (m_tmp / "in/").string() +
                             "\n[OPTION]\nCOMPRESS=0\n");
    Open();
    EXPECT_EQ(ToUtf8(Edit().GetValue()), "/srv/out");
    EXPECT_FALSE(Check().GetValue());
    ASSERT_EQ(List().GetItemCount(), 2);
    std::vector<std::string> names;
    for (long i = 0; i < 2; ++i)
    {
        names.push_back(ToUtf8(List().GetItemText(i, 0)));
        EXPECT_TRUE(List().IsItemChecked(i));
        EXPECT_EQ(ToUtf8(List().GetItemText(i, 1)),
                  (m_tmp / "in").string() + "/" + ToUtf8(List().GetItemText(i, 0)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"qx2.lzh", "qx3.LZH"})) << "sorted by name";
}

// Covers an empty list and a list whose one row is unchecked. The output field is empty in both,
// so a message would appear if the dialog looked at the folder before the rows; the test fixes
// that order.
TEST_F(ConverterDlgTest, ExecuteWithoutCheckedRowDoesNothingEvenWithoutOutputFolder)
{
    Open();
    Edit().ChangeValue("");
    Click(*m_pDlg, res::kIdOk);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(m_pDlg->LastJobReport().ran);

    WriteFile(m_tmp / "a.lzh", "x");
    Drop(*m_pDlg, {(m_tmp / "a.lzh").string()});
    ASSERT_EQ(List().GetItemCount(), 1);
    List().CheckItem(0, false); // as the user's click does
    // The list control and the ArchiveList object behind it each hold a check state. The job asks
    // for checked archives, so the object has to follow a change made in the control.
    EXPECT_FALSE(m_pDlg->ArchiveList().Rows()[0].checked);
    Click(*m_pDlg, res::kIdOk);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(m_pDlg->IsShown());
}

TEST_F(ConverterDlgTest, ExecuteWithEmptyOutputFolderShowsTheMessageOnly)
{
    const std::string strArchive = MakeQx2Archive("sample.lzh", {kUma});
    Open();
    Drop(*m_pDlg, {strArchive});
    Edit().ChangeValue("");
    Click(*m_pDlg, res::kIdOk);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(ToUtf8(m_messages[0].text), "出力先を指定してください");
    EXPECT_EQ(ToUtf8(m_messages[0].caption), "確認");
    // The style is a set of bits, so single flags are tested with &; further flags in it would not
    // fail the test.
    EXPECT_TRUE(m_messages[0].style & wxICON_INFORMATION);
    EXPECT_TRUE(m_messages[0].style & wxOK);
    EXPECT_EQ(m_messages[0].pOwner, m_pDlg);
    // No archive was touched: the input folder holds the archive alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_tmp / "in"), {}), 1);
    EXPECT_TRUE(m_pDlg->IsShown());
}

// Enter runs the job wherever the focus is, except on a push button.
TEST_F(ConverterDlgTest, EnterAndTheDefaultButtonRunTheJob)
{
    Open();
    WriteFile(m_tmp / "a.lzh", "x");
    Drop(*m_pDlg, {(m_tmp / "a.lzh").string()});
    // With an empty output folder, each start of the job ends in one message box before any work
    // is done. The number of messages therefore counts the starts: 1 after the first key, 2 after
    // the second.
    Edit().ChangeValue("");
    auto* pDefault = dynamic_cast<wxButton*>(m_pDlg->FindWindow(res::kIdOk));
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(m_pDlg->GetDefaultItem(), pDefault);
    List().SetFocus();
    SendKey(*m_pDlg, WXK_RETURN);
    EXPECT_EQ(m_messages.size(), 1u) << "Enter is the job";
    // The keypad's Enter has a key code of its own, so handling WXK_RETURN alone would not cover
    // it.
    SendKey(*m_pDlg, WXK_NUMPAD_ENTER);
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(m_pDlg->IsShown());
}

enum class DropOn
{
    Dialog,
    List,
    Edit,
    CheckBox
};

// Runs the same drop on the dialog and on three of its controls. The parameter picks the window
// whose drop target is asked, so losing the target of one control fails that case alone.
class ConverterDropTest : public ConverterDlgTest, public ::testing::WithParamInterface<DropOn>
{
};

TEST_P(ConverterDropTest, DroppedFilesAddTheArchivesOnly)
{
    for (const char* pszName : {"a.lzh", "b.txt", "C.LZH"})
        WriteFile(m_tmp / pszName, std::string(1025, 'x'));
    Open();
    wxWindow* pTarget = m_pDlg;
    switch (GetParam())
    {
    case DropOn::Dialog:
        break;
    case DropOn::List:
        pTarget = &List();
        break;
    case DropOn::Edit:
        pTarget = &Edit();
        break;
    case DropOn::CheckBox:
        pTarget = &Check();
        break;
    }
    Drop(*pTarget, {m_tmp / "a.lzh", m_tmp / "b.txt", m_tmp / "C.LZH"});
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(ToUtf8(List().GetItemText(0, 0)), "a.lzh");
    // The rows come in the order of the drop, and C.LZH shows that the extension is matched
    // without regard to case.
    EXPECT_EQ(ToUtf8(List().GetItemText(1, 0)), "C.LZH");
    EXPECT_EQ(ToUtf8(List().GetItemText(1, 1)), (m_tmp / "C.LZH").string());
    // The files hold 1025 bytes, one more than 1024. The column shows "1 KB", so the size is not
    // rounded up to the next whole KB.
    EXPECT_EQ(ToUtf8(List().GetItemText(1, 2)), "1 KB");
    EXPECT_FALSE(List().GetItemText(1, 3).empty());
    EXPECT_TRUE(List().IsItemChecked(0));
    EXPECT_TRUE(List().IsItemChecked(1));
    // The returned count and the list of paths are separate results; the count is checked here,
    // the paths in the test of unique rows.
    std::vector<std::string> checked;
    EXPECT_EQ(m_pDlg->GetCheckedArchivePaths(checked), 2);
    EXPECT_TRUE(m_messages.empty()) << "b.txt is skipped without a message";

    // Clearing has to empty the control as well as the dialog's own count, since the two are asked
    // separately below.
    Click(*m_pDlg, res::kIdClearList);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(m_pDlg->GetArchiveCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(On, ConverterDropTest,
                         ::testing::Values(DropOn::Dialog, DropOn::List, DropOn::Edit,
                                           DropOn::CheckBox),
                         [](const auto& testCase) {
                             // Names the cases, so that a failure reads
                             // On/ConverterDropTest.DroppedFilesAddTheArchivesOnly/List and not a
                             // number. GoogleTest wants these names unique and made of letters,
                             // digits and underscores.
                             switch (testCase.param)
                             {
                             case DropOn::Dialog:
                                 return "Dialog";
                             case DropOn::List:
                                 return "List";
                             case DropOn::Edit:
                                 return "Edit";
                             case DropOn::CheckBox:
                                 return "CheckBox";
                             }
                             // Not reached for the four values above. It gives the function a
                             // result on the path behind the switch; a new enumerator needs a case
                             // of its own, because an empty name is not valid for a test.
                             return "";
                         });

TEST_F(ConverterDlgTest, ContentsDialogShowsTheSelectedArchiveInStoredOrder)
{
    const std::string strArchive = MakeQx2Archive("sample.lzh", {kUma, kKis});
    WriteFile(m_tmp / "other.lzh", "x");
    Open();
    Drop(*m_pDlg, {(m_tmp / "other.lzh").string(), strArchive});

    // No row selected: nothing opens.
    {
        // If a dialog did open, this callback would cancel it, so that Click returns and the test
        // fails at Done() instead of hanging in a modal loop. The block ends this watcher before
        // the next one is armed for the same dialog type.
        CWhenModal none(
            OnModal<CArchiveContentsDlg>([](CArchiveContentsDlg& dlg) { dlg.OnCancel(); }));
        Click(*m_pDlg, res::kIdShowContents);
        EXPECT_FALSE(none.Done());
    }

    // Row 1 is sample.lzh because other.lzh was dropped first. Selected and focused are set
    // together, as a user's click would leave the row.
    List().SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ASSERT_EQ(m_pDlg->ArchiveList().GetSelectedArchive(), 1);
    std::vector<std::string> shown;
    std::string strName;
    std::string strCaption;
    // The lambda runs inside the modal loop that the click below starts, so it copies what it
    // needs into the test's variables before it closes the dialog. Without the Esc at its end,
    // Click would not return.
    CWhenModal seen(OnModal<CArchiveContentsDlg>([&](CArchiveContentsDlg& dlg) {
        // The contents dialog uses the same control ids as the main dialog, but kIdArchiveList is
        // a list box here and a report list there. The lookup must start from `dlg`.
        auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(res::kIdArchiveList));
        auto* pEdit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(res::kIdOutputPath));
        for (unsigned i = 0; pList && i < pList->GetCount(); ++i)
            shown.push_back(ToUtf8(pList->GetString(i)));
        if (pEdit)
            strName = ToUtf8(pEdit->GetValue());
        strCaption = ToUtf8(dlg.GetTitle());
        SendKey(dlg, WXK_ESCAPE);
    }));
    Click(*m_pDlg, res::kIdShowContents);
    ASSERT_TRUE(seen.Done());
    // The archive was made with uma before kis, the reverse of alphabetical order, so a sorted
    // list would fail here.
    EXPECT_EQ(shown, (std::vector<std::string>{"vyn_uma.qx2", "vyn_kis.qx2"}));
    EXPECT_EQ(strName, "sample.lzh");
    EXPECT_EQ(strCaption, res::kContentsCaption);
}

TEST_F(ConverterDlgTest, JobConvertsThroughTheProgressDialogIntoTheNewArchive)
{
    const std::string strArchive = MakeQx2Archive("sample.lzh", {kUma, kKis});
    const std::string strOut     = m_tmp / "out";
    std::filesystem::create_directories(strOut);
    Open();
    Drop(*m_pDlg, {strArchive});
    Edit().ChangeValue(FromUtf8(strOut));
    Check().SetValue(true);
    // The whole job runs inside this call: extraction, conversion, packing and the summary. The
    // checks below therefore need no wait.
    Click(*m_pDlg, res::kIdOk);

    EXPECT_TRUE(m_messages.empty());
    ASSERT_EQ(m_summaries.size(), 1u);
    EXPECT_TRUE(m_summaries[0].bNotice) << "everything converted: the short notice";
    // One archive with two members gives the counts 1 and 2. The sentence is searched for within
    // the text, as other lines may stand around it.
    EXPECT_NE(m_summaries[0].strText.find("書庫 1 件、ファイル 2 件を変換しました。"),
              std::string::npos)
        << m_summaries[0].strText;
    const core::JobReport& report = m_pDlg->LastJobReport();
    ASSERT_TRUE(report.ran);
    EXPECT_TRUE(report.AllConverted());
    // The output archive takes the input's name with "qcv2_" in front: sample.lzh becomes
    // qcv2_sample.lzh.
    const std::string strPacked = strOut + "/qcv2_sample.lzh";
    ASSERT_TRUE(FileExists(strPacked));
    EXPECT_FALSE(FileExists(strOut + "/vyn_uma.qx3")) << "moved into the archive";
    std::vector<std::string> members;
    auto pArchiver = lha::MakeArchiver();
    // The call returns the number of members as well as filling the list, so an archive that
    // cannot be listed stops the test before the names are compared.
    ASSERT_EQ(core::ListArchiveMembers(strPacked, members, *pArchiver), 2);
    EXPECT_EQ(members, (std::vector<std::string>{"vyn_uma.qx3", "vyn_kis.qx3"}));
    // Nothing extracted is left beside the input archive.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_tmp / "in"), {}), 1);

    // The packed members are what the library makes of the inputs.
    const std::string strCheck = m_tmp / "check";
    std::filesystem::create_directories(strCheck);
    ASSERT_EQ(pArchiver->RunCommand({"e", strPacked, strCheck + "/", "*.*"}).code, 0);
    for (const char* pszKey : {"uma", "kis"})
    {
        const std::string strExpected = m_tmp / (std::string("expected_") + pszKey + ".qx3");
        const std::string strInput = m_tmp / ("src-sample.lzh/vyn_" + std::string(pszKey) + ".qx2");
        // Detaches the library's progress messages from any window before it is called directly,
        // without a job or a progress dialog around it.
        SetProgressMessage(nullptr, 0);
        // The output path comes before the input path, and 1 is the expected result. The output of
        // this direct call is the reference for the packed member of the same name.
        ASSERT_EQ(ConvertQx2ToQx3(-1, strExpected.c_str(), strInput.c_str()), 1);
        EXPECT_EQ(ReadFile(strCheck + "/vyn_" + pszKey + ".qx3"), ReadFile(strExpected)) << pszKey;
    }
    EXPECT_TRUE(m_pDlg->IsShown()) << "the dialog stays open after the job";
    EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(ConverterDlgTest, FailedMemberIsListedInTheSummary)
{
    // One QX2 member that converts and one QX3 member that does not. The file named vyn_kis.qx3
    // holds real QX3 data, so the failure is about its type and not about a damaged file.
    const std::string strArchive = MakeQx2Archive("mixed.lzh", {kUma}, "vyn_kis.qx3");
    const std::string strOut     = m_tmp / "out";
    std::filesystem::create_directories(strOut);
    Open();
    Drop(*m_pDlg, {strArchive});
    Edit().ChangeValue(FromUtf8(strOut));
    Check().SetValue(true);
    Click(*m_pDlg, res::kIdOk);

    EXPECT_TRUE(m_messages.empty());
    ASSERT_EQ(m_summaries.size(), 1u);
    EXPECT_FALSE(m_summaries[0].bNotice);
    ASSERT_EQ(m_summaries[0].rows.size(), 1u) << "converted members are not listed";
    const SummaryRow& row = m_summaries[0].rows[0];
    EXPECT_EQ(row.archiveName, "mixed.lzh");
    EXPECT_EQ(row.member, "vyn_kis.qx3");
    EXPECT_EQ(row.reason, res::kFailureNotKnownType);
    EXPECT_EQ(row.archivePath, strArchive);
    std::vector<std::string> members;
    auto pArchiver = lha::MakeArchiver();
    // A failed member does not stop the pack: the archive is still made and holds the one member
    // that converted.
    ASSERT_EQ(core::ListArchiveMembers(strOut + "/qcv2_mixed.lzh", members, *pArchiver), 1);
    EXPECT_EQ(members, (std::vector<std::string>{"vyn_uma.qx3"}));
}

// A symbolic link of the output archive's name: the summary says the pack failed because it is
// one; the link and its target stay as they were.
TEST_F(ConverterDlgTest, OutputArchiveThatIsASymbolicLinkIsNamedInTheSummary)
{
    const std::string strArchive = MakeQx2Archive("linked.lzh", {kUma});
    const std::string strOut     = m_tmp / "out";
    std::filesystem::create_directories(strOut);
    WriteFile(m_tmp / "target.txt", "the user's own");
    std::filesystem::create_symlink(m_tmp / "target.txt", strOut + "/qcv2_linked.lzh");
    Open();
    Drop(*m_pDlg, {strArchive});
    Edit().ChangeValue(FromUtf8(strOut));
    Check().SetValue(true);
    Click(*m_pDlg, res::kIdOk);

    ASSERT_EQ(m_summaries.size(), 1u);
    ASSERT_EQ(m_summaries[0].rows.size(), 1u);
    const SummaryRow& row = m_summaries[0].rows[0];
    EXPECT_EQ(row.member, "qcv2_linked.lzh");
    // The row's reason is put together from the general text for a failed pack and the cause in
    // full-width brackets. The test builds the same string from the two resources, so a change in
    // either wording does not break it.
    EXPECT_EQ(row.reason,
              std::string(res::kJobSummaryPackFailed) + "（" + res::kProblemSymbolicLink + "）");
    // is_symlink looks at the name itself and does not follow it. If the pack had replaced the
    // link by a regular archive, this would fail even with the target's content intact.
    EXPECT_TRUE(std::filesystem::is_symlink(strOut + "/qcv2_linked.lzh"));
    EXPECT_EQ(ReadFile(m_tmp / "target.txt"), "the user's own");
}

// The output archive cannot be written for want of space: the summary's row says so.
TEST_F(ConverterDlgTest, PackThatRanOutOfSpaceSaysWhyInTheSummary)
{
    const std::string strArchive = MakeQx2Archive("full.lzh", {kUma});
    // Room in the output folder for the converted member (uma records keep their length) but
    // not for the archive beside it: the records compress to about half, far more than 64 KiB.
    const auto nMember = std::filesystem::file_size(m_tmp / "src-full.lzh" / "vyn_uma.qx2");
    // The size is given in KiB, with the division rounding down: a member of 600000 bytes gives
    // 585 + 64 = 649 KiB. The spare 64 KiB leaves room for the folder and the rounding, yet must
    // stay smaller than the finished archive, or the pack would succeed.
    tovra::test::CTmpfsMount mount(static_cast<unsigned>(nMember / 1024 + 64));
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Why();
    Open();
    Drop(*m_pDlg, {strArchive});
    Edit().ChangeValue(FromUtf8(mount.Path()));
    Check().SetValue(true);
    Click(*m_pDlg, res::kIdOk);

    ASSERT_EQ(m_summaries.size(), 1u);
    ASSERT_EQ(m_summaries[0].rows.size(), 1u);
    const SummaryRow& row = m_summaries[0].rows[0];
    EXPECT_EQ(row.member, "qcv2_full.lzh");
    EXPECT_EQ(row.reason,
              std::string(res::kJobSummaryPackFailed) + "（" + res::kProblemNoSpace + "）");
    // An archive that was begun and could not be finished must not stay under the final name,
    // where it could be taken for a complete one.
    EXPECT_FALSE(std::filesystem::exists(mount / "qcv2_full.lzh"));
}

// The output folder is checked before anything starts: a missing one is created when the user
// agrees; a file in its place or a folder that cannot be written gives one message and no job.
enum class OutputCase
{
    MissingCreate,
    MissingDecline,
    NotAFolder,
    NotWritable,
};

// The four cases share one flow: prepare the output path, click once, expect exactly one message.
// They differ in the preparation, the answer given and whether a job ran.
class ConverterOutputTest : public ConverterDlgTest,
                            public ::testing::WithParamInterface<OutputCase>
{
};

TEST_P(ConverterOutputTest, CheckedBeforeTheJob)
{
    const std::string strArchive = MakeQx2Archive("sample.lzh", {kUma});
    // Two levels are missing, "out" and "deeper" in it, so in the case where the user agrees the
    // parent folder has to be created too.
    std::string strOut           = m_tmp / "out/deeper";
    switch (GetParam())
    {
    case OutputCase::MissingCreate:
        m_nAnswer = wxID_YES;
        break;
    case OutputCase::MissingDecline:
        m_nAnswer = wxID_NO;
        break;
    case OutputCase::NotAFolder:
        std::filesystem::create_directories(m_tmp / "out");
        // The last part of the path is now a regular file, which exists but cannot hold the
        // output. Its content is compared afterwards to show that it was not overwritten.
        WriteFile(strOut, "a file");
        break;
    case OutputCase::NotWritable:
        // Mode 0555 does not keep root from writing, so under root this case would run a job
        // instead of giving the message.
        if (::geteuid() == 0)
            GTEST_SKIP() << "every folder is writable for root";
        std::filesystem::create_directories(strOut);
        ::chmod(strOut.c_str(), 0555);
        break;
    }
    Open();
    Drop(*m_pDlg, {strArchive});
    Edit().ChangeValue(FromUtf8(strOut));
    Click(*m_pDlg, res::kIdOk);
    ASSERT_EQ(m_messages.size(), 1u);
    const std::string strText = ToUtf8(m_messages[0].text);
    const bool bRan           = m_pDlg->LastJobReport().ran;
    switch (GetParam())
    {
    case OutputCase::MissingCreate:
        EXPECT_EQ(strText, res::kOutputMissingAsk);
        EXPECT_TRUE(m_messages[0].style & wxYES_NO);
        EXPECT_TRUE(std::filesystem::is_directory(strOut));
        EXPECT_TRUE(bRan);
        // The compress box is not touched in this test. Without a settings file the option starts
        // on, which is why an archive and not a loose file is expected.
        EXPECT_TRUE(FileExists(strOut + "/qcv2_sample.lzh"));
        break;
    case OutputCase::MissingDecline:
        EXPECT_EQ(strText, res::kOutputMissingAsk);
        EXPECT_FALSE(std::filesystem::exists(strOut));
        EXPECT_FALSE(bRan);
        break;
    case OutputCase::NotAFolder:
        // rfind with position 0 can match only at the start of the string, so a result of 0 means
        // that the text begins with this message. The same idiom is used for prefixes further
        // down.
        EXPECT_EQ(strText.rfind(res::kOutputNotFolder, 0), 0u) << strText;
        EXPECT_NE(strText.find(strOut), std::string::npos) << "names the folder";
        EXPECT_FALSE(bRan);
        EXPECT_EQ(ReadFile(strOut), "a file");
        break;
    case OutputCase::NotWritable:
        EXPECT_EQ(strText.rfind(res::kOutputNotWritable, 0), 0u) << strText;
        EXPECT_FALSE(bRan);
        ::chmod(strOut.c_str(), 0755);
        break;
    }
    if (!bRan)
    {
        EXPECT_TRUE(m_summaries.empty());
        // A default-made directory_iterator is the end of the range, so the distance is the number
        // of entries. Names beginning with a dot are counted too, so a hidden folder left behind
        // would be noticed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_tmp / "in"), {}), 1)
            << "nothing was extracted";
    }
}

INSTANTIATE_TEST_SUITE_P(Case, ConverterOutputTest,
                         ::testing::Values(OutputCase::MissingCreate, OutputCase::MissingDecline,
                                           OutputCase::NotAFolder, OutputCase::NotWritable),
                         [](const auto& testCase) {
                             switch (testCase.param)
                             {
                             case OutputCase::MissingCreate:
                                 return "MissingCreate";
                             case OutputCase::MissingDecline:
                                 return "MissingDecline";
                             case OutputCase::NotAFolder:
                                 return "NotAFolder";
                             case OutputCase::NotWritable:
                                 return "NotWritable";
                             }
                             return "";
                         });

// The library's converter, with a hook before each conversion (the stop button is pressed from
// there, in the middle of a real job).
class CHookedConverter : public core::IConverter
{
  public:
    // Takes the callback that runs ahead of each conversion. The real converter is made here and
    // does the work, so the job sees genuine results and genuine stops.
    explicit CHookedConverter(std::function<void(int)> before)
        : m_pReal(core::MakeLibraryConverter()), m_before(std::move(before))
    {
    }
    HWND SetProgressMessage(HWND hWnd, UINT nMsg) override
    {
        // Has to be passed on: the real converter sends its progress to the window named here, and
        // the object around it sends none itself.
        return m_pReal->SetProgressMessage(hWnd, nMsg);
    }
    int ConvertQx2ToQx3(int nType, const std::string& strQx3, const std::string& strQx2) override
    {
        // Calls are numbered from 0 over both directions together. The callback runs before the
        // real conversion starts, so a stop pressed in call 1 meets a conversion that is still to
        // come, while that of call 0 has already finished.
        m_before(m_nCalls++);
        return m_pReal->ConvertQx2ToQx3(nType, strQx3, strQx2);
    }
    int ConvertQx3ToQx2(int nType, const std::string& strQx3, const std::string& strQx2) override
    {
        m_before(m_nCalls++);
        return m_pReal->ConvertQx3ToQx2(nType, strQx3, strQx2);
    }

  private:
    std::unique_ptr<core::IConverter> m_pReal;
    std::function<void(int)> m_before;
    int m_nCalls = 0;
};

// 中止 during the conversion of the first archive: the conversion under way ends and its partial
// output is removed, no pack is made, the second archive is not started, no private folder is
// left, and the summary says what was not done. Esc and the close box mean the same.
enum class StopBy
{
    Button,
    Escape,
    CloseBox
};

class ConverterStopTest : public ConverterDlgTest, public ::testing::WithParamInterface<StopBy>
{
};

TEST_P(ConverterStopTest, StopDuringTheConversionLeavesNothing)
{
    // Three members, so that the stop in the second one leaves a third that must not start. Type 1
    // is "kyu" in kKeys; the second archive is there to show that it is not reached.
    const std::string strFirst  = MakeQx2Archive("first.lzh", {kUma, kKis, 1});
    const std::string strSecond = MakeQx2Archive("second.lzh", {kKis});
    const std::string strOut    = m_tmp / "out";
    std::filesystem::create_directories(strOut);
    ConverterServices services = Services();
    std::vector<std::string> shown;
    bool bMainDisabled  = false;
    bool bWaitCursor    = false;
    // m_pDlg is read when the callback runs, not when it is made, because the dialog is built
    // after the services. The locals are captured by reference, which holds as the conversions run
    // within the Click below.
    services.pConverter = std::make_unique<CHookedConverter>([&](int nCall) {
        CProgressDlg* pProgress = m_pDlg->ProgressWindow();
        ASSERT_NE(pProgress, nullptr) << "the archive's window is there during its conversions";
        shown.push_back(pProgress->ArchiveLine() + " | " + pProgress->FileLine());
        bMainDisabled = !m_pDlg->IsEnabled();
        bWaitCursor   = m_pDlg->GetCursor().IsOk();
        // Call 0 is let through, so one member has been converted by the time of the stop. That
        // puts a finished file at stake, and not just a partial one.
        if (nCall != 1)
            return;
        switch (GetParam())
        {
        case StopBy::Button:
            Click(*pProgress, res::kIdCancel);
            break;
        case StopBy::Escape:
            SendKey(*pProgress, WXK_ESCAPE);
            break;
        case StopBy::CloseBox:
            // Close() returns false when the window refuses to go. The job still uses the progress
            // window at this point, so the close box may only ask for the stop.
            EXPECT_FALSE(pProgress->Close()) << "the window stays until the job lets it go";
            break;
        }
    });
    // Built here instead of by Open(), because Open() makes its own default services. They are
    // moved, as the converter inside is held by a unique_ptr.
    m_pDlg              = new CConverterDlg(nullptr, std::move(services));
    m_pDlg->Show();
    ASSERT_TRUE(WaitFor([this] { return m_pDlg->IsShownOnScreen(); }));
    Drop(*m_pDlg, {strFirst, strSecond});
    Edit().ChangeValue(FromUtf8(strOut));
    Check().SetValue(true);
    Click(*m_pDlg, res::kIdOk);

    // Two entries mean calls 0 and 1 were made. The second is recorded before its own stop is
    // pressed; a third entry would mean that the job went on.
    ASSERT_EQ(shown.size(), 2u) << "the third member and the second archive were not started";
    EXPECT_EQ(shown[0], strFirst + " | 変換中: vyn_uma.qx2");
    EXPECT_EQ(shown[1], strFirst + " | 変換中: vyn_kis.qx2");
    EXPECT_TRUE(bMainDisabled);
    EXPECT_TRUE(bWaitCursor);
    EXPECT_EQ(m_pDlg->ProgressWindow(), nullptr);
    EXPECT_TRUE(m_pDlg->IsEnabled());
    EXPECT_TRUE(m_pDlg->LastJobReport().stopped);
    ASSERT_EQ(m_pDlg->LastJobReport().archives.size(), 2u);
    // The unreached archive still has its entry in the report, so the summary can name it instead
    // of passing over it.
    EXPECT_EQ(m_pDlg->LastJobReport().archives[1].outcome, core::ArchiveOutcome::NotReached);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(strOut), {}), 0)
        << "no pack, no converted file, no partial output, no lock file";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_tmp / "in"), {}), 2)
        << "no private folder left beside the archives";
    ASSERT_EQ(m_summaries.size(), 1u);
    EXPECT_FALSE(m_summaries[0].bNotice);
    EXPECT_EQ(m_summaries[0].strText.rfind(res::kJobStoppedHeader, 0), 0u);
    std::vector<std::string> rows;
    for (const SummaryRow& row : m_summaries[0].rows)
        rows.push_back(row.archiveName + " " + row.member + " " + row.reason);
    // The first row stands for the archive itself and has an empty member name, hence two spaces:
    // "first.lzh" + " " + "" + " " + reason. vyn_uma.qx2 is listed as stopped although its
    // conversion had finished, because no archive was packed from it.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        std::string("first.lzh  ") + res::kArchiveStoppedConvert,
                        std::string("first.lzh vyn_uma.qx2 ") + res::kFailureStopped,
                        std::string("first.lzh vyn_kis.qx2 ") + res::kFailureStopped,
                        std::string("first.lzh vyn_kyu.qx2 ") + res::kFailureStopped,
                        std::string("second.lzh  ") + res::kArchiveNotReached}));
}

INSTANTIATE_TEST_SUITE_P(By, ConverterStopTest,
                         ::testing::Values(StopBy::Button, StopBy::Escape, StopBy::CloseBox),
                         [](const auto& testCase) {
                             switch (testCase.param)
                             {
                             case StopBy::Button:
                                 return "Button";
                             case StopBy::Escape:
                                 return "Escape";
                             case StopBy::CloseBox:
                                 return "CloseBox";
                             }
                             return "";
                         });

// The project's archiver, with a look at each progress report of its extraction and pack (the
// stop button is pressed from there, in the middle of a real job).
class CSpyArchiver : public lha::IArchiver
{
  public:
    using Look =
        std::function<void(core::JobPhase, const std::string&, std::uint64_t, std::uint64_t)>;
    // `look` is called after each progress report with the phase, the member, the bytes done and
    // the total.
    explicit CSpyArchiver(Look look) : m_pReal(lha::MakeArchiver()), m_look(std::move(look)) {}

    lha::CommandResult Extract(const lha::ExtractRequest& request,
                               const lha::CommandHooks* hooks) override
    {
        // The wrapped hooks are a local object whose address is passed down. They need to live
        // only until Extract returns, which the local does; Pack works the same way.
        const lha::CommandHooks spied = Spy(core::JobPhase::Extracting, hooks);
        return m_pReal->Extract(request, &spied);
    }
    lha::CommandResult Pack(const lha::PackRequest& request,
                            const lha::CommandHooks* hooks) override
    {
        const lha::CommandHooks spied = Spy(core::JobPhase::Packing, hooks);
        return m_pReal->Pack(request, &spied);
    }
    lha::ListResult List(const std::string& archive) override { return m_pReal->List(archive); }
    // Passed on without the spy. Progress from plain commands is not reported to the callback,
    // since no phase is known for them.
    lha::CommandResult RunCommand(const std::vector<std::string>& args,
                                  const lha::CommandHooks* hooks) override
    {
        return m_pReal->RunCommand(args, hooks);
    }
    lha::ArchiveHandle OpenArchive(const std::string& path) override
    {
        return m_pReal->OpenArchive(path);
    }
    void CloseArchive(lha::ArchiveHandle handle) override { m_pReal->CloseArchive(handle); }
    int FindFirst(lha::ArchiveHandle handle, const std::string& pattern,
                  lha::MemberInfo& info) override
    {
        return m_pReal->FindFirst(handle, pattern, info);
    }
    int FindNext(lha::ArchiveHandle handle, lha::MemberInfo& info) override
    {
        return m_pReal->FindNext(handle, info);
    }
    std::string LastError(lha::ArchiveHandle handle) override { return m_pReal->LastError(handle); }

  private:
    // Makes hooks that report to the original ones and to the callback. The copy carries over the
    // other hooks, such as those by which the job stops the archiver; replacing them all would cut
    // the job off. The lambda keeps the `hooks` pointer, so the result must not outlive the call
    // it was made for.
    lha::CommandHooks Spy(core::JobPhase phase, const lha::CommandHooks* hooks)
    {
        lha::CommandHooks spied;
        if (hooks != nullptr)
            spied = *hooks;
        spied.onProgress = [this, phase, hooks](const std::string& member, std::uint64_t done,
                                                std::uint64_t total) {
            // The job's own handler runs first. When the callback then reads the progress window,
            // the window already shows this report and not the one before it.
            if (hooks != nullptr && hooks->onProgress)
                hooks->onProgress(member, done, total);
            m_look(phase, member, done, total);
        };
        return spied;
    }

    std::unique_ptr<lha::IArchiver> m_pReal;
    Look m_look;
};

// The archive's window is there while it is extracted and packed, names the phase and the member
// and its file bar follows the bytes; 中止 in the middle of either phase leaves nothing in the
// output folder and no private folder, and the summary names the phase.
class ConverterPhaseTest : public ConverterDlgTest,
                           public ::testing::WithParamInterface<core::JobPhase>
{
};

TEST_P(ConverterPhaseTest, WindowFollowsThePhaseAndStopsInIt)
{
    const core::JobPhase stopIn  = GetParam();
    // 1000 records per member instead of the usual 300 give larger members. The checks below need
    // at least three extraction reports and two different positions of the bar.
    const std::string strArchive = MakeQx2Archive("big.lzh", {kUma, kKis}, {}, 1000);
    const std::string strOut     = m_tmp / "out";
    std::filesystem::create_directories(strOut);
    ConverterServices services = Services();
    // A set for the lines, since the same text comes with many reports, and a vector for the bar,
    // since there each report's value counts.
    std::map<core::JobPhase, std::set<std::string>> lines;
    std::map<core::JobPhase, std::vector<int>> bars;
    bool bWindowAlways = true;
    bool bStopped      = false;
    services.pArchiver = std::make_unique<CSpyArchiver>(
        [&](core::JobPhase phase, const std::string&, std::uint64_t done, std::uint64_t total) {
            // The window is looked up anew in each report, because the progress dialog exists only
            // for part of the main dialog's life. A missing or hidden window is noted in a flag
            // and checked after the job.
            CProgressDlg* pProgress = m_pDlg->ProgressWindow();
            if (pProgress == nullptr || !pProgress->IsShown())
            {
                bWindowAlways = false;
                return;
            }
            if (bStopped)
                return; // the window says "中止しています..." until the archiver has stopped
            lines[phase].insert(pProgress->FileLine());
            bars[phase].push_back(
                dynamic_cast<wxGauge*>(pProgress->FindWindow(res::kIdFileBar))->GetValue());
            // Stops at the first report with half of the bytes done or more: for a total of 1000,
            // done = 499 gives 998 and goes on, done = 500 gives 1000 and stops. Multiplying
            // avoids the rounding of total / 2.
            if (phase == stopIn && !bStopped && done * 2 >= total)
            {
                // Set before the click, so that reports arriving from then on are no longer
                // recorded; the window's line has changed to the stopping text and would not match
                // the expected prefix.
                bStopped = true;
                Click(*pProgress, res::kIdCancel);
            }
        });
    m_pDlg = new CConverterDlg(nullptr, std::move(services));
    m_pDlg->Show();
    ASSERT_TRUE(WaitFor([this] { return m_pDlg->IsShownOnScreen(); }));
    Drop(*m_pDlg, {strArchive});
    Edit().ChangeValue(FromUtf8(strOut));
    Check().SetValue(true);
    Click(*m_pDlg, res::kIdOk);

    EXPECT_TRUE(bWindowAlways) << "the window is there at every progress report";
    ASSERT_TRUE(bStopped);
    const std::string strPrefix =
        stopIn == core::JobPhase::Extracting ? "展開中: vyn_" : "書庫化中: vyn_";
    ASSERT_FALSE(lines[stopIn].empty());
    for (const std::string& strLine : lines[stopIn])
        EXPECT_EQ(strLine.rfind(strPrefix, 0), 0u) << strLine;
    // When the stop comes in the packing phase, extraction has run to its end and both member
    // names must have been shown. When it comes during extraction, the second member may not have
    // been reached, so nothing is claimed.
    if (stopIn == core::JobPhase::Packing)
    {
        EXPECT_EQ(lines[core::JobPhase::Extracting],
                  (std::set<std::string>{"展開中: vyn_uma.qx2", "展開中: vyn_kis.qx2"}));
    }
    // The bar moved with the bytes of the members.
    const std::vector<int>& moved = bars[core::JobPhase::Extracting];
    ASSERT_GE(moved.size(), 3u);
    EXPECT_GE(std::set<int>(moved.begin(), moved.end()).size(), 2u) << "the bar moved";

    EXPECT_TRUE(m_pDlg->LastJobReport().stopped);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(strOut), {}), 0)
        << "nothing in the output folder";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_tmp / "in"), {}), 1)
        << "no private folder beside the archive";
    ASSERT_EQ(m_summaries.size(), 1u);
    ASSERT_FALSE(m_summaries[0].rows.empty());
    // The first row is the archive's own, and its reason tells the phase. The rows of the members
    // may follow it.
    EXPECT_EQ(m_summaries[0].rows[0].reason, stopIn == core::JobPhase::Extracting
                                                 ? res::kArchiveStoppedExtract
                                                 : res::kArchiveStoppedPack);
    EXPECT_EQ(m_pDlg->ProgressWindow(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(In, ConverterPhaseTest,
                         ::testing::Values(core::JobPhase::Extracting, core::JobPhase::Packing),
                         [](const auto& testCase) {
                             return testCase.param == core::JobPhase::Extracting ? "Extracting"
                                                                                 : "Packing";
                         });

// The same archive dropped twice is one row; Delete removes the selected row and selects the
// next; the file dialog adds every file chosen.
TEST_F(ConverterDlgTest, RowsAreUniqueAndDeleteRemovesTheSelectedOne)
{
    for (const char* pszName : {"a.lzh", "b.lzh", "c.lzh"})
        WriteFile(m_tmp / pszName, "x");
    Open();
    // Rows a and b come from this drop. The second drop and the file dialog offer both again in
    // other ways and add one new file, c, which makes the expected count 3.
    Drop(*m_pDlg, {m_tmp / "a.lzh", m_tmp / "b.lzh"});
    // The folder "x" does not exist, so the second path cannot be compared through the file system
    // as it stands. It has to be reduced as text, x/../b.lzh to b.lzh, before it is seen to be a
    // duplicate.
    Drop(*m_pDlg, {m_tmp / "a.lzh", (m_tmp / "x/../b.lzh").string()});
    SetFileDialogHook([&](const FileDialogRequest&) {
        wxArrayString paths;
        paths.Add(FromUtf8((m_tmp / "b.lzh").string()));
        paths.Add(FromUtf8((m_tmp / "c.lzh").string()));
        return paths;
    });
    Click(*m_pDlg, res::kIdSelectFiles);
    SetFileDialogHook({});
    ASSERT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(m_pDlg->GetArchiveCount(), 3);

    List().SetItemState(1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                        wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // Row 1, b.lzh, is selected at this point. The list's key event is made by hand and sent to
    // the list, so the test does not depend on keyboard focus.
    wxListEvent key(wxEVT_LIST_KEY_DOWN, res::kIdArchiveList);
    key.m_code = WXK_DELETE;
    key.SetEventObject(&List());
    List().GetEventHandler()->ProcessEvent(key);
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(ToUtf8(List().GetItemText(0, 0)), "a.lzh");
    EXPECT_EQ(ToUtf8(List().GetItemText(1, 0)), "c.lzh");
    // -1 asks for the name of the selected row. After b.lzh is gone, c.lzh has moved up to row 1,
    // and the selection must be on it so that Delete can be pressed again.
    EXPECT_EQ(m_pDlg->ArchiveList().GetArchiveName(-1), "c.lzh") << "the next row is selected";
    std::vector<std::string> paths;
    m_pDlg->GetCheckedArchivePaths(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{m_tmp / "a.lzh", m_tmp / "c.lzh"}));
}

// The size and time columns take their widest texts in the dialog font; the rows show their
// full path as a tooltip; names with control bytes show them escaped.
TEST_F(ConverterDlgTest, ColumnsFitTheirTextsAndRowsShowTheirPath)
{
    const std::string strPlain = m_tmp / "plain.lzh";
    WriteFile(strPlain, "x");
    // A line feed is a legal byte in a POSIX file name. Shown as it is, it could break the row's
    // text and make it look like something else.
    const std::string strControl = m_tmp / "fake\nline.lzh";
    WriteFile(strControl, "x");
    Open();
    Drop(*m_pDlg, {strPlain, strControl});
    // Pairs of column and a wide text for it. 5242880 KB is 5 GiB, a size far beyond a usual
    // archive; the other is a full date and time.
    for (const auto& [nColumn, pszText] : std::vector<std::pair<int, const char*>>{
             {2,          "5242880 KB"},
             {3, "2026/12/20 09:57:22"}
    })
    {
        // Strictly wider than the text alone, because the cell needs some margin around it or the
        // end of the text would be cut off.
        EXPECT_GT(List().GetColumnWidth(nColumn), List().GetTextExtent(pszText).x)
            << "column " << nColumn;
    }
    EXPECT_EQ(ToUtf8(List().GetItemText(1, 0)), "fake\\nline.lzh") << "the line feed is shown";
    EXPECT_EQ(m_pDlg->ArchiveList().GetArchivePath(1), strControl) << "the row keeps the real path";

    // The list draws its rows in an inner window, and that window gets the mouse events and
    // carries the tooltip. An event sent to the list control itself would not test this.
    wxWindow* pRows = ListRowsWindow(List());
    ASSERT_NE(pRows, nullptr);
    // The top of the rows' window is the first row.
    wxMouseEvent motion(wxEVT_MOTION);
    motion.SetPosition(wxPoint(10, 3));
    motion.SetEventObject(pRows);
    pRows->GetEventHandler()->ProcessEvent(motion);
    ASSERT_NE(pRows->GetToolTip(), nullptr);
    EXPECT_EQ(ToUtf8(pRows->GetToolTip()->GetTip()), strPlain);
}

// The summary of 200 archives that failed, with long paths, fits two thirds of the screen; the
// list scrolls and OK is in sight; Esc closes it.
TEST_F(ConverterDlgTest, SummaryOfManyFailuresFitsTheScreen)
{
    // The report is filled in by hand, so the layout can be tested with 200 failures without
    // running a job or making any archive.
    core::JobReport report;
    report.ran = true;
    for (int i = 0; i < 200; ++i)
    {
        core::ArchiveReport archive;
        archive.archivePath = "/home/user/受信/2026年12月/取引先データ/月次/第" +
                              std::to_string(i) + "回/vyn_" + std::to_string(i) +
                              "_a_rather_long_name_of_an_archive.lzh";
        archive.outcome = core::ArchiveOutcome::Skipped;
        report.archives.push_back(archive);
    }
    Open();
    // A local object with the main dialog as its parent. It is destroyed at the end of this test,
    // before TearDown deletes the parent; a parent deletes the children it still has, so the order
    // matters.
    CJobSummaryDlg dlg(m_pDlg, report, "/srv/out");
    ASSERT_EQ(dlg.Rows().size(), 200u);
    wxRect frame, ok, client, list;
    // Sizes are taken while the dialog is shown, when its layout is done. The rectangles of OK and
    // the list are relative to the dialog's client area, as is `client`, so they can be compared;
    // `frame` is in screen coordinates and is compared with the display.
    CWhenModal look(OnModal<CJobSummaryDlg>([&](CJobSummaryDlg& shown) {
        frame  = shown.GetScreenRect();
        client = wxRect(shown.GetClientAreaOrigin(), shown.GetClientSize());
        ok     = shown.FindWindow(wxID_OK)->GetRect();
        list   = shown.FindWindow(CJobSummaryDlg::kIdRows)->GetRect();
        SendKey(shown, WXK_ESCAPE);
    }));
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    ASSERT_TRUE(look.Done());
    const wxRect area = wxDisplay(0u).GetClientArea();
    // Two thirds in whole numbers: on a screen area of 1280 by 1024 the limits are 853 and 682.
    // Multiplying first keeps the division from losing more than the last fraction.
    EXPECT_LE(frame.width, area.width * 2 / 3) << "on " << area.width << "x" << area.height;
    EXPECT_LE(frame.height, area.height * 2 / 3);
    EXPECT_TRUE(area.Contains(frame));
    EXPECT_TRUE(client.Contains(ok)) << "OK is in sight";
    EXPECT_TRUE(client.Contains(list));
    EXPECT_LE(list.GetBottom(), ok.y);
}

// After a job in which everything converted: the notice's button opens the output folder; a
// folder that cannot be opened gives a message.
TEST_F(ConverterDlgTest, NoticeOpensTheOutputFolder)
{
    // The smallest report that gives the notice: one archive converted, with one converted member.
    // The counts in the text, 1 and 1, come from it.
    core::JobReport report;
    report.ran = true;
    core::ArchiveReport archive;
    archive.archivePath = "/data/a.lzh";
    archive.outcome     = core::ArchiveOutcome::Converted;
    core::MemberReport member;
    member.name      = "vyn_uma.qx2";
    member.converted = true;
    archive.members.push_back(member);
    report.archives.push_back(archive);
    Open();
    CJobSummaryDlg dlg(m_pDlg, report, "/srv/out");
    ASSERT_TRUE(dlg.IsNotice());
    EXPECT_EQ(dlg.Text(), "変換が終わりました。\n書庫 1 件、ファイル 1 件を変換しました。");
    std::vector<wxString> opened;
    bool bOpens = true;
    // The hook reads bOpens by reference, so the second call fails without a new hook being set.
    // It is removed before the locals it refers to go out of scope.
    SetOpenFolderHook([&](const wxString& folder) {
        opened.push_back(folder);
        return bOpens;
    });
    dlg.OnOpenOutputFolder();
    bOpens = false;
    dlg.OnOpenOutputFolder();
    SetOpenFolderHook({});
    EXPECT_EQ(opened, (std::vector<wxString>{"/srv/out", "/srv/out"}));
    // Two attempts and one message: the first, which succeeded, must stay silent.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(ToUtf8(m_messages[0].text), res::kOpenOutputFailed);
}

// Under a Japanese locale the system's own texts (GTK's) are Japanese; numbers keep their "C"
// form whatever the locale.
TEST(LocaleTest, TheEnvironmentsLocaleIsSetNumbersStayC)
{
    // The value is copied at once, because a later setenv may invalidate the pointer that getenv
    // returned. The null test is kept apart, since an unset variable must be unset again at the
    // end and not set to an empty text.
    const char* pszOld       = std::getenv("LC_ALL");
    const std::string strOld = pszOld ? pszOld : "";
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    std::unique_ptr<wxLocale> pLocale = SetUpLocale();
    // setlocale with a null pointer asks for the current setting without changing it. The answers
    // are copied into strings, as later calls may overwrite the returned buffer.
    const std::string strMessages     = std::setlocale(LC_MESSAGES, nullptr);
    const std::string strNumeric      = std::setlocale(LC_NUMERIC, nullptr);
    // dgettext returns the message id itself when it has no translation, so a result other than
    // "_Cancel" proves that the toolkit's Japanese texts were found.
    const std::string strCancel       = dgettext("gtk30", "_Cancel");
    // The values are collected first, then the locale object and the environment are put back, and
    // only then are the results judged. Neither a skip nor a failure can leave the Japanese locale
    // to the tests that follow.
    pLocale.reset();
    if (pszOld)
        setenv("LC_ALL", strOld.c_str(), 1);
    else
        unsetenv("LC_ALL");
    if (strMessages.rfind("ja_JP", 0) != 0)
        GTEST_SKIP() << "the ja_JP.UTF-8 locale is not installed (scripts/setup makes it)";
    EXPECT_EQ(strNumeric, "C");
    EXPECT_NE(strCancel, "_Cancel") << "GTK's own texts are translated";
}

enum class CloseBy
{
    Escape,
    CloseBox,
    CloseButton,
    WindowMenu
};

class ConverterCloseTest : public ConverterDlgTest, public ::testing::WithParamInterface<CloseBy>
{
};

// Each way of closing must give the same return code and the same settings file. The edit, the
// check box and the list are changed first, so that the file cannot match by keeping its defaults.
TEST_P(ConverterCloseTest, SavesTheSettingsAndEnds)
{
    WriteFile(m_tmp / "a.lzh", "x");
    std::filesystem::create_directories(m_tmp / "last");
    WriteFile(m_tmp / "last/y.lzh", "x");
    // This dialog is a local one with a modal run of its own, and m_pDlg stays null. List(),
    // Edit() and Check() must not be used here; the controls are looked up in the dialog that the
    // callback receives.
    CConverterDlg dlg(nullptr, Services());
    CWhenModal close(OnModal<CConverterDlg>([&](CConverterDlg& shown) {
        auto* pEdit  = dynamic_cast<wxTextCtrl*>(shown.FindWindow(res::kIdOutputPath));
        auto* pCheck = dynamic_cast<wxCheckBox*>(shown.FindWindow(res::kIdCompress));
        pEdit->ChangeValue("/srv/converted");
        pCheck->SetValue(false);
        wxArrayString files;
        files.Add(FromUtf8((m_tmp / "a.lzh").string()));
        // The last file added decides the input folder that is saved: a.lzh lies in the base
        // folder, y.lzh in "last", and the file written at the close names "last/".
        files.Add(FromUtf8((m_tmp / "last/y.lzh").string()));
        shown.OnDropFiles(files);
        switch (GetParam())
        {
        case CloseBy::Escape:
            SendKey(shown, WXK_ESCAPE);
            break;
        case CloseBy::CloseBox:
            shown.Close();
            break;
        case CloseBy::CloseButton:
            Click(shown, res::kIdCancel);
            break;
        case CloseBy::WindowMenu: {
            // The menu's close item carries the id of the close button but arrives as a menu
            // event, so it needs handling of its own beside the button's.
            wxCommandEvent command(wxEVT_MENU, res::kIdCancel);
            command.SetEventObject(&shown);
            shown.ProcessWindowEvent(command);
            break;
        }
        }
    }));
    EXPECT_EQ(dlg.ShowModal(), res::kIdCancel);
    ASSERT_TRUE(close.Done());
    // The whole file is compared, with its sections, their order and the slash at the end of the
    // input path. The start-up test writes a file of this same form and reads it back through the
    // dialog.
    EXPECT_EQ(ReadFile(IniPath()), "[OUTPUT]\nPATH=/srv/converted\n[INPUT]\nPATH=" +
                                       (m_tmp / "last/").string() + "\n[OPTION]\nCOMPRESS=0\n");
}

INSTANTIATE_TEST_SUITE_P(Way, ConverterCloseTest,
                         ::testing::Values(CloseBy::Escape, CloseBy::CloseBox, CloseBy::CloseButton,
                                           CloseBy::WindowMenu),
                         [](const auto& testCase) {
                             switch (testCase.param)
                             {
                             case CloseBy::Escape:
                                 return "Escape";
                             case CloseBy::CloseBox:
                                 return "CloseBox";
                             case CloseBy::CloseButton:
                                 return "CloseButton";
                             case CloseBy::WindowMenu:
                                 return "WindowMenu";
                             }
                             return "";
                         });

TEST_F(ConverterDlgTest, WindowMenuEndsWithSeparatorAndTheVersionItem)
{
    Open();
    // The caller owns the menu it gets, so the unique_ptr deletes it at the end of the test.
    std::unique_ptr<wxMenu> pMenu(m_pDlg->CreateWindowMenu());
    const size_t nCount = pMenu->GetMenuItemCount();
    ASSERT_GE(nCount, 2u);
    // Positions count from 0: in a menu of 3 items the separator is at 1 and the version item at
    // 2. The check for at least two items above keeps nCount - 2 from wrapping round, as the type
    // is unsigned.
    EXPECT_TRUE(pMenu->FindItemByPosition(nCount - 2)->IsSeparator());
    wxMenuItem* pAbout = pMenu->FindItemByPosition(nCount - 1);
    EXPECT_EQ(pAbout->GetId(), res::kIdmAboutBox);
    EXPECT_EQ(ToUtf8(pAbout->GetItemLabel()), res::kAboutMenuItem);
    // The menu's "&A" is the menu's own: nothing of the dialog takes Alt+A but the check box.
    EXPECT_EQ(m_pDlg->GetAcceleratorTable()->IsOk(), false);

    std::string strCaption;
    CWhenModal about(OnModal<CAboutDlg>([&](CAboutDlg& dlg) {
        strCaption = ToUtf8(dlg.GetTitle());
        Click(dlg, res::kIdOk);
    }));
    // Sent as the menu would send it, without opening the menu. The call returns once the version
    // dialog is closed, which the watcher above does by pressing its OK.
    wxCommandEvent command(wxEVT_MENU, res::kIdmAboutBox);
    command.SetEventObject(m_pDlg);
    m_pDlg->ProcessWindowEvent(command);
    ASSERT_TRUE(about.Done());
    EXPECT_EQ(strCaption, res::kAboutCaption);
}

} // namespace
} // namespace tovra::ui::test

namespace tovra::ui::test
{
namespace
{

// Button 1001: the file dialog with the program's title, filter and default extension; the chosen
// file becomes a row, a cancelled dialog adds nothing.
TEST_F(ConverterDlgTest, FileDialogAddsTheChosenArchive)
{
    WriteFile(m_tmp / "x.lzh", "x");
    Open();
    std::vector<FileDialogRequest> requests;
    wxArrayString answer;
    answer.Add(FromUtf8((m_tmp / "x.lzh").string()));
    bool bBusy = false;
    // `answer` is read by reference at each call: one path for the first click, an empty array for
    // the second, which stands for a cancelled dialog. The wait cursor is asked for inside the
    // hook, as that is the time when the file dialog would be open.
    SetFileDialogHook([&](const FileDialogRequest& request) {
        requests.push_back(request);
        bBusy = wxIsBusy();
        return answer;
    });
    Click(*m_pDlg, res::kIdSelectFiles);
    answer.clear();
    Click(*m_pDlg, res::kIdSelectFiles);
    SetFileDialogHook({});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ToUtf8(requests[0].title), res::kOpenFileTitle);
    EXPECT_EQ(ToUtf8(requests[0].filter), res::kOpenFileFilter);
    EXPECT_EQ(ToUtf8(requests[0].defaultExt), "lzh");
    EXPECT_EQ(requests[0].pOwner, m_pDlg);
    EXPECT_TRUE(bBusy) << "the wait cursor is on while the file dialog is open";
    // The wait cursor is counted, so a branch that turns it on without turning it off, for
    // instance after a cancel, would still be seen here.
    EXPECT_FALSE(wxIsBusy());
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(ToUtf8(List().GetItemText(0, 1)), (m_tmp / "x.lzh").string());
}

// Button 1004: the folder chooser opens on the edit's folder; a confirmed folder replaces the
// edit's text, a cancelled one changes nothing, and the settings file is not touched.
TEST_F(ConverterDlgTest, FolderChooserStartsOnTheEditsFolder)
{
    Open();
    Edit().ChangeValue("/srv/before");
    std::vector<wxString> initial;
    wxString answer = "/srv/chosen";
    SetFolderDialogHook([&](const FolderDialogRequest& request) {
        initial.push_back(request.initialPath);
        return answer;
    });
    Click(*m_pDlg, res::kIdBrowseOutput);
    EXPECT_EQ(Edit().GetValue(), "/srv/chosen");
    // An empty text stands for a cancelled chooser. The field must keep "/srv/chosen", and the
    // second request must start from it, which shows that the field and not the settings file
    // supplies the folder.
    answer.clear();
    Click(*m_pDlg, res::kIdBrowseOutput);
    SetFolderDialogHook({});
    EXPECT_EQ(Edit().GetValue(), "/srv/chosen");
    EXPECT_EQ(initial, (std::vector<wxString>{"/srv/before", "/srv/chosen"}));
    EXPECT_FALSE(FileExists(IniPath()));
}

// The application object's run: the main dialog modally, ends with it and returns 0; the settings
// lie under the program's own name.
TEST_F(ConverterDlgTest, ApplicationRunsTheMainDialogAndReturnsZero)
{
    bool bShown = false;
    CWhenModal close(OnModal<CConverterDlg>([&](CConverterDlg& dlg) {
        // The icons are counted while the dialog is open, because RunMainDialog makes the dialog
        // itself and the test has no other hold on it. Esc then ends the modal run so that the
        // call can return.
        bShown = ToUtf8(dlg.GetTitle()) == res::kMainCaption && dlg.GetIcons().GetIconCount() == 2;
        SendKey(dlg, WXK_ESCAPE);
    }));
    EXPECT_EQ(RunMainDialog(*wxTheApp), 0);
    EXPECT_TRUE(close.Done());
    EXPECT_TRUE(bShown);
    EXPECT_TRUE(FileExists(core::MakeIniPath())) << core::MakeIniPath();
}

// Real key presses and clicks through the display (XTest). They move the one pointer and the
// keyboard focus of the display, so CTest runs them one at a time.
class RealInputTest : public ConverterDlgTest
{
  protected:
    // The dialog with the keyboard focus of the display. Without a window manager the focus
    // stays where the last program put it, so the dialog asks for it until it has it.
    void Activate()
    {
        ASSERT_TRUE(WaitFor([this] {
            if (m_pDlg->IsActive())
                return true;
            // Repeated at each poll until the dialog is active, since a single request may be lost
            // before the window is ready to take the focus.
            m_pDlg->Raise();
            return false;
        })) << "the dialog did not get the keyboard focus";
    }
};

TEST_F(RealInputTest, SpaceTogglesTheFocusedRowsCheckBox)
{
    for (const char* pszName : {"a.lzh", "b.lzh"})
        WriteFile(m_tmp / pszName, "x");
    Open();
    Drop(*m_pDlg, {m_tmp / "a.lzh", m_tmp / "b.lzh"});
    Activate();
    wxUIActionSimulator sim;
    wxRect row;
    // The rectangle is relative to the list's client area, so the point is turned into screen
    // coordinates before the pointer is moved there.
    ASSERT_TRUE(List().GetItemRect(1, row));
    // A click on the size column selects the row without touching its check box.
    sim.MouseMove(List().ClientToScreen(wxPoint(row.x + 250, row.y + row.height / 2)));
    sim.MouseClick();
    // Simulated input travels through the display and arrives as later events, unlike SendKey and
    // Click. Each step has to be waited for before the next one builds on it.
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->ArchiveList().GetSelectedArchive() == 1; }));
    ASSERT_TRUE(List().IsItemChecked(1));
    sim.Char(WXK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return !List().IsItemChecked(1); }));
    // The control's own check state is not enough: the job reads the rows of the object behind it,
    // so both are checked after a real key.
    EXPECT_FALSE(m_pDlg->ArchiveList().Rows()[1].checked);
    EXPECT_TRUE(List().IsItemChecked(0)) << "only the focused row";
    sim.Char(WXK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return List().IsItemChecked(1); }));
    EXPECT_TRUE(m_pDlg->ArchiveList().Rows()[1].checked);
    EXPECT_TRUE(m_messages.empty()) << "Space is no activation of the job";
}

TEST_F(RealInputTest, AltAIsTheCheckBoxMnemonic)
{
    Open();
    Activate();
    wxUIActionSimulator sim;
    // The click puts the focus into the list. Alt+A then has to reach the check box as a mnemonic
    // from another control, and not as a key typed into a focused check box.
    sim.MouseMove(List().GetScreenRect().GetPosition() + wxPoint(20, 60));
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return m_pDlg->HasFocus() || wxWindow::FindFocus() != nullptr; }));
    ASSERT_TRUE(Check().GetValue());
    sim.Char('a', wxMOD_ALT);
    EXPECT_TRUE(WaitFor([&] { return !Check().GetValue(); })) << "Alt+A toggles the check box";
    EXPECT_EQ(FindShown<CAboutDlg>(), nullptr) << "and opens no version dialog";
}

// The window menu opens by right click, the Menu key and Shift+F10.
TEST_F(RealInputTest, WindowMenuOpensByMouseAndKeyboard)
{
    WriteFile(m_tmp / "a.lzh", "x");
    Open();
    Drop(*m_pDlg, {m_tmp / "a.lzh"});
    Activate();
    wxUIActionSimulator sim;
    int nOpened = 0;
    std::vector<int> items;
    // Counts each opening and notes the number of items. An open popup menu holds the input, so
    // the Esc that closes it is posted with CallAfter to come after the opening. Skip() lets the
    // dialog's own handling go on.
    m_pDlg->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        ++nOpened;
        if (wxMenu* pMenu = event.GetMenu())
            items.push_back(static_cast<int>(pMenu->GetMenuItemCount()));
        wxTheApp->CallAfter([&sim] { sim.Char(WXK_ESCAPE); });
        event.Skip();
    });
    sim.MouseMove(List().GetScreenRect().GetPosition() + wxPoint(250, 60));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return nOpened == 1; })) << "right click";
    // A plain click back on the list, so that the dialog has the focus again before the Menu key
    // is sent; a key goes to whatever window is focused.
    sim.MouseClick();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() != nullptr; }));
    sim.Char(WXK_MENU);
    ASSERT_TRUE(WaitFor([&] { return nOpened == 2; })) << "Menu key";
    sim.Char(WXK_F10, wxMOD_SHIFT);
    ASSERT_TRUE(WaitFor([&] { return nOpened == 3; })) << "Shift+F10";
    EXPECT_EQ(items, (std::vector<int>{3, 3, 3}));
    EXPECT_TRUE(m_pDlg->IsShown());
}

// A real drag of a file onto the edit field through the display: the archive becomes a row and
// the field's text stays as it was (the edit does not take the file's name as text).
TEST_F(RealInputTest, FileDraggedOntoTheEditFieldBecomesARow)
{
    WriteFile(m_tmp / "dragged.lzh", "x");
    Open();
    Edit().ChangeValue("/srv/out");
    Activate();
    wxUIActionSimulator sim;
    // A point near the dialog's corner, on the dialog itself and not on a control, since the
    // handler that starts the drag is bound to the dialog's own button press.
    const wxPoint from = m_pDlg->ClientToScreen(wxPoint(10, 5));
    const wxRect edit  = Edit().GetScreenRect();
    const wxPoint to   = edit.GetPosition() + wxPoint(edit.width / 2, edit.height / 2);
    int nStep          = 0;
    wxTimer mover;
    // DoDragDrop does not return until the drag is over, so the pointer has to be moved from a
    // timer that fires inside its loop.
    mover.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Move in small steps, as a hand does, then let go over the edit field.
        ++nStep;
        // With 200 pixels to go, step 5 is 100 pixels along and step 10 is on the target. Step 11
        // only waits, which gives the field time to accept the drag before the button is let go in
        // step 12.
        if (nStep <= 10)
            sim.MouseMove(from + (to - from) * nStep / 10);
        else if (nStep == 12)
        {
            sim.MouseUp();
            mover.Stop();
        }
    });
    // The drag starts from the button press, as a file manager starts it.
    int nDragResult = -1;
    // The timer is started before DoDragDrop, as nothing after that call runs during the drag. -1
    // is not a wxDragResult, so a change of nDragResult shows that the drag ended, with whatever
    // result.
    m_pDlg->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent&) {
        wxFileDataObject data;
        data.AddFile(FromUtf8((m_tmp / "dragged.lzh").string()));
        wxDropSource source(data, m_pDlg);
        mover.Start(30);
        nDragResult = source.DoDragDrop(wxDrag_CopyOnly);
    });
    sim.MouseMove(from);
    sim.MouseDown();
    ASSERT_TRUE(WaitFor([&] { return nDragResult != -1; })) << "no drag";
    ASSERT_TRUE(WaitFor([&] { return List().GetItemCount() == 1; }));
    EXPECT_EQ(ToUtf8(List().GetItemText(0, 1)), (m_tmp / "dragged.lzh").string());
    EXPECT_EQ(Edit().GetValue(), "/srv/out");
}

// A double click on a row opens the contents dialog of that row.
TEST_F(RealInputTest, DoubleClickOpensTheContentsOfTheRow)
{
    const std::string strArchive = MakeQx2Archive("sample.lzh", {kUma, kKis});
    WriteFile(m_tmp / "other.lzh", "x");
    Open();
    Drop(*m_pDlg, {(m_tmp / "other.lzh").string(), strArchive});
    Activate();
    std::string strName;
    std::vector<std::string> shown;
    // The dialog opens while WaitFor is handling events, so this callback runs inside that wait.
    // It reads the members and then cancels, which lets the wait go on to see Done().
    CWhenModal seen(OnModal<CArchiveContentsDlg>([&](CArchiveContentsDlg& dlg) {
        strName = dlg.m_strArchiveName;
        shown   = dlg.m_arrMembers;
        dlg.OnCancel();
    }));
    wxUIActionSimulator sim;
    wxRect row;
    ASSERT_TRUE(List().GetItemRect(1, row));
    sim.MouseMove(List().ClientToScreen(wxPoint(row.x + 250, row.y + row.height / 2)));
    sim.MouseDblClick();
    ASSERT_TRUE(WaitFor([&] { return seen.Done(); })) << "no contents dialog";
    EXPECT_EQ(strName, "sample.lzh");
    EXPECT_EQ(shown, (std::vector<std::string>{"vyn_uma.qx2", "vyn_kis.qx2"}));
    EXPECT_EQ(m_pDlg->ArchiveList().GetSelectedArchive(), 1);
}

// The contents dialog starts on its one tab stop, "閉じる"; Tab passes over the list box and the
// read-only edit, which have no tab stop, and Enter presses it.
TEST_F(RealInputTest, ContentsDialogTabsOnlyToItsButton)
{
    CArchiveContentsDlg dlg(nullptr);
    // Name and members are given before ShowModal, because the dialog fills its controls from them
    // when it starts.
    dlg.m_strArchiveName = "sample.lzh";
    dlg.m_arrMembers     = {"vyn_uma.qx2"};
    wxUIActionSimulator sim;
    std::vector<int> focus;
    int nKeys = 0;
    // Counts the keys that have arrived, so that the loop below can wait for each Tab. Skip() is
    // needed: without it the key would end here and the focus could not move.
    dlg.Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        ++nKeys;
        event.Skip();
    });
    CWhenModal drive(OnModal<CArchiveContentsDlg>([&](CArchiveContentsDlg& shown) {
        EXPECT_TRUE(WaitFor([&] {
            if (shown.IsActive())
                return true;
            shown.Raise();
            return false;
        }));
        // The focus is noted before each of the two Tabs and once after them, which makes three
        // entries. As the button is the one tab stop, each Tab must bring the focus back to it.
        for (int i = 0; i < 2; ++i)
        {
            wxWindow* pFocus = wxWindow::FindFocus();
            focus.push_back(pFocus ? pFocus->GetId() : 0);
            sim.Char(WXK_TAB);
            EXPECT_TRUE(WaitFor([&] { return nKeys == i + 1; }));
            WaitFor([] { return true; }); // the navigation that follows the key
        }
        wxWindow* pFocus = wxWindow::FindFocus();
        focus.push_back(pFocus ? pFocus->GetId() : 0);
        sim.Char(WXK_RETURN);
    }));
    EXPECT_EQ(dlg.ShowModal(), res::kIdCancel) << "Enter presses the focused 閉じる";
    EXPECT_EQ(focus, (std::vector<int>{res::kIdCancel, res::kIdCancel, res::kIdCancel}));
}

// In the output folder field Enter and Esc reach the field (and its input method) first; what
// the input method leaves runs the job and closes the dialog as everywhere else.
TEST_F(RealInputTest, EnterAndEscapeInTheOutputFieldRunTheJobAndClose)
{
    WriteFile(m_tmp / "a.lzh", "x");
    Open();
    Drop(*m_pDlg, {m_tmp / "a.lzh"});
    // The empty field makes Enter end in the message box, so the start of the job can be seen
    // without an archive being converted. It also means that the text typed later is the field's
    // whole content.
    Edit().ChangeValue("");
    Activate();
    wxUIActionSimulator sim;
    const wxRect edit = Edit().GetScreenRect();
    sim.MouseMove(edit.GetPosition() + wxPoint(edit.width / 2, edit.height / 2));
    sim.MouseClick();
    // The focus is compared with the field itself, not merely tested for existence, because the
    // keys below must pass through the edit control to prove anything.
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == &Edit(); }));
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return m_messages.size() == 1; })) << "Enter in the field is the job";
    EXPECT_EQ(ToUtf8(m_messages[0].text), "出力先を指定してください");
    sim.Text("/srv/typed");
    ASSERT_TRUE(WaitFor([&] { return Edit().GetValue() == "/srv/typed"; }));
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !m_pDlg->IsShown(); })) << "Esc in the field closes";
    // Closing writes the settings with the text as it was typed. The search for part of the file
    // is enough here; the close test compares the full content.
    EXPECT_NE(ReadFile(IniPath()).find("PATH=/srv/typed"), std::string::npos);
    // Still the one message from Enter: Esc closed the dialog without starting the job a second
    // time.
    EXPECT_EQ(m_messages.size(), 1u);
}

} // namespace
} // namespace tovra::ui::test
