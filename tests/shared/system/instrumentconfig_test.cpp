// The instrument configuration record: layout, defaults, raw stream image
// and the texts of its settings.
#include "system/instrumentconfig.h"

#include "kova/kovamessages.h"
#include "nivra/datastreamversion.h"
#include "support/recordimage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDataStream>

#include <cstring>

using nivra_test::imageOf;

using namespace nivra_system;

namespace {

// Builds the expected bytes of a fixed-width text field: 4 bytes per character in the host's byte
// order, with zeros up to the field's end. The text must not be longer than fieldChars, as the
// loop stops only at its terminator. L"UTC" in 64 characters gives 256 bytes, of which the first
// 12 carry the text.
QByteArray wideImage(const wchar_t* text, int fieldChars)
{
    QByteArray bytes(fieldChars * 4, '\0');
    for (int i = 0; text[i]; ++i) {
        const uint32_t c = static_cast<uint32_t>(text[i]);
        std::memcpy(bytes.data() + 4 * i, &c, 4);
    }
    return bytes;
}

} // namespace

// Checks the record's raw layout offset by offset. The record is written to the stream as it lies
// in memory, so reordering or resizing a field changes the saved file and fails here.
TEST(InstrumentConfig, DefaultRecordImage)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(nivra::DATA_STREAM_VERSION);
    out << DEFAULT_INSTRUMENT_CONFIG;
    ASSERT_EQ(bytes.size(), 916);
    // 31 and 225 with the low byte first. These literal bytes fix the byte order, which the
    // comparison of words below cannot do, since it uses the host's own. The file header, by
    // contrast, is big-endian.
    EXPECT_EQ(bytes.left(8), QByteArray("\x1F\x00\x00\x00\xE1\x00\x00\x00", 8));
    const int32_t words[] = {31, 225, 0, 0, 21, 0, 0, 1};
    EXPECT_EQ(bytes.left(32), QByteArray(reinterpret_cast<const char*>(words), 32));
    EXPECT_EQ(bytes.mid(32, 16), QByteArray(16, '\0'));
    // The 64-character field covers offsets 48 to 303, directly before the two auxiliary input
    // types at 304.
    EXPECT_EQ(bytes.mid(48, 256), wideImage(L"UTC", 64));
    const int32_t auxTypes[] = {-3, -3};
    EXPECT_EQ(bytes.mid(304, 8), QByteArray(reinterpret_cast<const char*>(auxTypes), 8));
    // Each sensor takes 120 bytes: a name of 17 characters (68), a unit of 9 (36), the type (4)
    // and three floats (12). Five of them from offset 312 end at 912, where the last 4 bytes of
    // the record begin.
    for (int k = 0; k < 5; ++k) {
        const QByteArray sensor = bytes.mid(312 + 120 * k, 120);
        const std::wstring name = L"Custom" + std::to_wstring(k + 1);
        const std::wstring unit = L"Unit" + std::to_wstring(k + 1);
        EXPECT_EQ(sensor.left(68), wideImage(name.c_str(), 17)) << k;
        EXPECT_EQ(sensor.mid(68, 36), wideImage(unit.c_str(), 9)) << k;
        const int32_t type = 1;
        const float values[] = {50.0f, 0.0f, 10.0f};
        EXPECT_EQ(sensor.mid(104, 4), QByteArray(reinterpret_cast<const char*>(&type), 4));
        EXPECT_EQ(sensor.mid(108), QByteArray(reinterpret_cast<const char*>(values), 12));
    }
    EXPECT_EQ(bytes.mid(912), QByteArray(4, '\0'));
}

