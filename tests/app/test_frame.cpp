// The main window on real archives under a real display: construction, menus
// and shortcuts, opening, every navigation command, keys, wheel, drop and the
// dialogs (caught before they are shown, so no test waits on one).

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>

#include "FrameFixture.h"
#include "SettingsFile.h"
#include "ZtkWriter.h"

namespace {

using namespace frametest;

// A frame built by the fixture with nothing open: the empty title, no file name, a count of 0 and
// a current index of -1, the same values a failed open is expected to leave behind.
TEST_F(FrameTest, StartsEmptyWithItsBarsAndDropTargets)
{
    EXPECT_EQ(m_frame->GetTitle(), kEmptyTitle);
    EXPECT_EQ(m_frame->GetName(), "frame");
    EXPECT_EQ(m_frame->GetSize(), wxSize(800, 600));
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_EQ(m_frame->GetWindowStyle() & wxDEFAULT_FRAME_STYLE, wxDEFAULT_FRAME_STYLE);
    EXPECT_EQ(m_frame->GetFileName(), "");
    EXPECT_EQ(m_frame->GetCount(), 0);
    EXPECT_EQ(m_frame->GetCurrent(), -1);

    const wxStatusBar* status = m_frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetName(), "status_line");
    // Two status fields; Status() is what later tests read to see menu help and whether a command
    // rewrote the bar.
    EXPECT_EQ(status->GetFieldsCount(), 2);
    EXPECT_EQ(status->GetId(), 0);
    EXPECT_EQ(Status(), "");

    // The canvas is the only content window and fills the client area.
    CanvasWnd* canvas = m_frame->GetCanvas();
    EXPECT_EQ(canvas->GetParent(), m_frame);
    EXPECT_EQ(canvas->GetName(), "panel");
    // The canvas's size equals the frame's client size, so nothing else takes room beside it.
    EXPECT_EQ(canvas->GetSize(), m_frame->GetClientSize());
    EXPECT_NE(m_frame->GetDropTarget(), nullptr);
    EXPECT_NE(canvas->GetDropTarget(), nullptr);

    // Centring is checked from the frame's position plus half its 800 x 600 size: on a 1920 x 1080
    // display the frame must sit at (560, 240), so its centre (960, 540) is within one pixel of
    // the display's.
    const wxRect screen(0, 0, wxGetDisplaySize().x, wxGetDisplaySize().y);
    const wxPoint centre = m_frame->GetRect().GetPosition() + wxSize(400, 300);
    EXPECT_NEAR(centre.x, screen.width / 2, 1);
    EXPECT_NEAR(centre.y, screen.height / 2, 1);
}

