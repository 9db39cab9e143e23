#include "support/realmeltrafixture.h"

#include "vantel/frontpanelmanager.h"
#include "vantel/infoview.h"

#include <QPushButton>
#include <QVariant>

#include <cstdlib>

namespace nivra_test {

RealMeltraFixture::RealMeltraFixture(const char* programName) : m_name(programName)
{
    m_argv[0] = m_name.data();
}

void RealMeltraFixture::SetUp()
{
    setenv("VANTEL_MEMORY_LIMIT_BYTES", "0", 1);
    setenv("NIVRA_DATA_FREE_BYTES", "100000000000", 1);
    app = std::make_unique<nivra_ui::NivraCoreApplication>(m_argc, m_argv);
}

void RealMeltraFixture::TearDown()
{
    poll.stop();
    app.reset();
    unsetenv("NIVRA_DATA_FREE_BYTES");
}

void RealMeltraFixture::answerMessageBoxes(SharedInfoView shared)
{
    QObject::connect(&poll, &QTimer::timeout, [this, shared] {
        auto* box = qobject_cast<nivra_ui::InfoView*>(window->getCurrentView());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        if (shared == SharedInfoView::LEFT_OPEN && box == nivra_ui::InfoView::getInstance())
            return;
        box->setProperty("answered", true);
        asked.append(box->getMessageId());
        box->form().buttonF4->click();
    });
    poll.start(10);
}

} // namespace nivra_test