TEST(InstrumentConfig, StreamRoundTripAndShortRead)
{
    INSTRUMENT_CONFIG config = DEFAULT_INSTRUMENT_CONFIG;
    config.language = 42;
    config.languageSelected = 1;
    config.resetPhaseMapping = 1;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(nivra::DATA_STREAM_VERSION);
        out << config;
    }
    // Zeroed rather than set to the defaults, so that matching values can only come from the
    // stream.
    INSTRUMENT_CONFIG read{};
    {
        QDataStream in(bytes);
        in.setVersion(nivra::DATA_STREAM_VERSION);
        in >> read;
        EXPECT_EQ(in.status(), QDataStream::Ok);
    }
    EXPECT_EQ(imageOf(read), imageOf(config));

    // 16 bytes short of the 916 the record needs.
    const QByteArray shortImage = bytes.left(900);
    QDataStream in(shortImage);
    in.setVersion(nivra::DATA_STREAM_VERSION);
    INSTRUMENT_CONFIG partial = DEFAULT_INSTRUMENT_CONFIG;
    testing::internal::CaptureStdout();
    in >> partial;
    const std::string output = testing::internal::GetCapturedStdout();
    // The stream's status is how a caller learns of the short read, as the operator itself returns
    // no verdict.
    EXPECT_NE(in.status(), QDataStream::Ok);
    EXPECT_NE(output.find("Could not load serialized structure \"buffer\", read bytes: 900, expected bytes: 916"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("FATAL"), std::string::npos) << output;
    // The bytes that were there do reach the record: its language is now 42, not the default 31. A
    // caller that must not keep half a record has to read into a copy and check the status before
    // using it.
    EXPECT_EQ(imageOf(partial).left(900), shortImage);
}