// The menus as a reader meets them: each item found by its menu and label,
// highlighted (its help in the status bar) and chosen, from page 3 of 25.
TEST_F(FrameTest, MenuItemsDoWhatTheirLabelsSay)
{
    // One row per menu item: position is the 1-based page after choosing it, and fitMode is what
    // GetFitMode must then answer, 1 for fitted and 0 for real size.
    struct SItem
    {
        const char* menu;
        const char* label;
        const char* help;
        int position;  // after choosing it
        int fitMode;
    };
    // Traced from page 3: Next gives 4, Previous 2, Next 10 gives 13, Previous 10 is clamped to 1
    // because 3 - 10 falls before the first page, and the two View items leave the page at 3.
    const SItem items[] = {
        {"Action", "Next image", "Move to next image", 4, 1},
        {"Action", "Previous image", "Move to previous image", 2, 1},
        {"Action", "Next 10 image", "Move to next 10 image", 13, 1},
        {"Action", "Previous 10 image", "Move to previous 10 image", 1, 1},
        {"Action", "First image", "Move to first image", 1, 1},
        {"Action", "Last image", "Move to last image", 25, 1},
        {"View", "Original size", "1:1 Real size", 3, 0},
        {"View", "Fit size", "Stretch or shirink image to fit size", 3, 1},
    };
    wxMenuBar* bar = m_frame->GetMenuBar();
    // Five menus in this order; the View menu's index 2 is relied on elsewhere.
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    const char* titles[] = {"&File", "&Action", "&View", "&Bookmarks", "&Help"};
    for (size_t m = 0; m < 5; ++m)
        EXPECT_EQ(bar->GetMenuLabel(m), titles[m]);
    ASSERT_TRUE(m_frame->OpenFile(Book("book.ztk", 25)));
    for (const SItem& want : items) {
        SCOPED_TRACE(want.label);
        // Each item starts again from index 2, page 3, so no row depends on the one before it.
        m_frame->GoToPage(2);
        const int id = bar->FindMenuItem(want.menu, want.label);
        ASSERT_NE(id, wxNOT_FOUND);
        // A synthetic highlight event stands for the pointer resting on the item; the frame must
        // answer by writing the item's help to the status bar.
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, id);
        m_frame->ProcessWindowEvent(highlight);
        EXPECT_EQ(Status(), want.help);
        Command(id);
        // Positions in the table are 1-based, GetCurrent is 0-based, hence the minus one.
        EXPECT_EQ(m_frame->GetCurrent(), want.position - 1);
        EXPECT_EQ(m_frame->GetCanvas()->GetFitMode(), want.fitMode);
        if (want.fitMode == 1)  // at real size the small page lies in the top-left corner
            ExpectPageShown(want.position - 1);
    }
    // The toolkit's stock items: quitting and the about box.
    EXPECT_EQ(bar->FindMenuItem("File", "Quit"), wxID_EXIT);
    EXPECT_EQ(bar->FindMenuItem("Help", "About"), wxID_ABOUT);
    // The Test item's message box is caught rather than shown, so exactly one record with its text
    // must appear.
    Command(bar->FindMenuItem("File", "Test..."));
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].message, "Just test");
}

// The shortcuts of the menu items, also in the frame's own table, which
// answers wherever the focus is.
TEST_F(FrameTest, ShortcutsThatParse)
{
    struct SShortcut
    {
        int id;
        int flags;
        // A row with key 0 asserts that the item's label yields no parsed accelerator, as for the
        // stock Quit and About items.
        int key;  // 0: the label carries no shortcut that parses
    };
    const SShortcut table[] = {
        {wxID_OPEN, wxACCEL_CTRL, 'O'},       {ID_TEST, wxACCEL_CTRL, 'T'},
        {wxID_EXIT, 0, 0},       {ID_NEXT_IMAGE, 0, WXK_PAGEDOWN},
        {ID_PREV_IMAGE, 0, WXK_PAGEUP},       {ID_NEXT_10_IMAGES, wxACCEL_CTRL, WXK_PAGEDOWN},
        {ID_PREV_10_IMAGES, wxACCEL_CTRL, WXK_PAGEUP},
        {ID_FIRST_IMAGE, 0, WXK_HOME},        {ID_LAST_IMAGE, 0, WXK_END},
        {ID_FIT_SIZE, 0, '0'},                {ID_ORIGINAL_SIZE, 0, '1'},
        {wxID_ABOUT, 0, 0},
        // Finding the page and the book.
        {ID_GO_TO_PAGE, 0, 'G'},
        {ID_NEXT_BOOK, wxACCEL_CTRL | wxACCEL_SHIFT, WXK_RIGHT},
        {ID_PREV_BOOK, wxACCEL_CTRL | wxACCEL_SHIFT, WXK_LEFT},
        {ID_BOOK_INFO, 0, 'I'},
        {ID_PREFERENCES, wxACCEL_CTRL, 'P'},
        {ID_ADD_BOOKMARK, wxACCEL_CTRL, 'D'},
        {ID_KEYS_HELP, 0, WXK_F1},
    };
    // Each parsed shortcut is checked twice: the menu item's own accelerator as parsed from its
    // label, and the frame's table mapping the same key and modifiers back to the same command id.
    const wxAcceleratorTable* frameTable = m_frame->GetAcceleratorTable();
    for (const SShortcut& want : table) {
        SCOPED_TRACE(want.id);
        wxMenuItem* item = m_frame->GetMenuBar()->FindItem(want.id);
        ASSERT_NE(item, nullptr);
        // GetAccel hands back a new entry that the caller owns; the unique_ptr frees it after each
        // row.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (want.key == 0) {
            EXPECT_EQ(accel, nullptr);
            continue;
        }
        ASSERT_NE(accel, nullptr);
        EXPECT_EQ(accel->GetFlags(), want.flags);
        EXPECT_EQ(accel->GetKeyCode(), want.key);

        // A synthetic key-down built from the row's flags; for ID_NEXT_BOOK both Ctrl and Shift
        // are set together with the right arrow.
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = want.key;
        key.m_controlDown = (want.flags & wxACCEL_CTRL) != 0;
        key.m_shiftDown = (want.flags & wxACCEL_SHIFT) != 0;
        EXPECT_EQ(frameTable->GetCommand(key), want.id);
    }
    // The menus write Page Down "PAGEDN", which the toolkit is given by its
    // own name: no complaint about an unknown key, and the item shows it.
    EXPECT_FALSE(wxtest::Logged(wxLOG_Trace, "Unrecognized accel key"));
    // The label text without its accelerator suffix stays "Next image", so the key name was split
    // off rather than kept in the label.
    EXPECT_EQ(m_frame->GetMenuBar()->FindItem(ID_NEXT_IMAGE)->GetItemLabelText(), "Next image");
}

