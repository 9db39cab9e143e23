/*
 * Feeds the tour with live readings and turns the application's windows into pictures. The model
 * buffers are the source: refresh() snapshots them into the two reading containers, and
 * waitForLivePower() repeats that until usable power has arrived. liveTrend() speeds up the
 * simulator when the trend ring still holds fillers. Pictures are taken from the single main
 * window, which is replaced after each one, so a window pointer must not be kept across
 * takePicture().
 */
#include "tourdata.h"

#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modeldefaults.h"
#include "model/measurementreading.h"
#include "support/instrumentrig.h"
#include "support/temproot.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/nivracoreapplication.h"
#include "views/baseview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMutexLocker>
#include <QTest>

#include <cmath>

namespace nivra_tour {

TourData::TourData(nivra_test::InstrumentRig& rig, nivra_ui::NivraCoreApplication& app) : m_rig(rig), m_app(app)
{
    // The readings must exist before refresh() updates the containers or getReading() is asked for
    // one.
    m_power.ensureReadingsCreated();
    m_fundamental.ensureReadingsCreated();
}

bool TourData::waitForLivePower(int timeoutMs)
{
    // The simulator's loads draw power on every phase once it measures.
    return nivra_test::waitFor(
        [&] {
            refresh();
            const model::MeasurementReading* total = m_power.getReading(model::READING_kW_Total);
            // A record counts only with a non-zero timestamp and a total that is finite and not
            // zero.
            return nivra_ui::LiveReadingsBuffer::getInstance()->getData().timestamp.seconds != 0 && total &&
                   std::isfinite(total->getValue()) && total->getValue() != 0.0f;
        },
        timeoutMs);
}

void TourData::refresh()
{
    const kova::KOVA_DSP_CONFIG dspConfig =
        model::BufferTable::snapshot<nivra_ui::DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    const kova::KOVA_DSP_PROBE_CONFIG probeConfig =
        model::BufferTable::snapshot<nivra_ui::ProbeConfigBuffer>(kova::DEFAULT_DSP_PROBE_CONFIG);
    const kova::KOVA_METERS_ENERGY live = model::BufferTable::snapshot<nivra_ui::LiveReadingsBuffer>();
    for (model::MeasurementReadingContainer* container :
         {static_cast<model::MeasurementReadingContainer*>(&m_power),
          static_cast<model::MeasurementReadingContainer*>(&m_fundamental)}) {
        // Held for one container at a time, so that its ranges and values change together for
        // whoever else takes the mutex.
        QMutexLocker lock(&container->mutex());
        container->updateRanges(dspConfig, &probeConfig);
        container->updateValues(live);
    }
}

bool TourData::controlSimulator(const QString& line)
{
    return m_rig.controlSimulator(line);
}

nivra_ui::LiveTrendBuffer* TourData::liveTrend()
{
    nivra_ui::LiveTrendBuffer* trend = nivra_ui::LiveTrendBuffer::getInstance();
    // The instrument checks its trend for gaps at the live interval, once
    // the DSP's configuration has come; the tour's windows take no part in that.
    trend->restartDataCheckTimer(1000);
    // The ring starts full of fillers; the oldest item is a received one
    // once every filler has gone.
    auto filled = [trend] { return trend->getItem(0).received; };
    // A full ring leaves the simulator's rate untouched.
    if (filled())
        return trend;
    controlSimulator(QStringLiteral("live 25"));
    nivra_test::waitFor(filled, 60000);
    // Goes back to the slow rate even after a time-out, so that later pictures do not run at the
    // fast one.
    controlSimulator(QStringLiteral("live 1000"));
    return trend;
}

void TourData::replaceWindow()
{
    nivra_ui::FrontPanelManager::createInstance();
}

void TourData::settle(int passes)
{
    for (int pass = 0; pass < passes; ++pass)
        QCoreApplication::processEvents();
}

void TourData::pressKey(nivra_ui::BaseView* view, Qt::Key key)
{
    nivra_test::waitFor([view] { return !view->isKeyInputDisabled(); }, 5000);
    QWidget* focus = QApplication::focusWidget();
    // Without a focus widget the key goes to the view itself.
    QTest::keyClick(focus ? focus : view, key);
    settle();
}

QWidget* TourData::takePicture(nivra_ui::FrontPanelManager* window)
{
    auto* picture = new QLabel;
    // The label gets its own pixmap here, because the window is replaced two lines further down.
    picture->setPixmap(QPixmap::fromImage(window->composeScreenImage()));
    picture->setFixedSize(window->size());
    replaceWindow();
    return picture;
}

} // namespace nivra_tour
