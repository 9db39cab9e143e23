/*
 * Builds on the fixed clock and takes down in reverse, so that the session buffer goes while the
 * clock is still fixed.
 */
#include "support/screenfixture.h"

#include "support/guiapplication.h"
#include "views/baseuilayout.h"
#include "views/guibuffers.h"

namespace nivra_test {

void ScreenFixture::SetUp()
{
    FixedClockFixture::SetUp();
    ensureGuiApplication();
    nivra_ui::BaseUiLayout::resetProcessState();
    nivra_ui::LoggingSessionBuffer::createInstance();
}

void ScreenFixture::TearDown()
{
    nivra_ui::LoggingSessionBuffer::reset();
    FixedClockFixture::TearDown();
}

} // namespace nivra_test