// Runs the same test once for each archive format passed to INSTANTIATE_TEST_SUITE_P below.
class OpenTest : public FrameTest, public testing::WithParamInterface<const char*>
{
};

TEST_P(OpenTest, OpensABookOnItsFirstPage)
{
    const std::string path = Book(GetParam(), 5);
    EXPECT_TRUE(m_frame->OpenFile(path));
    EXPECT_TRUE(m_dialogs.shown.empty());
    // The title is "<name> (<page>/<count>) - ZTK Viewer" with a 1-based page, so the first page
    // of five reads "(1/5)".
    ExpectTitle(wxString(GetParam()) + " (1/5) - ZTK Viewer");
    EXPECT_EQ(m_frame->GetCount(), 5);
    EXPECT_EQ(m_frame->GetCurrent(), 0);
    ExpectPageShown(0);
    // Turning once proves the opened book is live and not only its first page decoded.
    Command(ID_NEXT_IMAGE);
    ExpectTitle(wxString(GetParam()) + " (2/5) - ZTK Viewer");
    ExpectPageShown(1);
}

INSTANTIATE_TEST_SUITE_P(Formats, OpenTest, testing::Values("book.ztk", "book.zip"));

// With the page area remembered, the book the command line names is opened
// before the window is made. OpenFile then takes it as it is: its first page
// shows, a failure to open it is reported over the window as any other; a
// different book replaces it.
TEST_F(FrameTest, BookOpenedBeforeTheWindowIsTakenByOpenFile)
{
    // Two readable books and a path that does not exist, used as the named and the opened file in
    // the cases below.
    const std::string book = Book("book.ztk", 3);
    const std::string other = Book("book.zip", 5);
    const std::string missing = m_dir.File("none.ztk");
    std::filesystem::create_directory(m_dir.File("razu"));
    // A settings folder whose file remembers the window and a 600 x 400 page area; Install makes
    // the next frame read it, and Close at the end releases it for the other tests.
    ASSERT_TRUE(WriteFile(m_dir.File("razu/razu.conf"), "[Window]\nX=0\nY=0\nWidth=700\nHeight=500\n"
                                                        "Maximized=0\nPageWidth=600\nPageHeight=400\n"));
    SettingsFile::Install(m_dir.File("razu"));
    // named goes to the constructor, as a command line would; opened goes to OpenFile afterwards.
    // The cases are: the same book twice, the missing file twice, and one book named but another
    // opened.
    const struct
    {
        std::string named, opened;
        wxString title;
        bool failed;
    } cases[] = {
        {book, book, "book.ztk (1/3) - ZTK Viewer", false},
        {missing, missing, kEmptyTitle, true},
        {book, other, "book.zip (1/5) - ZTK Viewer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named + " named, " + c.opened + " opened");
        // Each case needs a fresh frame: Destroy only schedules deletion, ProcessIdle carries it
        // out, and clearing the caught dialogs makes the count below belong to this case alone.
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_dialogs.shown.clear();
        m_frame = new MainFrame(c.named);
        m_frame->Build();
        m_frame->SetPatience(kPatienceMs);
        // Pending events are run so the new window is shown and settled before OpenFile is called.
        wxtest::ProcessEvents(50);
        EXPECT_EQ(m_frame->OpenFile(c.opened), !c.failed);
        // Only the missing file produces a dialog; opening a book already opened before the window
        // existed must not report anything.
        ASSERT_EQ(m_dialogs.shown.size(), c.failed ? 1u : 0u);
        if (c.failed) {
            // rfind with position 0 tests that the message begins with this prefix; the error
            // number and text after "Err:" are left open here.
            EXPECT_EQ(m_dialogs.shown[0].message.rfind("Can't open file:" + missing + "\nErr:", 0), 0u);
            EXPECT_EQ(m_dialogs.shown[0].parent, m_frame);
        } else {
            ExpectPageShown(0);
        }
        ExpectTitle(c.title);
    }
    SettingsFile::Close();
}

TEST_F(FrameTest, MissingFileIsReportedAndLeavesTheViewerClosed)
{
    // A book is opened first so the test also shows a failed open closes what was shown before.
    ASSERT_TRUE(m_frame->OpenFile(Book("book.ztk", 3)));
    const std::string missing = m_dir.File("none.ztk");
    EXPECT_FALSE(m_frame->OpenFile(missing));

    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    // The full message is "Can't open file:", the path, "\nErr:", the error code as a decimal
    // number, then "\nfile not found".
    EXPECT_EQ(m_dialogs.shown[0].message, "Can't open file:" + missing + "\nErr:" +
                                              std::to_string(CRATEERR_CANT_OPEN_FILE) + "\nfile not found");
    EXPECT_EQ(m_dialogs.shown[0].caption, "Message");
    EXPECT_EQ(m_dialogs.shown[0].style & (wxOK | wxCENTRE), wxOK | wxCENTRE);
    EXPECT_EQ(m_dialogs.shown[0].parent, m_frame) << "centred on the window";
    ExpectTitle(kEmptyTitle);
    EXPECT_EQ(m_frame->GetFileName(), "");
    EXPECT_EQ(m_frame->GetCount(), 0);
    EXPECT_EQ(m_frame->GetCurrent(), -1);
    // The canvas centre no longer shows page 0's colour, so the earlier page is not left on
    // screen.
    EXPECT_FALSE(NearColour(CentreColour(), PageColour(0))) << "the previous book's page is cleared";
}

// Each menu command on a book of 25 pages, from page 1: the position after it,
// or 0 when it changes nothing (no extraction, the title not even rewritten).
TEST_F(FrameTest, CommandsMoveAndClampAtBothEnds)
{
    struct SStep
    {
        int id;
        int position;
    };
    // Traced from page 1: Previous, Previous 10 and First change nothing; Next gives 2; Next 10
    // gives 12, 22 and then 25, clamped since 32 would pass the last page; Next and Last at 25
    // change nothing; Previous gives 24; Previous 10 gives 14, 4 and then 1, clamped; Last 25 and
    // First 1.
    const SStep steps[] = {
        {ID_PREV_IMAGE, 0},      {ID_PREV_10_IMAGES, 0}, {ID_FIRST_IMAGE, 0},
        {ID_NEXT_IMAGE, 2},      {ID_NEXT_10_IMAGES, 12}, {ID_NEXT_10_IMAGES, 22},
        {ID_NEXT_10_IMAGES, 25}, {ID_NEXT_IMAGE, 0},      {ID_LAST_IMAGE, 0},
        {ID_PREV_IMAGE, 24},     {ID_PREV_10_IMAGES, 14}, {ID_PREV_10_IMAGES, 4},
        {ID_PREV_10_IMAGES, 1},  {ID_LAST_IMAGE, 25},     {ID_FIRST_IMAGE, 1},
    };
    ASSERT_TRUE(m_frame->OpenFile(Book("book.ztk", 25)));
    int position = 1;
    for (const SStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "command " << step.id << " from " << position);
        // A marker in status field 0: a command that changes nothing must leave it exactly as
        // written.
        m_frame->SetStatusText("untouched", 0);
        Command(step.id);
        if (step.position == 0) {
            EXPECT_EQ(Status(), "untouched");
        } else {
            position = step.position;
            ExpectTitle(wxString::Format("book.ztk (%d/25) - ZTK Viewer", position));
        }
        // After a no-op the remembered position is unchanged, so the current page is still checked
        // against it.
        EXPECT_EQ(m_frame->GetCurrent(), position - 1);
        ExpectPageShown(position - 1);
    }
}

