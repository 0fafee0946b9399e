#pragma once

#include <wx/app.h>

class MainFrame;

// The application object: registers the image decoders, shows the main window
// and opens the first file named on the command line.
class MyApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;

private:
    MainFrame* m_frame = nullptr;  // owned by the toolkit's window tree
};
