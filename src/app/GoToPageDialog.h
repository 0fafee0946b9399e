#pragma once

#include <wx/dialog.h>

class wxSpinCtrl;

// Asks for a page number, showing the book's count; Enter in the number
// field goes there as the OK button does.
class CGoToPageDialog : public wxDialog
{
public:
    // page is 1-based.
    CGoToPageDialog(wxWindow* parent, int page, int count);

    // The page chosen, 1-based, within the book.
    int GetPage() const;
    void SetPage(int page);

private:
    wxSpinCtrl* m_page;
};
