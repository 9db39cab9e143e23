// The named questions the GUI asks of a DSP set-up, at the edges of their
// numbers.
#include "kova/kovastructures.h"

#include <gtest/gtest.h>

namespace {

TEST(DspConfigPredicates, TellStudiesWiringsAndNominalVoltageApart)
{
    struct Case
    {
        const char* name;
        uint16_t topology;
        uint16_t studyType;
        float nominal;
        bool splitPhase;
        bool energy;
        bool load;
        bool nominalVoltage;
        bool loadWithNominal;
    } const cases[] = {
        {"energy study, wye", 1, STUDY_TYPE_ENERGY, 230.0f, false, true, false, true, false},
        {"energy study, split phase", TOPOLOGY_SPLIT_PHASE, STUDY_TYPE_ENERGY, 120.0f, true, true, false, true, false},
        {"load study at the nominal limit", 3, STUDY_TYPE_LOAD, 10.0f, true, false, true, true, true},
        {"load study just below the limit", 1, STUDY_TYPE_LOAD, 9.99f, false, false, true, false, false},
        {"load study without nominal voltage", 1, STUDY_TYPE_LOAD, 0.0f, false, false, true, false, false},
        {"no study", TOPOLOGY_DELTA, STUDY_TYPE_NONE, 400.0f, false, false, false, true, false},
        {"invalid study", TOPOLOGY_NONE, STUDY_TYPE_INVALID, 400.0f, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KOVA_DSP_CONFIG config = DEFAULT_DSP_CONFIG;
        config.topology = c.topology;
        config.studyType = c.studyType;
        config.nominalVoltage = c.nominal;
        EXPECT_EQ(c.splitPhase, isSplitPhase(config));
        EXPECT_EQ(c.energy, isEnergyStudy(config));
        EXPECT_EQ(c.load, isLoadStudy(config));
        EXPECT_EQ(c.nominalVoltage, hasNominalVoltage(config));
        EXPECT_EQ(c.loadWithNominal, isLoadStudyWithNominalVoltage(config));
    }
}

} // namespace