// First and last go to the ends of an archive larger than 10001 entries too.
TEST_F(FrameTest, FirstAndLastReachTheEndsOfALargeArchive)
{
    // 10050 entries sharing one 4 x 6 picture; ZtkWriteBook must answer 1 for the file to be used.
    SZtkBook book;
    const std::vector<unsigned char> page = SolidPng(4, 6, PageColour(0));
    for (int i = 0; i < 10050; ++i)
        book.entries.push_back({L"p" + std::to_wstring(i) + L".png", page});
    const std::string path = m_dir.File("large.ztk");
    ASSERT_EQ(ZtkWriteBook(book, path.c_str()), 1);
    ASSERT_TRUE(m_frame->OpenFile(path));

    Command(ID_LAST_IMAGE);
    ExpectTitle("large.ztk (10050/10050) - ZTK Viewer");
    // Previous first moves off the last entry, so First is then taken from an inner position
    // rather than an end.
    Command(ID_PREV_IMAGE);
    Command(ID_FIRST_IMAGE);
    ExpectTitle("large.ztk (1/10050) - ZTK Viewer");
}

// Keys as the canvas receives them, from page 12 of 25: the page after the key,
// or 0 when the key is passed on.
TEST_F(FrameTest, KeysTurnPagesWithCtrlForTen)
{
    struct SKey
    {
        int code;
        bool ctrl;
        bool shift;
        int position;
    };
    // From page 12: Down, F10 and Page Down give 13; Up, F9 and Page Up give 11; with Ctrl they
    // move ten, to 22 and 2; Shift changes nothing; Right and Space go forward, Left and Backspace
    // back; Ctrl+A is not handled.
    const SKey keys[] = {
        {WXK_DOWN, false, false, 13},    {WXK_F10, false, false, 13},
        {WXK_PAGEDOWN, false, false, 13}, {WXK_UP, false, false, 11},
        {WXK_F9, false, false, 11},      {WXK_PAGEUP, false, false, 11},
        {WXK_DOWN, true, false, 22},     {WXK_F10, true, false, 22},
        {WXK_PAGEDOWN, true, false, 22}, {WXK_UP, true, false, 2},
        {WXK_F9, true, false, 2},        {WXK_PAGEUP, true, false, 2},
        {WXK_PAGEDOWN, false, true, 13}, {WXK_LEFT, false, false, 11},
        {WXK_RIGHT, false, false, 13},   {WXK_SPACE, false, false, 13},
        {WXK_BACK, false, false, 11},    {WXK_RIGHT, true, false, 22},
        {'A', true, false, 0},
    };
    ASSERT_TRUE(m_frame->OpenFile(Book("book.ztk", 25)));
    for (const SKey& key : keys) {
        SCOPED_TRACE(testing::Message() << "key " << key.code << (key.ctrl ? " with Ctrl" : ""));
        // Index 11 is page 12, reset before every key so each row is measured from the same place.
        ASSERT_TRUE(m_frame->GoToPage(11));
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key.code;
        event.m_controlDown = key.ctrl;
        event.m_shiftDown = key.shift;
        event.SetEventObject(m_frame->GetCanvas());
        m_frame->GetCanvas()->ProcessWindowEvent(event);
        // A position of 0 in the table means the page must still be 12.
        EXPECT_EQ(m_frame->GetCurrent() + 1, key.position ? key.position : 12);
        // Handled keys are consumed; only a key the canvas does not use is skipped so it can
        // travel on.
        EXPECT_EQ(event.GetSkipped(), key.position == 0);
        ExpectTitle(wxString::Format("book.ztk (%d/25) - ZTK Viewer", m_frame->GetCurrent() + 1));
    }

    // The frame's own key-down events reach the same handler.
    wxKeyEvent down(wxEVT_KEY_DOWN);
    // No event object is set here: the frame's handler must work for events arriving on the frame
    // itself.
    down.m_keyCode = WXK_PAGEDOWN;
    m_frame->ProcessWindowEvent(down);
    EXPECT_EQ(m_frame->GetCurrent(), 12);
}

