/*
 * Offers the study types as list rows that pair a translated text with the enum value, so a choice
 * never depends on the wording. The constructor builds the form, labels it and fills the list. The
 * host then marks its working value with selectStudyType and, after the Enter signal, reads the
 * current row through selectedStudyType.
 */
#include "screens/measurementsetup/measurementsetupstudypage.h"

#include "screens/measurementsetup/measurementsetuplistform.h"
#include "system/instrumentconfig.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace nivra_ui {

MeasurementSetupStudyPage::MeasurementSetupStudyPage(QWidget* parent)
    : QWidget(parent), m_form(new MeasurementSetupListForm)
{
    qRegisterMetaType<kova::STUDY_TYPE>("kova::STUDY_TYPE");
    m_form->setupUi(this, QStringLiteral("MeasurementSetupStudyPage"), QStringLiteral("listStudyTypes"), 213);
    m_form->addEmptyDetailsFrame(this);
    retranslateUi();
    QMetaObject::connectSlotsByName(this);
    fillStudyTypeList();
    // Signal to signal: the page stores nothing itself on Enter, so the host has to fetch the
    // value while the accepted row is still current.
    connect(m_form->list, &SelectionList::itemWasAcceptedByEnter, this,
            &MeasurementSetupStudyPage::itemWasAcceptedByEnter);
}

MeasurementSetupStudyPage::~MeasurementSetupStudyPage() = default;

void MeasurementSetupStudyPage::fillStudyTypeList()
{
    // A language change fills the list again; without the clear the rows would double.
    m_form->list->clear();
    for (kova::STUDY_TYPE type : {kova::STUDY_TYPE_ENERGY, kova::STUDY_TYPE_LOAD})
        m_form->addRow(nivra_system::studyTypeText(type), type);
}

void MeasurementSetupStudyPage::selectStudyType(kova::STUDY_TYPE studyType)
{
    m_form->selectByValue(studyType);
}

kova::STUDY_TYPE MeasurementSetupStudyPage::selectedStudyType() const
{
    return m_form->selectedValue(kova::STUDY_TYPE_ENERGY);
}

void MeasurementSetupStudyPage::retranslateUi()
{
    m_form->label->setText(QCoreApplication::translate("MeasurementSetupStudyPage", "Study Type:"));
}

void MeasurementSetupStudyPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        // The rows are texts of the new language; the host marks its value
        // again when it shows the page.
        fillStudyTypeList();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
