// Every dialog is built from its template: each control with its id at its dialog-unit position
// and size in the dialog font, in template order, the client area the template's size.
#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "AboutDlg.h"
#include "ArchiveContentsDlg.h"
#include "ConverterDlg.h"
#include "DialogBuilder.h"
#include "ProgressDlg.h"
#include "UiTestSupport.h"

namespace tovra::ui::test
{
namespace
{

// The progress run needs some converter to exist. This one does no work: it hands the window
// handle back and answers 0 to both conversions, which is enough for a dialog that is only built
// and measured.
class CNullConverter : public core::IConverter
{
  public:
    HWND SetProgressMessage(HWND hWnd, UINT) override { return hWnd; }
    int ConvertQx2ToQx3(int, const std::string&, const std::string&) override { return 0; }
    int ConvertQx3ToQx2(int, const std::string&, const std::string&) override { return 0; }
};

enum class Dialog
{
    Main,
    About,
    Contents,
    Progress
};

class TemplateTest : public ::testing::TestWithParam<Dialog>
{
  protected:
    // Runs before Make builds the dialog, so settings looked up through XDG_CONFIG_HOME come from
    // the test's own folder and not from the user's.
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_folder.Path().c_str(), 1); }

    // Builds the dialog named by the test parameter without showing it; the caller owns it. The
    // null at the end is reached only by a value outside the enum.
    std::unique_ptr<CTemplateDlg> Make()
    {
        switch (GetParam())
        {
        case Dialog::Main: {
            ConverterServices services;
            services.strIniPath = m_folder / "tovra.ini";
            return std::make_unique<CConverterDlg>(nullptr, std::move(services));
        }
        case Dialog::About:
            return std::make_unique<CAboutDlg>(nullptr);
        case Dialog::Contents:
            return std::make_unique<CArchiveContentsDlg>(nullptr);
        case Dialog::Progress:
            return std::make_unique<CProgressDlg>(nullptr, m_run);
        }
        return nullptr;
    }

    CTempFolder m_folder;
    CNullConverter m_converter;
    // Declared after m_converter because members are built in that order and destroyed in reverse:
    // the converter exists before the run takes it and is still there when the run goes away.
    core::CProgressRun m_run{m_converter};
};

TEST_P(TemplateTest, ControlsStandWhereTheTemplateSays)
{
    std::unique_ptr<CTemplateDlg> pDlg     = Make();
    const res::DialogTemplate& dlgTemplate = pDlg->Template();
    wxWindow* p                            = pDlg.get();
    EXPECT_EQ(ToUtf8(pDlg->GetTitle()), dlgTemplate.caption);
    // The conversion uses the dialog's own font, so the expected pixels follow whatever font
    // metrics the machine has instead of being fixed numbers.
    EXPECT_EQ(pDlg->GetClientSize(), wxDLG_UNIT(p, wxSize(dlgTemplate.cx, dlgTemplate.cy)));
    EXPECT_EQ(pDlg->GetFont().GetPointSize(), dlgTemplate.fontPoints);

    const wxWindowList& children = pDlg->GetChildren();
    // ASSERT stops the test here on a mismatch. The loop below takes one template entry per child,
    // so an extra child would read past the end of the controls.
    ASSERT_EQ(children.size(), dlgTemplate.controlCount);
    size_t nIndex = 0;
    for (wxWindow* pControl : children)
    {
        // The index moves on here, before the trace is made, so the trace counts controls from 1.
        const res::ControlTemplate& ct = dlgTemplate.controls[nIndex++];
        SCOPED_TRACE("control " + std::to_string(nIndex) + " id " + std::to_string(ct.id));
        // Controls with kIdStatic are told apart by their place in the order alone, so their id is
        // not compared.
        if (ct.id != res::kIdStatic)
        {
            EXPECT_EQ(pControl->GetId(), ct.id) << "template order is creation (tab) order";
        }
        EXPECT_EQ(pControl->GetPosition(), wxDLG_UNIT(p, wxPoint(ct.x, ct.y)));
        const wxSize size = wxDLG_UNIT(p, wxSize(ct.cx, ct.cy));
        if (ct.kind == res::ControlKind::Icon)
        {
            // An icon is expected at 32 by 32 pixels whatever size its template entry gives.
            EXPECT_EQ(pControl->GetSize(), wxSize(32, 32));
        }
        else if (ct.kind == res::ControlKind::StaticText || ct.kind == res::ControlKind::CheckBox)
        {
            // A one-line text may have grown to the right into free space, never smaller.
            EXPECT_EQ(pControl->GetSize().y, size.y);
            EXPECT_GE(pControl->GetSize().x, size.x);
        }
        else
        {
            EXPECT_EQ(pControl->GetSize(), size);
        }
        if (ct.text != nullptr)
        {
            EXPECT_EQ(ToUtf8(pControl->GetLabel()), ct.text);
        }
    }
    // No two controls overlap.
    for (wxWindow* pA : children)
    {
        for (wxWindow* pB : children)
        {
            // Comparing the addresses takes each pair once and never a control with itself: three
            // controls give three checks, not nine.
            if (pA < pB)
            {
                EXPECT_FALSE(pA->GetRect().Intersects(pB->GetRect()))
                    << pA->GetId() << " and " << pB->GetId();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TemplateTest,
                         ::testing::Values(Dialog::Main, Dialog::About, Dialog::Contents,
                                           Dialog::Progress),
                         [](const auto& testCase) {
                             // The returned text becomes part of the test's name, so it must be
                             // unique and made of letters, digits or underscores.
                             switch (testCase.param)
                             {
                             case Dialog::Main:
                                 return "Main102";
                             case Dialog::About:
                                 return "About100";
                             case Dialog::Contents:
                                 return "Contents129";
                             case Dialog::Progress:
                                 return "Progress130";
                             }
                             return "";
                         });

} // namespace
} // namespace tovra::ui::test