TEST_F(FrameTest, WheelAwayIsNextTowardsIsPrevious)
{
    ASSERT_TRUE(m_frame->OpenFile(Book("book.zip", 5)));
    // With a delta of 120, any positive rotation turns one page forward whatever its size, a
    // negative one turns back and zero does nothing: from page 1 the steps give 2, 3, 2, 2, 3.
    const int rotations[] = {120, 240, -120, 0, 1};
    const int positions[] = {2, 3, 2, 2, 3};
    for (size_t i = 0; i < std::size(rotations); ++i) {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = rotations[i];
        wheel.m_wheelDelta = 120;
        m_frame->GetCanvas()->ProcessWindowEvent(wheel);
        EXPECT_EQ(m_frame->GetCurrent() + 1, positions[i]) << "rotation " << rotations[i];
    }
    ExpectTitle("book.zip (3/5) - ZTK Viewer");
    ExpectPageShown(2);
}

TEST_F(FrameTest, DropOpensOnlyTheFirstFile)
{
    // Three books of 2, 3 and 4 pages; only the first named may be opened.
    const wxArrayString files =
        wxArrayString(3, std::vector<wxString>{Book("a.zip", 2), Book("b.ztk", 3), Book("c.ztk", 4)}.data());
    // Both the frame and its canvas carry a drop target; the file is closed before each so the
    // title proves the drop itself opened a.zip.
    for (wxWindow* target : {static_cast<wxWindow*>(m_frame), static_cast<wxWindow*>(m_frame->GetCanvas())}) {
        m_frame->CloseFile();
        auto* drop = dynamic_cast<wxFileDropTarget*>(target->GetDropTarget());
        ASSERT_NE(drop, nullptr);
        EXPECT_TRUE(drop->OnDropFiles(10, 20, files));
        ExpectTitle("a.zip (1/2) - ZTK Viewer");
    }
    std::string diagnostics;
    // An empty list is refused and writes one diagnostic line to standard error, which StderrOf
    // captures; the open book stays as it was.
    diagnostics = StderrOf([&] { EXPECT_FALSE(m_frame->OnDropFiles(0, 0, wxArrayString())); });
    EXPECT_EQ(diagnostics, "assert at:MainFrame 479\n");
    ExpectTitle("a.zip (1/2) - ZTK Viewer");
}

