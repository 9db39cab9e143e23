/*
 * Shows a list of wiring topologies beside a picture of the current row, and leaves storing the
 * choice to its host. The host marks a row with selectPowerType, waits for itemWasAcceptedByEnter
 * and then reads selectedPowerType. Each change of the current row redraws the picture from fresh
 * snapshots of the instrument and DSP configuration.
 */
#include "screens/measurementsetup/measurementsetuppowerpage.h"

#include "model/buffers/buffertable.h"
#include "screens/measurementsetup/measurementsetuplistform.h"
#include "screens/measurementsetup/topologypicture.h"
#include "views/guibuffers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace nivra_ui {

MeasurementSetupPowerPage::MeasurementSetupPowerPage(QWidget* parent)
    : QWidget(parent)
    , m_form(new MeasurementSetupListForm)
    , m_picture(nullptr)
    , m_instrumentConfig(model::BufferTable::snapshot<InstrumentConfigBuffer>(nivra_system::DEFAULT_INSTRUMENT_CONFIG))
{
    qRegisterMetaType<POWER_TYPE>("nivra_ui::POWER_TYPE");
    qRegisterMetaType<nivra_system::COLOR_SCHEME>("nivra_system::COLOR_SCHEME");
    m_form->setupUi(this, QStringLiteral("MeasurementSetupPowerPage"), QStringLiteral("listPowerTypes"), 215);
    m_form->frameOptions->setMinimumWidth(228);
    m_form->frameOptions->setMaximumWidth(234);
    m_picture = TopologyPicture::addFrame(this, m_form->horizontalLayout, 248);
    m_form->frameDetails = qobject_cast<QFrame*>(m_picture->parentWidget());
    retranslateUi();
    m_picture->setText(QString());
    QMetaObject::connectSlotsByName(this);
    // The first fill runs before currentItemChanged is connected, so building the list draws no
    // picture.
    fillPowerTypeList();
    connect(m_form->list, &SelectionList::itemWasAcceptedByEnter, this,
            &MeasurementSetupPowerPage::itemWasAcceptedByEnter);
    connect(m_form->list, &QListWidget::currentItemChanged, this,
            &MeasurementSetupPowerPage::updatePowerTypeListSelectionImage);
}

// Defaulted here because unique_ptr needs the complete MeasurementSetupListForm to delete it, and
// the header only declares that class.
MeasurementSetupPowerPage::~MeasurementSetupPowerPage() = default;

void MeasurementSetupPowerPage::fillPowerTypeList()
{
    m_form->list->clear();
    for (int topology : nivra_system::supportedTopologies())
        m_form->addRow(nivra_system::topologyLongText(uint32_t(topology)), powerTypeOfTopology(uint32_t(topology)));
}

void MeasurementSetupPowerPage::selectPowerType(POWER_TYPE topology)
{
    m_form->selectByValue(topology);
    // Qt does not emit currentItemChanged when the wanted row is already current, so the picture
    // is refreshed explicitly.
    updatePowerTypeListSelectionImage();
}

POWER_TYPE MeasurementSetupPowerPage::selectedPowerType() const
{
    return m_form->selectedValue(POWER_TYPE_SINGLE_PHASE);
}

void MeasurementSetupPowerPage::updatePowerTypeListSelectionImage()
{
    // Read again at each redraw, since nothing in this page listens for buffer updates; a new
    // colour scheme shows with the next redraw.
    m_instrumentConfig = model::BufferTable::snapshot<InstrumentConfigBuffer>(m_instrumentConfig);
    // The overlay follows the study the DSP measures, not the host's working
    // copy: the picture shows what is connected now.
    const kova::KOVA_DSP_CONFIG dsp = model::BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    TopologyPicture::show(m_picture, topologyOfPowerType(selectedPowerType()), m_instrumentConfig.colorScheme,
                          dsp.studyType, true);
}

void MeasurementSetupPowerPage::retranslateUi()
{
    m_form->label->setText(QCoreApplication::translate("MeasurementSetupPowerPage", "Topology:"));
}

void MeasurementSetupPowerPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The signal is connected by now, so refilling can itself redraw the picture; that is why
        // the picture is cleared after the refill and not before.
        fillPowerTypeList();
        // Until the host marks its topology again.
        m_picture->clear();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
