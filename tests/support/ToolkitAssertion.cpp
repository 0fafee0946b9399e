/*
 * Turns a failed toolkit assertion into a non-fatal test failure reported at the assertion's own
 * file and line, naming condition, function and message.
 */
#include <gtest/gtest.h>

#include "HeadlessToolkit.h"

namespace wxtest {

void FailOnToolkitAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                            const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion \"" << condition << "\" in " << function << ": "
                                          << message;
}

}  // namespace wxtest
