#pragma once

#include <string>

#include <wx/string.h>

// Where the reader of a book gets the password of its encrypted entries: the
// viewer asks the person at the window; tests answer in code.
class IPasswordSource
{
public:
    virtual ~IPasswordSource() {}
    // Asks for the password of the book named book, again when the one given
    // before was wrong; false when none is given (the request was cancelled).
    virtual bool AskPassword(const wxString& book, bool wrong, std::string* password) = 0;
};
