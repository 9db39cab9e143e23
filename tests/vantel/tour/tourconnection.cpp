#include "tourconnection.h"

#include "tourdata.h"

#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "screens/connection/connectionscreen.h"
#include "support/readingscreenfixture.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "views/guibuffers.h"

#include <QCoreApplication>
#include <QLabel>

#include <functional>

namespace nivra_tour {

namespace {

// The screen opened through the mode switch, with meltra's answer to the
// screen's own connection check in its buffer; `edit` runs on the screen
// before the grab.
QWidget* connectionScreen(TourData& data, const std::function<void(nivra_ui::ConnectionScreen*)>& edit)
{
    // The screen shows what the study measures: an energy study, as the
    // instrument is set up out of the box.
    if (model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG).studyType !=
        kova::STUDY_TYPE_ENERGY)
        nivra_test::chooseStudy(data.app(), kova::STUDY_TYPE_ENERGY);
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    window->doInstrumentModeChange(nivra_ui::FrontPanelManager::MODE_CONNECTION_VERIFICATION);
    nivra_ui::ConnectionScreen* screen = nivra_ui::ConnectionScreen::getInstance();
    // On each live record the shown page takes the values and asks meltra
    // for a check; the picture waits for its verdict.
    bool answered = false;
    nivra_ui::ConnectionVerificationBuffer* check = nivra_ui::ConnectionVerificationBuffer::getInstance();
    const QMetaObject::Connection answerWatch = QObject::connect(
        check, &nivra_ui::ConnectionVerificationBuffer::updated, screen, [&answered] { answered = true; });
    nivra_test::waitFor([&] { return answered; }, 20000);
    QObject::disconnect(answerWatch);
    if (edit)
        edit(screen);
    QCoreApplication::processEvents();
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(window->composeScreenImage()));
    picture->setFixedSize(window->size());
    TourData::replaceWindow();
    return picture;
}

} // namespace

std::vector<TourEntry> connectionTourEntries()
{
    return {
        {QStringLiteral("connection-verification"),
         QStringLiteral("Connection screen: verification page with the simulator's answer"),
         [](TourData& data) { return connectionScreen(data, {}); }},
        {QStringLiteral("connection-correction-v12"),
         QStringLiteral("Connection screen: correction page after \"V12\" (A on input 2, B on input 1)"),
         [](TourData& data) {
             return connectionScreen(data, [](nivra_ui::ConnectionScreen* screen) {
                 screen->showPage(nivra_ui::ConnectionScreen::ACTION_SHOW_CORRECTION);
                 screen->correctionButtonClicked(QStringLiteral("V12"));
             });
         }},
    };
}

} // namespace nivra_tour