TEST_F(FrameTest, ArchiveWithoutEntriesShowsOneOfNone)
{
    // A book with no entries still opens without a dialog, but every navigation command on it
    // writes the diagnostic and leaves the title alone.
    const std::string path = Book("empty.ztk", 0);
    std::string diagnostics = StderrOf([&] { EXPECT_TRUE(m_frame->OpenFile(path)); });
    ExpectTitle("empty.ztk (1/0) - ZTK Viewer");
    EXPECT_TRUE(m_dialogs.shown.empty());
    for (int id : {ID_NEXT_IMAGE, ID_PREV_IMAGE, ID_FIRST_IMAGE, ID_LAST_IMAGE}) {
        diagnostics = StderrOf([&] { Command(id); });
        EXPECT_EQ(diagnostics, "assert at:MainFrame 401\n");
    }
    ExpectTitle("empty.ztk (1/0) - ZTK Viewer");
}

TEST_F(FrameTest, NavigationWithNothingOpenOnlyReports)
{
    // With nothing open, menu commands and the wheel each only write the diagnostic; the index
    // stays -1 and the title empty.
    for (int id : {ID_NEXT_IMAGE, ID_PREV_10_IMAGES, ID_LAST_IMAGE}) {
        const std::string diagnostics = StderrOf([&] { Command(id); });
        EXPECT_EQ(diagnostics, "assert at:MainFrame 401\n");
    }
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    EXPECT_EQ(StderrOf([&] { m_frame->GetCanvas()->ProcessWindowEvent(wheel); }),
              "assert at:MainFrame 401\n");
    EXPECT_EQ(m_frame->GetCurrent(), -1);
    EXPECT_EQ(m_frame->GetTitle(), kEmptyTitle);
}

