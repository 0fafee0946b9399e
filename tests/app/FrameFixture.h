#pragma once

// The main window under test: created as start-up creates it, with every
// modal dialog caught before it is shown (recorded, answered for the user).

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include "CanvasWnd.h"
#include "MainFrame.h"
#include "ModernImageHandlers.h"
#include "TestBooks.h"
#include "TestPictures.h"
#include "WxTest.h"
#include "ZtkWriter.h"

// Readable failure messages for the toolkit's strings.
inline void PrintTo(const wxString& text, std::ostream* os)
{
    *os << '"' << text.utf8_string() << '"';
}

namespace frametest {

constexpr char kEmptyTitle[] = "ZTK Viewer";
// The longest a command waits for its page to be prepared.
constexpr int kPatienceMs = 30000;

// Catches every modal dialog before it is shown: records it and answers for
// the user, after letting onEnter look at (or fill in) the dialog.
class CDialogCatcher : public wxModalDialogHook
{
public:
    struct SShown
    {
        wxString message;
        wxString caption;
        long style;
        wxWindow* parent;  // the window it is centred on; none for the screen
    };

    CDialogCatcher() { Register(); }
    ~CDialogCatcher() override { Unregister(); }

    std::vector<SShown> shown;
    int answer = wxID_OK;
    std::function<void(wxDialog*)> onEnter;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            shown.push_back({box->GetMessage(), box->GetCaption(), box->GetMessageDialogStyle(), dialog->GetParent()});
        else
            shown.push_back({wxString(), dialog->GetTitle(), dialog->GetWindowStyle(), dialog->GetParent()});
        if (onEnter)
            onEnter(dialog);
        return answer;
    }
};

// What one command writes to standard error.
inline std::string StderrOf(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

class FrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPictureHandlers();
        m_frame = new MainFrame();
        m_frame->Build();
        // Every command shows its page as the reader sees it once it is
        // ready; tests of the page being prepared set no patience.
        m_frame->SetPatience(kPatienceMs);
        wxtest::ProcessEvents(50);
    }

    void TearDown() override
    {
        wxWeakRef<MainFrame> frame(m_frame);
        if (frame && !frame->IsBeingDeleted())
            frame->Destroy();
        wxTheApp->ProcessIdle();
        EXPECT_FALSE(frame) << "the frame outlived its test";
        // Workers let go with the book still decode on the toolkit; the
        // program must not end under them.
        EXPECT_TRUE(CPagePreparer::WaitForRunningWorkers(30000));
    }

    std::string Book(const std::string& name, int count)
    {
        const std::string path = m_dir.File(name);
        const bool written = name.find(".zip") != std::string::npos ? WriteZipBook(path, count)
                                                                     : WriteZtkBook(path, count, 2);
        EXPECT_TRUE(written) << path;
        return path;
    }

    // A ZTK book of the pages given, named pN.png.
    std::string BookOf(const std::vector<std::vector<unsigned char>>& pages)
    {
        SZtkBook book;
        for (size_t i = 0; i < pages.size(); ++i)
            book.entries.push_back({L"p" + std::to_wstring(i) + L".png", pages[i]});
        const std::string path = m_dir.File("book.ztk");
        EXPECT_EQ(ZtkWriteBook(book, path.c_str()), 1);
        return path;
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }

    // A key pressed with the focus on the canvas, as the canvas receives it.
    void Key(int code, bool control = false, bool shift = false)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.m_controlDown = control;
        event.m_shiftDown = shift;
        event.SetEventObject(m_frame->GetCanvas());
        m_frame->GetCanvas()->ProcessWindowEvent(event);
    }

    wxString Status() const { return m_frame->GetStatusBar()->GetStatusText(0); }
    // The second field: the page's entry name and picture size, the book's title.
    wxString Notes() const { return m_frame->GetStatusBar()->GetStatusText(1); }

    // "name (position/count) - ZTK Viewer" in the status bar and the caption.
    void ExpectTitle(const wxString& text)
    {
        EXPECT_EQ(Status(), text);
        EXPECT_EQ(m_frame->GetTitle(), text);
    }

    // The colour at the centre of the canvas as the screen shows it.
    wxColour CentreColour()
    {
        wxtest::ProcessEvents(30);
        CanvasWnd* canvas = m_frame->GetCanvas();
        const wxPoint centre = canvas->ClientToScreen(wxPoint(0, 0)) + canvas->GetClientSize() / 2;
        return ScreenColourAt(centre.x, centre.y);
    }

    void ExpectPageShown(int index)
    {
        const wxColour shown = CentreColour();
        EXPECT_TRUE(NearColour(shown, PageColour(index)))
            << "page " << index + 1 << " expected, screen shows " << shown.GetAsString(wxC2S_HTML_SYNTAX);
    }

    CTempDir m_dir;
    MainFrame* m_frame = nullptr;
    CDialogCatcher m_dialogs;
};

}  // namespace frametest
