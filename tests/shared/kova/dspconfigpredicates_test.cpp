// The named questions the GUI asks of a DSP set-up, at the edges of their
// numbers.
#include "kova/kovastructures.h"

#include <gtest/gtest.h>

namespace {

// Rows vary three fields of a configuration and state the answer expected from five predicates, so
// study, wiring and voltage are checked in combination.
TEST(DspConfigPredicates, TellStudiesWiringsAndNominalVoltageApart)
{
    struct Case
    {
        const char* name;
        uint16_t topology;
        uint16_t studyType;
        // The limit is inclusive: 10.0f counts as a nominal voltage, 9.99f does not.
        float nominal;
        bool splitPhase;
        bool energy;
        bool load;
        // Independent of the study: at 400.0f even the rows with no study or an invalid one expect
        // true.
        bool nominalVoltage;
        // Needs both conditions: the energy study at 230.0f fails on its type, the load study at
        // 9.99f on its voltage.
        bool loadWithNominal;
    } const cases[] = {
        {"energy study, wye", 1, kova::STUDY_TYPE_ENERGY, 230.0f, false, true, false, true, false},
        {"energy study, split phase", kova::TOPOLOGY_SPLIT_PHASE, kova::STUDY_TYPE_ENERGY, 120.0f, true, true, false,
         true, false},
        {"load study at the nominal limit", 3, kova::STUDY_TYPE_LOAD, 10.0f, true, false, true, true, true},
        {"load study just below the limit", 1, kova::STUDY_TYPE_LOAD, 9.99f, false, false, true, false, false},
        {"load study without nominal voltage", 1, kova::STUDY_TYPE_LOAD, 0.0f, false, false, true, false, false},
        {"no study", kova::TOPOLOGY_DELTA, kova::STUDY_TYPE_NONE, 400.0f, false, false, false, true, false},
        {"invalid study", kova::TOPOLOGY_NONE, kova::STUDY_TYPE_INVALID, 400.0f, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps values from carrying over; fields not set below stay at
        // their defaults.
        kova::KOVA_DSP_CONFIG config = kova::DEFAULT_DSP_CONFIG;
        config.topology = c.topology;
        config.studyType = c.studyType;
        config.nominalVoltage = c.nominal;
        EXPECT_EQ(c.splitPhase, kova::isSplitPhase(config));
        EXPECT_EQ(c.energy, kova::isEnergyStudy(config));
        EXPECT_EQ(c.load, kova::isLoadStudy(config));
        EXPECT_EQ(c.nominalVoltage, kova::hasNominalVoltage(config));
        EXPECT_EQ(c.loadWithNominal, kova::isLoadStudyWithNominalVoltage(config));
    }
}

} // namespace
