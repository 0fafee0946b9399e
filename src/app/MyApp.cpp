#include "MyApp.h"

#include <cwchar>

#include <wx/cmdline.h>
#include <wx/image.h>

#include "MainFrame.h"
#include "MainWindow.h"

wxIMPLEMENT_APP(MyApp);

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