// The display name is the part after the last slash, or without a slash after
// the last backslash (file names here may hold backslashes).
TEST_F(FrameTest, DisplayNameIsTheLastComponent)
{
    struct SName
    {
        const char* path;  // relative to the test folder
        const char* shown;
    };
    // A plain name, a name after backslashes only, and a name after a slash that keeps its own
    // backslash.
    const SName names[] = {
        {"a.zip", "a.zip"},
        {"C:\\books\\b.zip", "b.zip"},
        {"sub/d\\e.zip", "d\\e.zip"},
    };
    ASSERT_TRUE(std::filesystem::create_directory(m_dir.File("sub")));
    // The paths are relative, so the working directory is moved to the test folder and restored
    // afterwards.
    const wxString saved = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(m_dir.File("")));
    for (const SName& name : names) {
        SCOPED_TRACE(name.path);
        // Each name gets a byte copy of one two-page book, so only the name differs between rows.
        ASSERT_TRUE(WriteFileBytes(m_dir.File(name.path), ReadFileBytes(Book("src.ztk", 2))));
        EXPECT_TRUE(m_frame->OpenFile(name.path));
        ExpectTitle(wxString(name.shown) + " (1/2) - ZTK Viewer");
    }
    wxSetWorkingDirectory(saved);
}

TEST_F(FrameTest, ViewCommandsSwitchBetweenFitAndRealSize)
{
    ASSERT_TRUE(m_frame->OpenFile(Book("book.ztk", 3)));
    ExpectPageShown(0);
    Command(ID_ORIGINAL_SIZE);
    EXPECT_FALSE(NearColour(CentreColour(), PageColour(0))) << "a 60 x 90 page at real size";
    // In real size Up and Down scroll; Page Down still turns the page.
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DOWN;
    m_frame->GetCanvas()->ProcessWindowEvent(down);
    // In real size Down is taken for scrolling, so the page stays at index 0.
    EXPECT_EQ(m_frame->GetCurrent(), 0);
    wxKeyEvent pageDown(wxEVT_KEY_DOWN);
    pageDown.m_keyCode = WXK_PAGEDOWN;
    m_frame->GetCanvas()->ProcessWindowEvent(pageDown);
    EXPECT_EQ(m_frame->GetCurrent(), 1);
    Command(ID_FIT_SIZE);
    ExpectPageShown(1);
    ExpectTitle("book.ztk (2/3) - ZTK Viewer");
}

TEST_F(FrameTest, OpenDialogAsksForABookAndOpensTheChoice)
{
    const std::string book = Book("book.zip", 3);
    ASSERT_TRUE(m_frame->OpenFile(book));
    // Cancel first; onEnter records the file dialog's settings when it is entered, and the dialog
    // is caught rather than shown.
    m_dialogs.answer = wxID_CANCEL;
    wxString message, wildcard, folder;
    long style = 0;
    m_dialogs.onEnter = [&](wxDialog* dialog) {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            message = files->GetMessage();
            wildcard = files->GetWildcard();
            folder = files->GetDirectory();
            style = files->GetWindowStyle();
            EXPECT_EQ(files->GetParent(), m_frame);
        }
    };
    Command(wxID_OPEN);
    EXPECT_EQ(message, "Open a book");
    // Every kind of book first, then the filters there were before.
    EXPECT_TRUE(wildcard.StartsWith("Every book razu reads (ZTK, ZIP, CBZ, CBR, CB7, CBT, RAR, 7Z, TAR, PDF)|"
                                    "*.ztk;*.ZTK;*.zip;*.ZIP;*.cbz;*.CBZ;*.cbr;*.CBR;*.cb7;*.CB7;*.cbt;*.CBT;"))
        << wildcard;
    EXPECT_TRUE(wildcard.EndsWith("|ZTK books and ZIP archives|*.ztk;*.ZTK;*.zip;*.ZIP;"
                                  "|Comic book archives (*.cbz)|*.cbz;*.CBZ|All files|*"))
        << wildcard;
    // It starts in the folder of the book open now.
    EXPECT_EQ(folder, wxFileName(book).GetPath());
    // The dialog must open files, not save them.
    EXPECT_EQ(style & (wxFD_OPEN | wxFD_SAVE), wxFD_OPEN);
    ExpectTitle("book.zip (1/3) - ZTK Viewer");  // cancelled: nothing changes

    // Confirmed, the dialog's path is opened; a dialog that was never shown
    // answers an empty path, which cannot be opened.
    m_dialogs.answer = wxID_OK;
    Command(wxID_OPEN);
    // Three caught dialogs: the cancelled file dialog, the confirmed one, and the error message
    // from opening its empty path.
    ASSERT_EQ(m_dialogs.shown.size(), 3u);
    // With an empty path nothing stands between "file:" and "\nErr:".
    EXPECT_EQ(m_dialogs.shown[2].message,
              "Can't open file:\nErr:" + std::to_string(CRATEERR_CANT_OPEN_FILE) + "\nfile not found");
    ExpectTitle(kEmptyTitle);
}

