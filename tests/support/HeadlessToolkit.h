#pragma once

#include <wx/string.h>

// Scaffolding for tests of pictures without a window, provided by the
// wxtest_headless library beside GTest's own main: before the tests run, the
// toolkit's non-window part is started and every image handler it has is
// registered, without a display; a failed toolkit assertion fails the
// running test.
namespace wxtest {

// The assertion handler both test mains install: the failed assertion
// becomes a failure of the running test instead of a dialog.
void FailOnToolkitAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                            const wxString& message);

}  // namespace wxtest
