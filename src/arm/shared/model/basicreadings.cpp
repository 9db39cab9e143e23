/*
 * Builds the list of basic readings from a feature mask and uses it both to create the readings
 * and to update their values. Voltages and currents are also collected in three groups, which are
 * aligned after each update of values or ranges. The mask is fixed at construction, so the list
 * stays the same for the object's lifetime.
 */
#include "model/basicreadings.h"

#include "kova/kovastructures.h"
#include "model/readingvalues.h"
#include "system/instrumentmodel.h"

#include <QVector>

namespace model {

namespace {

// The readings in the order they are created and updated.
QVector<READING> basicReadingList(uint16_t featureMask)
{
    // Optional readings are added by mask bit: with none of the three bits set the list has ten
    // entries, these nine and the frequency; with all three it has thirteen.
    QVector<READING> list{READING_V_AN, READING_V_BN, READING_V_CN, READING_V_AB, READING_V_BC,
                          READING_V_CA, READING_I_A,  READING_I_B,  READING_I_C};
    if (featureMask & nivra_system::InstrumentModel::FEATURE_NEUTRAL_CURRENT)
        list.append(READING_I_N);
    list.append(READING_FREQ);
    if (featureMask & nivra_system::InstrumentModel::FEATURE_VOLTAGE_UNBALANCE)
        list.append(READING_UNBALANCE_V);
    if (featureMask & nivra_system::InstrumentModel::FEATURE_CURRENT_UNBALANCE)
        list.append(READING_UNBALANCE_I);
    return list;
}

} // namespace

BasicReadings::BasicReadings() : BasicReadings(nivra_system::InstrumentModelTarvo4719::getInstance()->featureMask) { }

BasicReadings::BasicReadings(uint16_t featureMask)
    : m_featureMask(featureMask)
{
}

BasicReadings::~BasicReadings() = default;

void BasicReadings::createReadings()
{
    for (READING reading : basicReadingList(m_featureMask))
        createAndInsertReading(reading);
    // Frequency and the unbalances join no group, so alignGroups() leaves them alone.
    fillGroup(m_phaseNeutralVoltages, {READING_V_AN, READING_V_BN, READING_V_CN});
    fillGroup(m_phasePhaseVoltages, {READING_V_AB, READING_V_BC, READING_V_CA});
    fillGroup(m_currents, {READING_I_A, READING_I_B, READING_I_C});
    // The neutral current is aligned together with the phase currents. The condition must match
    // the one in basicReadingList(), or the group would ask for a reading that was not created.
    if (m_featureMask & nivra_system::InstrumentModel::FEATURE_NEUTRAL_CURRENT)
        fillGroup(m_currents, {READING_I_N});
}

void BasicReadings::updateValues(const kova::KOVA_METERS_ENERGY& record)
{
    ensureReadingsCreated();
    for (READING reading : basicReadingList(m_featureMask))
        updateReadingValue(reading, getReadingValue(reading, record));
    alignGroups();
}

void BasicReadings::updateRanges(const kova::KOVA_DSP_CONFIG& configuration, const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    updateAllRangesFromCatalogue(configuration, probes);
    alignGroups();
}

void BasicReadings::alignGroups()
{
    m_phaseNeutralVoltages.alignRangesAndPrefixes();
    m_phasePhaseVoltages.alignRangesAndPrefixes();
    m_currents.alignRangesAndPrefixes();
}

} // namespace model