// A folder dropped on the window is a book of its pictures, subfolders
// included, in natural order; a picture dropped opens its folder there.
TEST_F(FrameTest, DroppedFolderOrPictureOpensTheFolderAsABook)
{
    // Pages a2 and a10 in the folder and a1 in a subfolder; natural order puts a2 before a10, and
    // the subfolder's page comes third.
    std::filesystem::create_directories(m_dir.File("pages/b"));
    const char* const names[] = {"pages/a2.png", "pages/a10.png", "pages/b/a1.png"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteFileBytes(m_dir.File(names[i]), SolidPng(60, 90, PageColour(i))));
    // A text file in the folder is not a picture and must not count, so the book has three pages.
    ASSERT_TRUE(WriteFile(m_dir.File("pages/notes.txt"), "not a page"));
    EXPECT_TRUE(m_frame->OnDropFiles(0, 0, wxArrayString(1, wxString(m_dir.File("pages")).c_str())));
    // A folder's title shows the folder's own name.
    ExpectTitle("pages (1/3) - ZTK Viewer");
    ExpectPageShown(0);
    // Dropping a10.png opens the same folder but at that picture, the second page.
    EXPECT_TRUE(m_frame->OnDropFiles(0, 0, wxArrayString(1, wxString(m_dir.File("pages/a10.png")).c_str())));
    ExpectTitle("pages (2/3) - ZTK Viewer");
    ExpectPageShown(1);
}

TEST_F(FrameTest, TestCommandShowsItsMessage)
{
    Command(ID_TEST);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_EQ(m_dialogs.shown[0].message, "Just test");
    EXPECT_EQ(m_dialogs.shown[0].caption, "Message");
}

TEST_F(FrameTest, AboutBoxNamesTheProgram)
{
    // AboutInfo is static, so the box's contents are checked without showing it.
    const wxAboutDialogInfo info = MainFrame::AboutInfo();
    EXPECT_EQ(info.GetName(), "razu - ZTK file viewer for multi platforms");
    EXPECT_TRUE(info.HasCopyright());
    EXPECT_TRUE(info.HasDescription());
    EXPECT_FALSE(info.GetCopyright().Contains("\n"));
    EXPECT_FALSE(info.GetDescription().Contains("\n"));
    EXPECT_FALSE(info.HasVersion());
    EXPECT_FALSE(info.HasWebSite());
    EXPECT_FALSE(info.HasLicence());
    EXPECT_FALSE(info.HasDevelopers());
    ASSERT_TRUE(info.HasIcon());
    EXPECT_EQ(info.GetIcon().GetSize(), wxSize(64, 64));
}

TEST_F(FrameTest, ExitClosesTheFrame)
{
    ASSERT_TRUE(m_frame->OpenFile(Book("book.ztk", 2)));
    // Exit schedules the frame for destruction rather than deleting it at once, which is what the
    // toolkit reports here.
    Command(wxID_EXIT);
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(m_frame));
}

}  // namespace
