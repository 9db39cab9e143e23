#include "tourconnection.h"

#include "tourdata.h"

#include "ipc/ipcmessage.h"
#include "kova/kovastructures.h"
#include "model/buffers/modelbuffer.h"
#include "support/temproot.h"
#include "vantel/connectionscreen.h"
#include "vantel/frontpanelmanager.h"

#include <QCoreApplication>
#include <QLabel>

#include <cstdint>
#include <functional>

namespace nivra_tour {

namespace {

using ConnectionVerificationBuffer = model::ModelBuffer<KOVA_RES_GET_CONNECTION_VERIFICATION>;

// The screen opened through the mode switch, with meltra's answer to one
// connection check in its buffer; `edit` runs on the screen before the grab.
QWidget* connectionScreen(TourData& data, const std::function<void(nivra_ui::ConnectionScreen*)>& edit)
{
    // The screen shows what the study measures: an energy study, as the
    // instrument is set up out of the box.
    model::ModelBuffer<KOVA_DSP_CONFIG>* dsp = model::ModelBuffer<KOVA_DSP_CONFIG>::getInstance();
    if (dsp->getData().studyType != 1) {
        KOVA_DSP_CONFIG config = dsp->getData();
        config.studyType = 1;
        data.client().postRequest(ipc::IPC_MSG_SET_DSP_CONFIG, config);
        nivra_test::waitFor([&] { return dsp->getData().studyType == 1; }, 20000);
    }
    ConnectionVerificationBuffer* check = ConnectionVerificationBuffer::createInstance();
    check->setData(KOVA_RES_GET_CONNECTION_VERIFICATION{});
    check->initializeIpc(ipc::IPC_MSG_NONE, {ipc::IPC_MSG_GET_CONNECTION_VERIFICATION}, {}, &data.client());
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    window->doInstrumentModeChange(nivra_ui::FrontPanelManager::MODE_CONNECTION_VERIFICATION);
    nivra_ui::ConnectionScreen* screen = nivra_ui::ConnectionScreen::getInstance();
    // The tour has no application object to post the screen's own request,
    // so it asks meltra itself (load direction) and waits for the verdict.
    // The values follow the next live record once the page is shown.
    bool live = false;
    const QMetaObject::Connection liveWatch =
        QObject::connect(model::ModelBuffer<KOVA_METERS_ENERGY>::getInstance(),
                         &model::ModelBuffer<KOVA_METERS_ENERGY>::updated, screen, [&live] { live = true; });
    nivra_test::waitFor([&] { return live; }, 20000);
    QObject::disconnect(liveWatch);
    bool answered = false;
    const QMetaObject::Connection answerWatch =
        QObject::connect(check, &ConnectionVerificationBuffer::updated, screen, [&answered] { answered = true; });
    const int32_t direction = 0;
    data.client().postRequest(ipc::IPC_MSG_GET_CONNECTION_VERIFICATION, direction);
    nivra_test::waitFor([&] { return answered; }, 20000);
    QObject::disconnect(answerWatch);
    if (edit)
        edit(screen);
    QCoreApplication::processEvents();
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(window->composeScreenImage()));
    picture->setFixedSize(window->size());
    nivra_ui::FrontPanelManager::reset();
    ConnectionVerificationBuffer::reset();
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
