/*
 * Shows the wiring picture for a topology and study type, drawn by TopologyPicture into one label
 * that fills the page. The constructor leaves the label empty; a picture appears only through
 * showConfigDiagram. The page keeps a copy of the instrument configuration for its colour scheme,
 * but neither the topology nor the study type, so it cannot redraw by itself after a language
 * change.
 */
#include "screens/measurementsetup/measurementsetupconfigdiagram.h"

#include "model/buffers/buffertable.h"
#include "screens/measurementsetup/measurementsetuplistform.h"
#include "screens/measurementsetup/topologypicture.h"
#include "views/guibuffers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace nivra_ui {

MeasurementSetupConfigDiagram::MeasurementSetupConfigDiagram(QWidget* parent)
    : QWidget(parent)
    , m_picture(nullptr)
    , m_instrumentConfig(model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG))
{
    qRegisterMetaType<POWER_TYPE>("nivra_ui::POWER_TYPE");
    qRegisterMetaType<nivra_system::COLOR_SCHEME>("nivra_system::COLOR_SCHEME");
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MeasurementSetupConfigDiagram"));
    resize(480, 215);
    setStyleSheet(QString::fromLatin1(MeasurementSetupListForm::PAGE_STYLE_SHEET));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picture = TopologyPicture::addFrame(this, layout, 246);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setText(QString());
    QMetaObject::connectSlotsByName(this);
}

void MeasurementSetupConfigDiagram::showConfigDiagram(POWER_TYPE topology, kova::STUDY_TYPE studyType)
{
    // The configuration is read again at every call, so that a colour scheme changed since the
    // last picture takes effect. The copy held so far is what the snapshot is given as its
    // default.
    m_instrumentConfig = model::BufferTable::snapshot<InstrumentConfigBuffer>(m_instrumentConfig);
    TopologyPicture::show(m_picture, uint32_t(topology), m_instrumentConfig.colorScheme, studyType, false);
}

void MeasurementSetupConfigDiagram::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The picture is gone until the host shows the diagram again.
        m_picture->clear();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
