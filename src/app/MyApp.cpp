#include "MyApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include <wx/cmdline.h>

#include "CrateDef.h"
#include "FileNameConv.h"
#include "MainFrame.h"
#include "ModernImageHandlers.h"
#include "PageDecoder.h"
#include "SettingsFile.h"
#include "TerminationSignals.h"
#include "ToolkitStart.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace {

// The command line of the viewer: the toolkit's --help and --verbose, then
// --version and the files.
void DescribeCommandLine(wxCmdLineParser& parser)
{
    static const wxCmdLineEntryDesc kEntries[] = {
        {wxCMD_LINE_SWITCH, "h", "help", "show this help message", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
        {wxCMD_LINE_SWITCH, nullptr, "verbose", "generate verbose log messages", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, nullptr, "version", "print the version and exit", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input files", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        wxCMD_LINE_DESC_END};
    parser.SetDesc(kEntries);
}

// The book the command line names, known before the toolkit starts (see
// MainFrame). The line is parsed once the window is shown, where its mistakes
// are reported: a line with an option other than --verbose names none here.
wxString FirstBook(int argc, wxChar** argv)
{
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const wxString arg = argv[i];
        if (options && arg == "--")
            options = false;
        else if (options && arg.StartsWith("-") && arg != "--verbose")
            return wxString();
        else if (!options || !arg.StartsWith("-"))
            return arg;
    }
    return wxString();
}

}  // namespace

bool MyApp::Initialize(int& argc, wxChar** argv)
{
    // The book on the command line is opened, and its first page asked for,
    // before the toolkit connects to the display: a worker makes the page
    // while the toolkit starts and the window is built, and the fonts are
    // found beside them.
    InstallFileNameConversion();
    RegisterPictureHandlers();
    SetAppName("razu");
    SettingsFile::Install(SettingsFile::DefaultFolder());
    m_frame = new MainFrame(FirstBook(argc, argv));
    StartFontConfiguration();
    if (wxApp::Initialize(argc, argv))
        return true;
    // No display (the toolkit said why): the program ends here, with the
    // workers of the book opened. The window object cannot be deleted
    // without the toolkit.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

bool MyApp::OnInit()
{
    RouteToolkitAssertions();
    std::wprintf(L"Start :%ls\n", L"Program");
    std::fflush(stdout);
    CloseOnTerminationSignals();

    m_frame->Build();
    SetTopWindow(m_frame);

    // Parsed after the window is shown, so a file that cannot be opened is
    // reported over the visible window.
    wxCmdLineParser parser(argc, argv);
    OnInitCmdLine(parser);
    const int parsed = parser.Parse(true);
    if (parsed == -1) {
        // --help: the usage text is printed; nothing more to do.
        m_frame->Close(true);
    } else if (parsed == 0) {
        wxApp::OnCmdLineParsed(parser);  // --verbose
        // Only the first file is opened.
        if (parser.GetParamCount() > 0 && !parser.GetParam(0).empty())
            m_frame->OpenFile(parser.GetParam(0));
        else
            m_frame->ShowShelf();  // started without a book, as from the desktop's menu
    }
    return true;
}

int MyApp::OnExit()
{
    SettingsFile::Close();
    const int status = wxApp::OnExit();
    // Workers let go with the book end within moments when they were waiting
    // for the JPEG XR codec, whose process they kill. One still decoding
    // another page is not waited for: it uses the toolkit's decoders, which
    // the toolkit's clean-up would free under it, so the program ends here.
    if (!CPagePreparer::WaitForRunningWorkers(500)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    DescribeCommandLine(parser);
}

// --version and --help are answered here, without a display and before the
// toolkit starts (which would want one). The toolkit would convert
// the command line with the locale's conversion and drop an argument that is
// not valid there (a file named in Latin-1 or CP949), so it gets the
// arguments already converted by the reversible rule every path of the
// program follows (CrateDef.h), and such a file opens.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("razu %s\n", RAZU_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            wxCmdLineParser parser(argc, argv);
            DescribeCommandLine(parser);
            std::fputs(parser.GetUsageString().utf8_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--") == 0)
            break;
    }
    SkipToolkitOpenGl();
    std::vector<wchar_t*> wide;
    for (int i = 0; i < argc; ++i)
        wide.push_back(NarrowToWideAlloc(argv[i], 0));
    const std::vector<wchar_t*> owned = wide;  // the toolkit may reorder the array it is given
    wide.push_back(nullptr);
    const int status = wxEntry(argc, wide.data());
    for (wchar_t* arg : owned)
        std::free(arg);
    return status;
}
