#pragma once

#include <wx/app.h>

class MainFrame;

// The application object: registers the image decoders, shows the main window
// and opens the first file named on the command line.
class MyApp : public wxApp
{
public:
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    // Once the window is gone: writes the settings out, then ends the program
    // at once when page workers let go with their work still run, rather than
    // waiting for them.
    int OnExit() override;

private:
    MainFrame* m_frame = nullptr;  // owned by the toolkit's window tree
};
