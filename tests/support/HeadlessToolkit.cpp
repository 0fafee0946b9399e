/*
 * A GTest global environment starts the toolkit's non-window part once for the whole test program,
 * registers every image handler, routes failed toolkit assertions to the running test, and
 * uninitializes everything after all tests.
 */
#include "HeadlessToolkit.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

namespace {

class CHeadlessToolkit : public testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(wxInitialize());
        wxInitAllImageHandlers();
        wxSetAssertHandler(wxtest::FailOnToolkitAssertion);
    }
    void TearDown() override { wxUninitialize(); }
};

// Registered before GTest's main runs the tests.
testing::Environment* const g_toolkit = testing::AddGlobalTestEnvironment(new CHeadlessToolkit);

}  // namespace
