#include "MyApp.h"

#include <cstdlib>
#include <cwchar>
#include <vector>

#include <wx/cmdline.h>
#include <wx/image.h>

#include "CrateDef.h"
#include "MainFrame.h"
#include "MainWindow.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

// The toolkit would convert the command line with the locale's conversion
// and drop an argument that is not valid there (a file named in Latin-1 or
// CP949). It gets the arguments already converted by the reversible rule
// every path of the program follows (CrateDef.h), so such a file opens.
int main(int argc, char** argv)
{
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

bool MyApp::OnInit()
{
    wxInitAllImageHandlers();
    std::wprintf(L"Start :%ls\n", L"Program");
    std::fflush(stdout);

    m_frame = CreateMainWindow();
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
    }
    return true;
}

void MyApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    // The base declares --help (and --verbose); the viewer adds its files.
    wxApp::OnInitCmdLine(parser);
    static const wxCmdLineEntryDesc kFiles[] = {
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input files", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
        wxCMD_LINE_DESC_END};
    parser.SetDesc(kFiles);
}