TEST(InstrumentConfig, SettingTexts)
{
    EXPECT_EQ(phaseLabelingText(0), "A-B-C");
    EXPECT_EQ(phaseLabelingText(7), "L1-L2-L3");
    // Phases count from 1. Numbers outside 1 to 3 give an empty text instead of a neighbouring
    // phase.
    EXPECT_EQ(phaseName(0, 1), "A");
    EXPECT_EQ(phaseName(0, 3), "C");
    EXPECT_EQ(phaseName(1, 2), "L2");
    EXPECT_EQ(phaseName(1, 0), "");
    EXPECT_EQ(phaseName(1, 4), "");
    EXPECT_EQ(clockFormatText(1), "12 Hours");
    EXPECT_EQ(clockFormatText(0), "24 Hours");

    // The sixth entry of each array is for index 5, one past the last known value, where the texts
    // fall back to those of the USA. For the currency that is "$", index 1, and not the first
    // entry.
    const char* regions[] = {"USA", "Canada", "Europe", "UK (old Std.)", "China", "USA"};
    const char* suffixes[] = {" (USA)", " (Canada)", " (Europe)", " (UK old Std.)", " (China)", " (USA)"};
    const char* dates[] = {"MM/DD/YYYY", "DD.MM.YYYY", "DD/MM/YYYY", "YYYY/MM/DD", "YYYY-MM-DD", "MM/DD/YYYY"};
    const char* currencies[] = {"€", "$", "£", "¥", "Custom", "$"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(regionText(i), QString::fromUtf8(regions[i]));
        EXPECT_EQ(regionSuffixText(i), QString::fromUtf8(suffixes[i]));
        EXPECT_EQ(dateFormatText(i), QString::fromUtf8(dates[i]));
        EXPECT_EQ(currencyText(i), QString::fromUtf8(currencies[i]));
    }
    EXPECT_EQ(regionText(-1), "USA");

    INSTRUMENT_CONFIG config = DEFAULT_INSTRUMENT_CONFIG;
    EXPECT_EQ(currencySymbol(config), "$");
    // With the custom currency chosen, the symbol comes from the record's own field, which is
    // empty by default. There is no fallback to "$".
    config.currency = CURRENCY_CUSTOM;
    EXPECT_EQ(currencySymbol(config), "");
    config.customCurrencySymbol[0] = L'C';
    config.customCurrencySymbol[1] = L'H';
    config.customCurrencySymbol[2] = L'F';
    EXPECT_EQ(currencySymbol(config), "CHF");
    config.customCurrencySymbol[3] = L'X'; // no terminator: the field's end bounds it
    EXPECT_EQ(currencySymbol(config), "CHFX");

    EXPECT_EQ(auxInputName(0), "AUX 1");
    EXPECT_EQ(auxInputName(1), "AUX 2");
    // Types 0 to 4 are the custom sensors, shown counting from 1. The fixed sensors have the
    // negative types -1 to -3, and an unknown type such as 5 reads as ±10 V.
    EXPECT_EQ(auxSensorTypeText(0), "Custom1");
    EXPECT_EQ(auxSensorTypeText(2), "Custom3");
    EXPECT_EQ(auxSensorTypeText(4), "Custom5");
    EXPECT_EQ(auxSensorTypeText(-2), QString::fromUtf8("59QA (°F)"));
    EXPECT_EQ(auxSensorTypeText(-1), QString::fromUtf8("59QA (°C)"));
    EXPECT_EQ(auxSensorTypeText(-3), QString::fromUtf8("±10 V"));
    EXPECT_EQ(auxSensorTypeText(5), QString::fromUtf8("±10 V"));
    // Index 4 is past the last range and falls back to the first.
    const char* ranges[] = {"0-1V", "0-10V", "4-20mA", "Other", "0-1V"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(auxInputRangeText(i), QString::fromUtf8(ranges[i]));

    EXPECT_EQ(studyTypeText(0), "");
    EXPECT_EQ(studyTypeText(1), "Energy Study");
    EXPECT_EQ(studyTypeText(2), "Load Study");
    // The two functions treat an unknown study type differently: the long text falls back to
    // "Energy Study", while the short text stays empty.
    EXPECT_EQ(studyTypeText(3), "Energy Study");
    EXPECT_EQ(studyTypeText(-1), "Energy Study");
    EXPECT_EQ(studyTypeShortText(1), "ES");
    EXPECT_EQ(studyTypeShortText(2), "LS");
    EXPECT_EQ(studyTypeShortText(3), "");
}

TEST(InstrumentConfig, LanguageTable)
{
    // The numbers are the values of QLocale's language and country enumerators. They are written
    // out because the record stores the language as a number: another numbering would change the
    // meaning of saved files. The rows are in the order in which supportedLanguages() must return
    // them.
    const struct {
        int language;
        const char* name;
        const char* shortName;
        int country;
    } table[] = {{28, "Česky", "Česky", 57},        {42, "Deutsch", "Deut.", 82},
                 {31, "English", "Engl.", 225},     {111, "Español", "Esp.", 197},
                 {37, "Français", "Fran.", 74},     {58, "Italiano", "Ital.", 106},
                 {90, "Polski", "Pol.", 172},       {91, "Português", "Port.", 30},
                 {125, "Türk", "Türk", 217},        {25, "中文（简体）", "中文", 44},
                 {66, "코리안", "코리안", 114},     {59, "日本語", "日本語", 108},
                 {96, "Русский", "Русс.", 178}};
    const QList<QLocale::Language> languages = supportedLanguages();
    ASSERT_EQ(languages.size(), 13);
    for (int i = 0; i < 13; ++i) {
        const auto language = static_cast<QLocale::Language>(table[i].language);
        EXPECT_EQ(languages[i], language) << i;
        EXPECT_EQ(languageName(language), QString::fromUtf8(table[i].name));
        EXPECT_EQ(languageShortName(language), QString::fromUtf8(table[i].shortName));
        EXPECT_EQ(static_cast<int>(countryForLanguage(language)), table[i].country);
    }
    // A language without an entry of its own, here 0, is treated as English with country 225.
    EXPECT_EQ(languageName(static_cast<QLocale::Language>(0)), "English");
    EXPECT_EQ(languageShortName(static_cast<QLocale::Language>(0)), "Engl.");
    EXPECT_EQ(static_cast<int>(countryForLanguage(static_cast<QLocale::Language>(0))), 225);
    // The parenthesis in the Chinese name is the full-width one, U+FF08, which is easily mistaken
    // for the ASCII one in an editor.
    EXPECT_EQ(languageName(QLocale::Chinese).at(2), QChar(0xFF08));
}

// A custom type yields a pointer into the record passed in, so it is valid only as long as that
// record and follows its changes. The fixed types yield records of their own.
TEST(InstrumentConfig, AuxSensorLookup)
{
    INSTRUMENT_CONFIG config = DEFAULT_INSTRUMENT_CONFIG;
    EXPECT_EQ(getAuxSensor(&config.aux, 0), &config.aux.customSensors[0]);
    EXPECT_EQ(getAuxSensor(&config.aux, 4), &config.aux.customSensors[4]);
    const AUX_SENSOR* plain = getAuxSensor(&config.aux, -3);
    // Types on either side of the known range, 5 and -4, give the very same record as -3, so a
    // caller gets a usable sensor for them too.
    EXPECT_EQ(getAuxSensor(&config.aux, 5), plain);
    EXPECT_EQ(getAuxSensor(&config.aux, -4), plain);
    EXPECT_EQ(QString::fromWCharArray(plain->name), QString::fromUtf8("±10 V"));
    EXPECT_EQ(QString::fromWCharArray(plain->unit), "V");
    const AUX_SENSOR* fahrenheit = getAuxSensor(&config.aux, -2);
    // The sensor's own name differs from the text of its type, which is "59QA (°F)" for the same
    // number.
    EXPECT_EQ(QString::fromWCharArray(fahrenheit->name), "Fahren");
    EXPECT_EQ(QString::fromWCharArray(fahrenheit->unit), QString::fromUtf8("°F"));
    const AUX_SENSOR* celsius = getAuxSensor(&config.aux, -1);
    EXPECT_EQ(QString::fromWCharArray(celsius->name), "Celsius");
    EXPECT_EQ(QString::fromWCharArray(celsius->unit), QString::fromUtf8("°C"));
    // The three fixed sensors differ in name and unit but share type, resistor and range.
    for (const AUX_SENSOR* fixed : {plain, fahrenheit, celsius}) {
        EXPECT_EQ(fixed->sensorType, AUX_SENSOR_TYPE_0_10V);
        EXPECT_EQ(fixed->resistor, 50.0f);
        EXPECT_EQ(fixed->low, 0.0f);
        EXPECT_EQ(fixed->high, 10.0f);
    }
}

// Measurement set-up lists.

namespace {

// Builds a probe record for the tests below, with the defaults in all fields but model and status.
// Both arrays must have four entries, one for each probe.
kova::KOVA_DSP_PROBE_CONFIG probesWith(const char* const models[4], const uint16_t status[4])
{
    kova::KOVA_DSP_PROBE_CONFIG probes = kova::DEFAULT_DSP_PROBE_CONFIG;
    for (int i = 0; i < 4; ++i) {
        // strncpy fills the rest of the field with zeros, so nothing of the default model remains.
        // It adds no terminator when a text fills the whole field; the model names used here are
        // far shorter.
        std::strncpy(probes.probe[i].model, models[i], sizeof probes.probe[i].model);
        probes.probe[i].status = status[i];
    }
    return probes;
}

} // namespace

TEST(MeasurementSetup, TopologyTextsAndPictures)
{
    // Topologies 8 and 10 have only plain identifiers as their texts. 13 and 0xFFFFFFFF lie past
    // the last topology and are shown as Wye, in the texts as well as in the picture.
    const struct {
        uint32_t topology;
        const char* shortText;
        const char* longText;
        const char* part;
    } cases[] = {{0, "1-ɸ", "Single Phase", "4719-1ph"},
                 {1, "3-ɸ Wye", "3-ɸ Wye", "4719-Wye"},
                 {2, "3-ɸ Delta", "3-ɸ Delta", "4719-Delta"},
                 {3, "Split Phase", "Split Phase", "4719-Split"},
                 {4, "1-ɸ IT", "Single Phase IT", "4719-1ph-IT"},
                 {5, "3-ɸ Wye IT", "3-ɸ Wye IT", "4719-Wye-IT"},
                 {6, "3-ɸ High Leg Delta", "3-ɸ High Leg Delta", "4719-High-Leg-Delta"},
                 {7, "3-ɸ Delta OL", "3-ɸ Delta Open Leg", "4719-Delta-OL"},
                 {8, "CORNER_GROUNDED", "CORNER_GROUNDED", "4719-Corner-Grounded"},
                 {9, "2 Element", "3-ɸ 2 Element Delta", "4719-Aron"},
                 {10, "TWO_HALF_ELEMENT", "TWO_HALF_ELEMENT", "4719-Half-Element"},
                 {11, "3-ɸ Wye bal", "3-ɸ Wye balanced", "4719-Wye-Bal"},
                 {12, "3-ɸ Delta bal", "3-ɸ Delta balanced", "4719-Delta-Bal"},
                 {13, "3-ɸ Wye", "3-ɸ Wye", "4719-Wye"},
                 {0xFFFFFFFFu, "3-ɸ Wye", "3-ɸ Wye", "4719-Wye"}};
    for (const auto& c : cases) {
        EXPECT_EQ(topologyText(c.topology), QString::fromUtf8(c.shortText)) << c.topology;
        EXPECT_EQ(topologyLongText(c.topology), QString::fromUtf8(c.longText)) << c.topology;
        EXPECT_EQ(topologyImageName(c.topology, 2), QStringLiteral(":/images/topology/%1_EU").arg(c.part));
    }
    // The phase sign is U+0278, not the Greek phi that looks much like it. Index 2 is its place in
    // "1-ɸ".
    EXPECT_EQ(topologyText(0).at(2).unicode(), 0x0278);
    EXPECT_EQ(topologyImageName(1, 2), ":/images/topology/4719-Wye_EU");
    // The picture's suffix follows the region: 0 to 4 give US, CA, EU, UK and CN. An unknown
    // region leaves the name ending in an underscore, although regionText() would fall back to the
    // USA.
    EXPECT_EQ(topologyImageName(9, 4), ":/images/topology/4719-Aron_CN");
    EXPECT_EQ(topologyImageName(9, 0), ":/images/topology/4719-Aron_US");
    EXPECT_EQ(topologyImageName(9, 1), ":/images/topology/4719-Aron_CA");
    EXPECT_EQ(topologyImageName(9, 3), ":/images/topology/4719-Aron_UK");
    EXPECT_EQ(topologyImageName(9, 5), ":/images/topology/4719-Aron_");
    EXPECT_EQ(topologyImageName(9, -1), ":/images/topology/4719-Aron_");
}

TEST(MeasurementSetup, MenuAndNominalVoltages)
{
    const QList<int> menu = supportedTopologies();
    // The order is that of the menu, not of the numbers, so a sorted list would fail.
    EXPECT_EQ(menu, QList<int>({0, 4, 3, 1, 5, 11, 2, 9, 7, 6, 12}));
    // 8 and 10 are known topologies with texts, pictures and voltages, but the menu does not offer
    // them.
    EXPECT_FALSE(menu.contains(8));
    EXPECT_FALSE(menu.contains(10));

    // Two lists serve all topologies: the first goes with single phase, split phase and the Wye
    // kinds, the second with the rest. Whole numbers of this size are exact as floats, so
    // comparing them for equality is sound.
    const QList<float> listA{57, 66, 110, 120, 127, 220, 230, 240, 260, 277, 347, 380, 400, 417, 480};
    const QList<float> listB{100, 115, 190, 208, 220, 380, 400, 415, 450, 480, 600, 660, 690, 720, 830};
    for (uint32_t t : {0u, 1u, 3u, 4u, 5u, 11u})
        EXPECT_EQ(nominalVoltages(t), listA) << t;
    for (uint32_t t : {2u, 6u, 7u, 8u, 9u, 10u, 12u})
        EXPECT_EQ(nominalVoltages(t), listB) << t;
    // An unknown topology has no voltages, although its text falls back to Wye.
    EXPECT_TRUE(nominalVoltages(13).isEmpty());
}

TEST(MeasurementSetup, CurrentRangeTexts)
{
    EXPECT_EQ(currentRangeText(0), "High Range");
    EXPECT_EQ(currentRangeText(1), "Low Range");
    // -1 stands for automatic choice and is a valid value; 2 is unknown and gives an empty text.
    EXPECT_EQ(currentRangeText(-1), "Auto");
    EXPECT_EQ(currentRangeText(2), "");
    // Whole values show no decimals, and a fraction keeps the digits it needs.
    EXPECT_EQ(currentRangeValueText(30.0f), "30 A");
    EXPECT_EQ(currentRangeValueText(1.0f), "1 A");
    EXPECT_EQ(currentRangeValueText(3000.0f), "3000 A");
    EXPECT_EQ(currentRangeValueText(0.5f), "0.5 A");
}

TEST(MeasurementSetup, ChannelsAndCommonProbe)
{
    // The topology picks positions in this array, and the entry at each position is the channel.
    // With {2, 0, 1}, topology 9 uses positions 0 and 2 and so gives channels 2 and 1, in that
    // order.
    const uint16_t straight[3] = {0, 1, 2};
    EXPECT_EQ(channelsForTopology(9, straight), QList<int>({0, 2}));
    EXPECT_EQ(channelsForTopology(3, straight), QList<int>({0, 1}));
    EXPECT_EQ(channelsForTopology(1, straight), QList<int>({0, 1, 2}));
    EXPECT_EQ(channelsForTopology(0, straight), QList<int>({0}));
    const uint16_t swapped[3] = {2, 0, 1};
    EXPECT_EQ(channelsForTopology(12, swapped), QList<int>({2}));
    EXPECT_EQ(channelsForTopology(9, swapped), QList<int>({2, 1}));
    EXPECT_TRUE(channelsForTopology(13, straight).isEmpty());

    const char* const same[4] = {"i400", "i400", "i400", "x"};
    const char* const mixed[4] = {"i400", "i3000", "i400", "x"};
    // A reconnected probe counts as connected. If it did not, the i3000 at index 1 would be
    // ignored and the mixed models would not give -1 below.
    const uint16_t connected[4] = {kova::PROBE_STATUS_CONNECTED, kova::PROBE_STATUS_RECONNECTED,
                                   kova::PROBE_STATUS_CONNECTED, 3};
    // Not connected, none and unknown probe all count as no probe. The fourth entries are fillers:
    // no array of channels used here points at index 3.
    const uint16_t none[4] = {kova::PROBE_STATUS_NOT_CONNECTED, kova::PROBE_STATUS_NONE,
                              kova::PROBE_STATUS_UKNOWN_PROBE, 3};
    const uint16_t onlyThird[4] = {kova::PROBE_STATUS_NOT_CONNECTED, kova::PROBE_STATUS_CONNECTED,
                                   kova::PROBE_STATUS_CONNECTED, 3};

    // The result is the index of the last connected probe in use when all of those share a model,
    // -1 when their models differ and -2 when none is connected.
    EXPECT_EQ(commonCurrentProbe(0, straight, probesWith(same, connected)), 0);
    EXPECT_EQ(commonCurrentProbe(1, straight, probesWith(same, connected)), 2);
    EXPECT_EQ(commonCurrentProbe(1, straight, probesWith(mixed, connected)), -1);
    // Topology 9 uses channels 0 and 2, so the different model at index 1 does not matter.
    EXPECT_EQ(commonCurrentProbe(9, straight, probesWith(mixed, connected)), 2);
    EXPECT_EQ(commonCurrentProbe(1, straight, probesWith(mixed, none)), -2);
    // Probes 1 and 2 are connected here, an i3000 and an i400, so the models still differ.
    EXPECT_EQ(commonCurrentProbe(1, straight, probesWith(mixed, onlyThird)), -1);
    // Only connected probes count: the different model of an unplugged one does not.
    const char* const differentFirst[4] = {"other", "i400", "i400", "x"};
    EXPECT_EQ(commonCurrentProbe(1, straight, probesWith(differentFirst, onlyThird)), 2);
    EXPECT_EQ(commonCurrentProbe(13, straight, probesWith(same, connected)), -2);

    // A corrupt probe index names no probe instead of reading past the array.
    const uint16_t outside[3] = {7, 0xFFFF, 1};
    // 7 and 0xFFFF are skipped, which leaves probe 1 as the only candidate. Topology 0 uses just
    // the first entry, the 7, so nothing remains and the answer is -2.
    EXPECT_EQ(commonCurrentProbe(1, outside, probesWith(same, connected)), 1);
    EXPECT_EQ(commonCurrentProbe(0, outside, probesWith(same, connected)), -2);
}
