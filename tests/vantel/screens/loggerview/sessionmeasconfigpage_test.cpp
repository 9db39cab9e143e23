// The session measurement configuration page: the stored configurations
// of a session as the user reads them.
#include "screens/loggerview/sessionmeasconfigpage.h"

#include "kova/kovamessages.h"
#include "sessionresultfixture.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstring>
#include <cwchar>

using nivra_ui::SessionMeasConfigPage;

namespace {

// The fixture writes probe, DSP and instrument records into the session, and setSession makes the
// page turn them into text. Records changed afterwards need another setSession before the page is
// read. Some texts depend on two records at once: the current range combines the DSP range index
// with the models and ranges of the probes.
class SessionMeasConfigPageTest : public nivra_test::SessionResultPageTest<SessionMeasConfigPage>
{
protected:
    // Probes of `amperes` on the three inputs, of one model unless `mixed`.
    void setProbes(float amperes, bool mixed = false)
    {
        kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
        for (int k = 0; k < 3; ++k) {
            kova::KOVA_DSP_PROBE& probe = probes.probe[k];
            // Only the third probe's model differs in the mixed case. Range and status stay equal,
            // so the model name alone makes the set mixed.
            std::strncpy(probe.model, mixed && k == 2 ? "Clamp 400" : "Flex 100", sizeof(probe.model));
            probe.status = kova::PROBE_STATUS_CONNECTED;
            probe.range = amperes;
        }
        session.setProbeConfig(probes);
    }
    // The ratios and the range are set for the first channel only, and the three inputs are mapped
    // to probes 0, 1 and 2. All other fields keep what the session already held.
    void setDsp(uint16_t study, float nominal, float voltageRatio, float currentRatio, int16_t range)
    {
        kova::KOVA_DSP_CONFIG dsp = session.getDspConfig();
        dsp.studyType = study;
        dsp.nominalVoltage = nominal;
        dsp.voltageScale[0] = voltageRatio;
        dsp.currentScale[0] = currentRatio;
        dsp.currentRange[0] = range;
        dsp.probeIndex[0] = 0;
        dsp.probeIndex[1] = 1;
        dsp.probeIndex[2] = 2;
        session.setDspConfig(dsp);
    }
};

TEST_F(SessionMeasConfigPageTest, ShowsTheStoredConfiguration)
{
    // With 100 A probes of one model, range 0 reads as the full 100 A and range 1 as a tenth of
    // it, 10 A. Mixed models have no common value in amperes, so the general name of the range is
    // shown, as it is for range -1 even with equal probes. A nominal voltage of 1 reads as None.
    const struct
    {
        uint16_t study;
        float nominal;
        float currentRatio;
        int16_t range;
        bool mixed;
        QString nominalText;
        QString rangeText;
    } cases[] = {
        {kova::STUDY_TYPE_LOAD, 230.0f, 2.5f, 1, false, "230V", nivra_system::currentRangeValueText(10.0f)},
        {kova::STUDY_TYPE_LOAD, 1.0f, 1.0f, -1, false, "None", nivra_system::currentRangeText(-1)},
        {kova::STUDY_TYPE_ENERGY, 120.0f, 1.0f, 0, false, "120V", nivra_system::currentRangeValueText(100.0f)},
        {kova::STUDY_TYPE_ENERGY, 120.0f, 1.0f, 0, true, "120V", nivra_system::currentRangeText(0)},
        {kova::STUDY_TYPE_ENERGY, 120.0f, 1.0f, 1, true, "120V", nivra_system::currentRangeText(1)},
    };
    for (const auto& c : cases) {
        // Probes and DSP settings must both be stored before setSession, because the range text
        // needs the two together.
        setProbes(100.0f, c.mixed);
        setDsp(c.study, c.nominal, 100.0f, c.currentRatio, c.range);
        page->setSession(session);
        const bool load = c.study == kova::STUDY_TYPE_LOAD;
        EXPECT_EQ(nivra_system::studyTypeText(c.study), text("labelStudyTypeValue"));
        // A load study shows the nominal voltage in place of the voltage ratio, and an energy
        // study the reverse. The texts are compared in every case, so hidden labels must be filled
        // as well.
        EXPECT_EQ(load, shown("labelNominalVoltage")) << c.study;
        EXPECT_EQ(load, shown("labelNominalVoltageValue")) << c.study;
        EXPECT_EQ(!load, shown("labelVoltageRatioValue")) << c.study;
        EXPECT_EQ(c.nominalText, text("labelNominalVoltageValue"));
        EXPECT_EQ(c.rangeText, text("labelCurrentRangeValue")) << c.range << " " << c.mixed;
        EXPECT_EQ("1:100", text("labelVoltageRatioValue"));
        // A ratio keeps its decimals only when it has them: 2.5 gives 1:2.5 and 1.0 gives 1:1.
        // Comparing the float with == is exact here, as 2.5 has an exact binary form.
        EXPECT_EQ(c.currentRatio == 2.5f ? "1:2.5" : "1:1", text("labelCurrentRatioValue"));
    }
    EXPECT_EQ(nivra_system::topologyLongText(1), text("labelTopologyValue"));
}

TEST_F(SessionMeasConfigPageTest, AuxInputsNameTheirSensors)
{
    nivra_system::INSTRUMENT_CONFIG instrument = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
    // A type from 0 upwards is the index of a custom sensor record, so the first input takes its
    // name from customSensors[2] and the second from customSensors[4].
    instrument.aux.auxType[0] = nivra_system::AUX_TYPE(2);
    instrument.aux.auxType[1] = nivra_system::AUX_TYPE(4);
    // The count of 17 is the whole length of the name field. wcsncpy fills the places after the 11
    // characters with zeros, which ends this name.
    std::wcsncpy(instrument.aux.customSensors[2].name, L"Boiler temp", 17);
    // A name that fills its whole field has no end mark; what follows in
    // the record is no part of it.
    for (wchar_t& c : instrument.aux.customSensors[4].name)
        c = L'x';
    session.setInstrumentConfig(instrument);
    page->setSession(session);
    EXPECT_EQ("Boiler temp", text("labelAux1Value"));
    // The name must stop after 17 characters by the length of the field, as no terminator is there
    // to stop it.
    EXPECT_EQ(QString(17, QLatin1Char('x')), text("labelAux2Value"));

    // A built-in sensor; a type past the custom records names none.
    instrument.aux.auxType[0] = nivra_system::AUX_TYPE(-1);
    // The count is the first index past the last record, the smallest value that must not be
    // looked up.
    instrument.aux.auxType[1] = nivra_system::AUX_TYPE(nivra_system::CUSTOM_SENSOR_COUNT);
    session.setInstrumentConfig(instrument);
    // The second setSession also has to clear the earlier names: an input without a sensor name
    // becomes empty and does not keep the row of x.
    page->setSession(session);
    EXPECT_EQ(nivra_system::auxSensorTypeText(-1), text("labelAux1Value"));
    EXPECT_EQ("", text("labelAux2Value"));
}

TEST_F(SessionMeasConfigPageTest, LanguageChangeBringsBackTheFormTexts)
{
    // The study type, nominal voltage and ratios all differ from the form's own texts, so finding
    // those texts again shows that the event replaced the values.
    setDsp(kova::STUDY_TYPE_LOAD, 1.0f, 2.0f, 2.0f, 0);
    page->setSession(session);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page.get(), &change);
    // The value labels return to the form's placeholders too, not just the titles: Energy Study
    // appears although the session holds a load study.
    const struct
    {
        const char* label;
        QString text;
    } form[] = {
        {"labelStudyType", "Study Type:"},
        {"labelStudyTypeValue", "Energy Study"},
        {"labelTopologyValue", QString::fromUtf8("3 ɸ Wye")},
        {"labelNominalVoltageValue", "230V"},
        {"labelCurrentRangeValue", "Auto"},
        {"labelVoltageRatioValue", "1:1"},
        {"labelCurrentRatioValue", "1:1"},
        {"labelAux1Value", "V"},
        {"labelAux2Value", "V"},
        {"labelAux1", "Aux-1:"},
    };
    for (const auto& f : form)
        EXPECT_EQ(f.text, text(f.label)) << f.label;
}

} // namespace
