/*
 * Presents a session's trend statistics as readings, each identified by its quantity and by a
 * container kind such as minimum, average or top value. createReadings() builds the readings and
 * sorts them into groups, updateValues() copies a statistics record into them and aligns each
 * group once its values are in, and updateRanges() applies a new configuration. All three depend
 * on numeric order: quantities are reached by offset from their phase A reading, and the power
 * groups by offset from G_KW.
 */
#include "model/readings/sessiontrendreadings.h"

namespace model {

namespace {

// No check is made that the result is a valid reading. The callers rely on consecutive
// enumerators, for example phase A + 3 being the total.
READING offset(READING first, int k)
{
    return static_cast<READING>(static_cast<int>(first) + k);
}

// Group indices.
enum {
    // The order is part of the logic: updateRanges() aligns the groups below MEASURED_GROUP_COUNT
    // (14), so G_KVAR_F0 at 13 must be the last measured group and the energies must follow.
    G_PHASE_VOLTAGE,
    G_LINE_VOLTAGE,
    G_CURRENT,
    G_FREQUENCY,
    G_AUX_1,
    G_AUX_2,
    G_THD_V,
    G_THD_I,
    // The six power groups must stay consecutive and in the order of the record's power array,
    // because updateValues() addresses them as G_KW + q.
    G_KW,
    G_KVA,
    G_KVAR,
    G_KW_F0,
    G_KVA_F0,
    G_KVAR_F0,
    G_ACTIVE_ENERGY,
    G_APPARENT_ENERGY,
    G_NON_ACTIVE_ENERGY,
    G_CONSUMED_SUPPLIED,
};

// These lists tell fillGroup() which kinds to look up. Each should name the kinds the matching
// create function makes, as a kind left out would stay outside the group's alignment.
const std::initializer_list<CONTAINER> MIN_MAX_AVG = {CONTAINER_MIN, CONTAINER_MAX, CONTAINER_AVG};
const std::initializer_list<CONTAINER> MAX_AVG = {CONTAINER_MAX, CONTAINER_AVG};
// The top kinds exist for the total only; for the phases fillGroup() finds just the average and
// passes over the rest.
const std::initializer_list<CONTAINER> AVG_AND_TOPS = {
    CONTAINER_AVG,           CONTAINER_TOP_POSITIVE_1, CONTAINER_TOP_POSITIVE_2, CONTAINER_TOP_POSITIVE_3,
    CONTAINER_TOP_NEGATIVE_1, CONTAINER_TOP_NEGATIVE_2, CONTAINER_TOP_NEGATIVE_3};
const std::initializer_list<CONTAINER> VALUE = {CONTAINER_VALUE};

} // namespace

SessionTrendReadings::SessionTrendReadings() = default;

SessionTrendReadings::~SessionTrendReadings() = default;

void SessionTrendReadings::createMinMaxAvg(READING reading)
{
    createAndInsertReading(reading, CONTAINER_MIN);
    createAndInsertReading(reading, CONTAINER_MAX);
    createAndInsertReading(reading, CONTAINER_AVG);
}

// Used for currents and THD, whose minimum is not presented.
void SessionTrendReadings::createMaxAvg(READING reading)
{
    createAndInsertReading(reading, CONTAINER_MAX);
    createAndInsertReading(reading, CONTAINER_AVG);
}

void SessionTrendReadings::createAveragesAndTops(READING a, READING b, READING c, READING total)
{
    // Covers the three positive and three negative ranks in one run, so these six kinds must be
    // consecutive in CONTAINER.
    for (int kind = CONTAINER_TOP_POSITIVE_1; kind <= CONTAINER_TOP_NEGATIVE_3; ++kind)
        createAndInsertReading(total, static_cast<CONTAINER>(kind));
    for (READING r : {a, b, c, total})
        createAndInsertReading(r, CONTAINER_AVG);
}

void SessionTrendReadings::createValues(READING first, int count)
{
    for (int k = 0; k < count; ++k)
        createAndInsertReading(offset(first, k), CONTAINER_VALUE);
}

void SessionTrendReadings::fillGroup(int group, READING first, int count, std::initializer_list<CONTAINER> kinds)
{
    QMutexLocker lock(&mutex());
    for (int k = 0; k < count; ++k) {
        for (CONTAINER kind : kinds) {
            // A combination that was never created yields null and is skipped, which lets one list
            // of kinds serve both the phases and the total.
            if (MeasurementReading* reading = getReading(offset(first, k), kind))
                m_groups[group].insert(reading);
        }
    }
}

void SessionTrendReadings::createReadings()
{
    // One row describes `count` consecutive readings that share a group; withMin selects whether
    // they also get a minimum.
    struct Quantity {
        int group;
        READING first;
        int count;
        bool withMin;
    };
    const Quantity minMaxAvgGroups[] = {
        {G_PHASE_VOLTAGE, READING_V_AN, 3, true}, {G_LINE_VOLTAGE, READING_V_AB, 3, true},
        {G_CURRENT, READING_I_A, 3, false},       {G_FREQUENCY, READING_FREQ, 1, true},
        {G_AUX_1, READING_AUX_1, 1, true},        {G_AUX_2, READING_AUX_2, 1, true},
        {G_THD_V, READING_THD_V_A, 3, false},     {G_THD_I, READING_THD_I_A, 3, false},
    };
    for (const Quantity& q : minMaxAvgGroups) {
        for (int k = 0; k < q.count; ++k) {
            if (q.withMin)
                createMinMaxAvg(offset(q.first, k));
            else
                createMaxAvg(offset(q.first, k));
        }
        // The group can be filled only after its readings are created, because fillGroup() looks
        // them up and creates none.
        fillGroup(q.group, q.first, q.count, q.withMin ? MIN_MAX_AVG : MAX_AVG);
    }

    const Quantity powerGroups[] = {
        {G_KW, READING_kW_A, 4, false},         {G_KVA, READING_kVA_A, 4, false},
        {G_KVAR, READING_kvar_A, 4, false},     {G_KW_F0, READING_kW_F0_A, 4, false},
        {G_KVA_F0, READING_kVA_F0_A, 4, false}, {G_KVAR_F0, READING_kvar_F0_A, 4, false},
    };
    for (const Quantity& q : powerGroups) {
        // The offsets 1, 2 and 3 stand for phase B, phase C and the total.
        createAveragesAndTops(q.first, offset(q.first, 1), offset(q.first, 2), offset(q.first, 3));
        fillGroup(q.group, q.first, 4, AVG_AND_TOPS);
        // The power factors follow their reactive powers, without a group.
        if (q.group == G_KVAR)
            for (int k = 0; k < 4; ++k)
                createMinMaxAvg(offset(READING_PF_CMB_A, k));
        if (q.group == G_KVAR_F0)
            for (int k = 0; k < 4; ++k)
                createMinMaxAvg(offset(READING_DPF_CMB_F0_A, k));
    }

    createValues(READING_ACTIVE_ENERGY_A, 4);
    fillGroup(G_ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, 4, VALUE);
    createValues(READING_APPARENT_ENERGY_A, 4);
    fillGroup(G_APPARENT_ENERGY, READING_APPARENT_ENERGY_A, 4, VALUE);
    createValues(READING_NON_ACTIVE_ENERGY_A, 4);
    fillGroup(G_NON_ACTIVE_ENERGY, READING_NON_ACTIVE_ENERGY_A, 4, VALUE);
    // Two readings from the consumed energy on: the supplied energy must be the next enumerator.
    createValues(READING_CONSUMED_ACTIVE_ENERGY, 2);
    fillGroup(G_CONSUMED_SUPPLIED, READING_CONSUMED_ACTIVE_ENERGY, 2, VALUE);
}

// The maximum and the average are left to setMaxAvg(), so both forms treat them alike.
void SessionTrendReadings::setMinMaxAvg(READING reading, const session::META_MIN_MAX_AVG& record)
{
    updateReadingValue(reading, record.min, record.minTime, CONTAINER_MIN);
    setMaxAvg(reading, record);
}

void SessionTrendReadings::setMaxAvg(READING reading, const session::META_MIN_MAX_AVG& record)
{
    updateReadingValue(reading, record.max, record.maxTime, CONTAINER_MAX);
    // Unlike the extremes, an average belongs to no single moment and is stored without a time.
    updateReadingValue(reading, record.avg, CONTAINER_AVG);
}

void SessionTrendReadings::setAveragesAndTops(READING a, READING b, READING c, READING total,
                                              const session::META_TOP_MIN_MAX_AVG& record)
{
    // The record keeps the three values of each sign smallest magnitude
    // first; the screens count from the largest.
    for (int k = 0; k < session::TOP_VALUE_COUNT; ++k) {
        // Reverses the order: with three values, k = 0 reads index 2 into TOP_POSITIVE_1 and k = 2
        // reads index 0 into TOP_POSITIVE_3.
        const session::SAMPLE& positive = record.topPositive[session::TOP_VALUE_COUNT - 1 - k];
        const session::SAMPLE& negative = record.topNegative[session::TOP_VALUE_COUNT - 1 - k];
        updateReadingValue(total, positive.value, positive.time, static_cast<CONTAINER>(CONTAINER_TOP_POSITIVE_1 + k));
        updateReadingValue(total, negative.value, negative.time, static_cast<CONTAINER>(CONTAINER_TOP_NEGATIVE_1 + k));
    }
    // The record's averages lie in the order A, B, C, total, and this table must match it.
    const READING phases[session::PHASE_COUNT_WITH_TOTAL] = {a, b, c, total};
    for (int p = 0; p < session::PHASE_COUNT_WITH_TOTAL; ++p)
        updateReadingValue(phases[p], record.avg[p], CONTAINER_AVG);
}

// Each extreme carries its own symbol, as the smallest factor may have been inductive and the
// largest capacitive.
void SessionTrendReadings::setMinMaxAvgWithSymbols(READING reading, const session::META_MIN_MAX_AVG_PF& record)
{
    updateReadingValue(reading, record.min, record.minTime, CONTAINER_MIN);
    updateReadingValue(reading, record.max, record.maxTime, CONTAINER_MAX);
    updateReadingSymbol(reading, static_cast<SYMBOL>(record.minSymbol), CONTAINER_MIN);
    updateReadingSymbol(reading, static_cast<SYMBOL>(record.maxSymbol), CONTAINER_MAX);
    updateReadingValue(reading, record.avg, CONTAINER_AVG);
    // An average over both load kinds has no symbol of its own.
    updateReadingSymbol(reading, SYMBOL_RESISTIVE, CONTAINER_AVG);
}

void SessionTrendReadings::updateValues(const session::META_TREND_ENERGY& meta)
{
    ensureReadingsCreated();
    // Held to the end, so that code taking the same mutex never meets a mix of old and new
    // statistics. The readings are ensured before it, since fillGroup() locks this mutex itself.
    QMutexLocker lock(&mutex());
    for (int k = 0; k < 3; ++k)
        setMinMaxAvg(offset(READING_V_AN, k), meta.voltage[k]);
    // Each group is aligned right after its last value is written; earlier, the alignment would
    // work on values of the previous record.
    m_groups[G_PHASE_VOLTAGE].alignRangesAndPrefixes();
    // One array holds both kinds of voltage: 0 to 2 are the phase voltages, 3 to 5 the line
    // voltages.
    for (int k = 0; k < 3; ++k)
        setMinMaxAvg(offset(READING_V_AB, k), meta.voltage[3 + k]);
    m_groups[G_LINE_VOLTAGE].alignRangesAndPrefixes();
    for (int k = 0; k < 3; ++k)
        setMaxAvg(offset(READING_I_A, k), meta.current[k]);
    m_groups[G_CURRENT].alignRangesAndPrefixes();
    setMinMaxAvg(READING_FREQ, meta.frequency);
    m_groups[G_FREQUENCY].alignRangesAndPrefixes();
    setMinMaxAvg(READING_AUX_1, meta.aux[0]);
    m_groups[G_AUX_1].alignRangesAndPrefixes();
    setMinMaxAvg(READING_AUX_2, meta.aux[1]);
    m_groups[G_AUX_2].alignRangesAndPrefixes();
    for (int k = 0; k < 3; ++k)
        setMaxAvg(offset(READING_THD_V_A, k), meta.thd[k]);
    m_groups[G_THD_V].alignRangesAndPrefixes();
    // The THD array is split in the same way, with voltages at 0 to 2 and currents at 3 to 5.
    for (int k = 0; k < 3; ++k)
        setMaxAvg(offset(READING_THD_I_A, k), meta.thd[3 + k]);
    m_groups[G_THD_I].alignRangesAndPrefixes();

    // The index q selects the reading here, the entry in meta.power and the group G_KW + q, so all
    // three orders must agree. For q = 2 that is kvar and G_KVAR.
    const READING powerFirst[session::POWER_QUANTITY_COUNT] = {READING_kW_A,    READING_kVA_A,    READING_kvar_A,
                                                               READING_kW_F0_A, READING_kVA_F0_A, READING_kvar_F0_A};
    for (int q = 0; q < session::POWER_QUANTITY_COUNT; ++q) {
        const READING first = powerFirst[q];
        setAveragesAndTops(first, offset(first, 1), offset(first, 2), offset(first, 3), meta.power[q]);
        m_groups[G_KW + q].alignRangesAndPrefixes();
        // The power factors belong to no group, so no alignment follows them.
        if (q == session::POWER_NON_ACTIVE)
            for (int p = 0; p < session::PHASE_COUNT_WITH_TOTAL; ++p)
                setMinMaxAvgWithSymbols(offset(READING_PF_CMB_A, p), meta.powerFactor[p]);
        if (q == session::POWER_FUNDAMENTAL_REACTIVE)
            for (int p = 0; p < session::PHASE_COUNT_WITH_TOTAL; ++p)
                setMinMaxAvgWithSymbols(offset(READING_DPF_CMB_F0_A, p), meta.displacementPowerFactor[p]);
    }

    // Holds references into `meta`, so nothing is copied and the table is valid only during this
    // call.
    const struct {
        int group;
        READING first;
        const session::META_ENERGY_PHASES& record;
    } energies[] = {
        {G_ACTIVE_ENERGY, READING_ACTIVE_ENERGY_A, meta.activeEnergy},
        {G_APPARENT_ENERGY, READING_APPARENT_ENERGY_A, meta.apparentEnergy},
        {G_NON_ACTIVE_ENERGY, READING_NON_ACTIVE_ENERGY_A, meta.nonActiveEnergy},
    };
    for (const auto& e : energies) {
        for (int p = 0; p < session::PHASE_COUNT_WITH_TOTAL; ++p)
            updateReadingValue(offset(e.first, p), e.record.value[p], CONTAINER_VALUE);
        m_groups[e.group].alignRangesAndPrefixes();
    }
    updateReadingValue(READING_SUPPLIED_ACTIVE_ENERGY, meta.suppliedActiveEnergy.value, CONTAINER_VALUE);
    updateReadingValue(READING_CONSUMED_ACTIVE_ENERGY, meta.consumedActiveEnergy.value, CONTAINER_VALUE);
    // Runs after both values are set, so that consumed and supplied energy are aligned together.
    m_groups[G_CONSUMED_SUPPLIED].alignRangesAndPrefixes();
}

void SessionTrendReadings::updateRanges(const kova::KOVA_DSP_CONFIG& configuration,
                                        const kova::KOVA_DSP_PROBE_CONFIG* probes)
{
    ensureReadingsCreated();
    QMutexLocker lock(&mutex());
    updateAllReadingRanges(configuration, probes);
    // Stops before the energy groups at 14 to 17, which are aligned in updateValues().
    for (int g = 0; g < MEASURED_GROUP_COUNT; ++g)
        m_groups[g].alignRangesAndPrefixes();
}

} // namespace model
