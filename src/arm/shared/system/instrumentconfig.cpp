/*
 * Turns the numeric settings of the instrument and of the measurement set-up into texts, picture
 * names and value lists. Languages and topologies come from two constant tables, the other
 * settings from switches whose default branch catches unknown values. The topology table also says
 * which current inputs a wiring uses; channelsForTopology() turns that into probe indices, and
 * commonCurrentProbe() checks the probes behind them. Text lookups replace a bad topology number
 * with a valid entry, while the lists come back empty for it.
 */
#include "system/instrumentconfig.h"

#include "kova/kovamessages.h"
#include "nivra/common.h"
#include "nivra/rawrecordstream.h"

#include <QCoreApplication>

#include <cstring>

namespace nivra_system {

// The three fixed sensors differ only in name and unit. getAuxSensor() hands out their addresses,
// which stay valid for the whole run.
const AUX_SENSOR AUX_SENSOR_59QA_FAHRENHEIT = {L"Fahren", L"°F", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f};
const AUX_SENSOR AUX_SENSOR_59QA_CELSIUS = {L"Celsius", L"°C", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f};
const AUX_SENSOR AUX_SENSOR_PLAIN_10V = {L"±10 V", L"V", AUX_SENSOR_TYPE_0_10V, 50.0f, 0.0f, 10.0f};

// The bytes are the record's memory image, so adding, moving or resizing a field changes what the
// configuration file holds and makes older images unreadable as this record.
QDataStream& operator<<(QDataStream& stream, const INSTRUMENT_CONFIG& config)
{
    return nivra::writeRawRecord(stream, config);
}

QDataStream& operator>>(QDataStream& stream, INSTRUMENT_CONFIG& config)
{
    return nivra::readRawRecord(stream, config, "buffer");
}

namespace {

QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// The names are UTF-8 and go through QString::fromUtf8(); reading them as Latin-1 would garble
// most of the menu.
struct LanguageEntry
{
    QLocale::Language language;
    const char* nativeName;
    const char* shortName;
    QLocale::Country country;
};

// Menu order.
const LanguageEntry LANGUAGES[] = {
    {QLocale::Czech, "Česky", "Česky", QLocale::CzechRepublic},
    {QLocale::German, "Deutsch", "Deut.", QLocale::Germany},
    {QLocale::English, "English", "Engl.", QLocale::UnitedStates},
    {QLocale::Spanish, "Español", "Esp.", QLocale::Spain},
    {QLocale::French, "Français", "Fran.", QLocale::France},
    {QLocale::Italian, "Italiano", "Ital.", QLocale::Italy},
    {QLocale::Polish, "Polski", "Pol.", QLocale::Poland},
    {QLocale::Portuguese, "Português", "Port.", QLocale::Brazil},
    {QLocale::Turkish, "Türk", "Türk", QLocale::Turkey},
    {QLocale::Chinese, "中文（简体）", "中文", QLocale::China},
    {QLocale::Korean, "코리안", "코리안", QLocale::SouthKorea},
    {QLocale::Japanese, "日本語", "日本語", QLocale::Japan},
    {QLocale::Russian, "Русский", "Русс.", QLocale::RussianFederation},
};

// Returns nullptr for a language outside the table. The callers then fall back to English or the
// United States, so their fallback texts should match the English row.
const LanguageEntry* findLanguage(QLocale::Language language)
{
    for (const LanguageEntry& entry : LANGUAGES)
        if (entry.language == language)
            return &entry;
    return nullptr;
}

// Which of the three probe words a topology reads, by position and not by probe number.
enum InputsUsed { FIRST, ALL_THREE, FIRST_AND_SECOND, FIRST_AND_THIRD };

// shortText and longText are also the translation keys, looked up in the contexts "Topology" and
// "TopologyLong"; rewording one detaches its translations. picturePart becomes part of a resource
// name and is never translated.
struct TopologyEntry
{
    const char* shortText;
    const char* longText;
    const char* picturePart;
    InputsUsed inputs;
};

// Indexed by topology number. "ɸ" is U+0278.
const TopologyEntry TOPOLOGIES[TOPOLOGY_COUNT] = {
    {"1-ɸ", "Single Phase", "4719-1ph", FIRST},
    {"3-ɸ Wye", "3-ɸ Wye", "4719-Wye", ALL_THREE},
    {"3-ɸ Delta", "3-ɸ Delta", "4719-Delta", ALL_THREE},
    {"Split Phase", "Split Phase", "4719-Split", FIRST_AND_SECOND},
    {"1-ɸ IT", "Single Phase IT", "4719-1ph-IT", FIRST},
    {"3-ɸ Wye IT", "3-ɸ Wye IT", "4719-Wye-IT", ALL_THREE},
    {"3-ɸ High Leg Delta", "3-ɸ High Leg Delta", "4719-High-Leg-Delta", ALL_THREE},
    {"3-ɸ Delta OL", "3-ɸ Delta Open Leg", "4719-Delta-OL", ALL_THREE},
    {"CORNER_GROUNDED", "CORNER_GROUNDED", "4719-Corner-Grounded", ALL_THREE},
    {"2 Element", "3-ɸ 2 Element Delta", "4719-Aron", FIRST_AND_THIRD},
    {"TWO_HALF_ELEMENT", "TWO_HALF_ELEMENT", "4719-Half-Element", ALL_THREE},
    {"3-ɸ Wye bal", "3-ɸ Wye balanced", "4719-Wye-Bal", FIRST},
    {"3-ɸ Delta bal", "3-ɸ Delta balanced", "4719-Delta-Bal", FIRST},
};

// Numbers past the table read as entry 1, "3-ɸ Wye", so the returned reference is always valid.
// Functions that must tell a bad number apart test the range themselves.
const TopologyEntry& topologyEntry(uint32_t topology)
{
    return TOPOLOGIES[topology < TOPOLOGY_COUNT ? topology : 1];
}

// Topologies whose nominal voltages are phase-neutral values (list A).
constexpr uint32_t NOMINAL_LIST_A_MASK = 0x83B;

} // namespace

QString phaseLabelingText(int32_t phaseLabels)
{
    return phaseLabels ? QStringLiteral("L1-L2-L3") : QStringLiteral("A-B-C");
}

QString phaseName(int32_t phaseLabels, int phase)
{
    static const char* const LETTERS[] = {"A", "B", "C"};
    static const char* const NUMBERED[] = {"L1", "L2", "L3"};
    // Phases count from 1 and the arrays from 0: phase 2 gives "B" or "L2", phase 0 or 4 an empty
    // string.
    if (phase < 1 || phase > 3)
        return QString();
    return QLatin1String(phaseLabels ? NUMBERED[phase - 1] : LETTERS[phase - 1]);
}

QString clockFormatText(int32_t clockFormat)
{
    return clockFormat ? tr("InstrumentConfig", "12 Hours") : tr("InstrumentConfig", "24 Hours");
}

QString regionText(int32_t colorScheme)
{
    switch (colorScheme) {
    case COLOR_SCHEME_CANADA:
        return QStringLiteral("Canada");
    case COLOR_SCHEME_EUROPE:
        return QStringLiteral("Europe");
    case COLOR_SCHEME_UK_OLD:
        return QStringLiteral("UK (old Std.)");
    case COLOR_SCHEME_CHINA:
        return QStringLiteral("China");
    default:
        return QStringLiteral("USA");
    }
}

QString regionSuffixText(int32_t colorScheme)
{
    switch (colorScheme) {
    case COLOR_SCHEME_CANADA:
        return QStringLiteral(" (Canada)");
    case COLOR_SCHEME_EUROPE:
        return QStringLiteral(" (Europe)");
    case COLOR_SCHEME_UK_OLD:
        return QStringLiteral(" (UK old Std.)");
    case COLOR_SCHEME_CHINA:
        return QStringLiteral(" (China)");
    default:
        return QStringLiteral(" (USA)");
    }
}

QString dateFormatText(int32_t dateFormat)
{
    switch (dateFormat) {
    case DATE_FORMAT_DD_MM_YYYY_DOTS:
        return QStringLiteral("DD.MM.YYYY");
    case DATE_FORMAT_DD_MM_YYYY:
        return QStringLiteral("DD/MM/YYYY");
    case DATE_FORMAT_YYYY_MM_DD:
        return QStringLiteral("YYYY/MM/DD");
    case DATE_FORMAT_YYYY_MM_DD_DASHES:
        return QStringLiteral("YYYY-MM-DD");
    default:
        return QStringLiteral("MM/DD/YYYY");
    }
}

QString currencyText(int32_t currency)
{
    switch (currency) {
    case CURRENCY_EURO:
        return QStringLiteral("€");
    case CURRENCY_POUND:
        return QStringLiteral("£");
    case CURRENCY_YEN:
        return QStringLiteral("¥");
    case CURRENCY_CUSTOM:
        return tr("InstrumentConfig", "Custom");
    default:
        return QStringLiteral("$");
    }
}

// For a custom currency this returns the user's own symbol from the record, where currencyText()
// would give the word "Custom".
QString currencySymbol(const INSTRUMENT_CONFIG& config)
{
    if (config.currency == CURRENCY_CUSTOM)
        return wideFieldText(config.customCurrencySymbol);
    return currencyText(config.currency);
}

QString languageName(QLocale::Language language)
{
    const LanguageEntry* entry = findLanguage(language);
    return QString::fromUtf8(entry ? entry->nativeName : "English");
}

QString languageShortName(QLocale::Language language)
{
    const LanguageEntry* entry = findLanguage(language);
    return QString::fromUtf8(entry ? entry->shortName : "Engl.");
}

QLocale::Country countryForLanguage(QLocale::Language language)
{
    const LanguageEntry* entry = findLanguage(language);
    return entry ? entry->country : QLocale::UnitedStates;
}

QList<QLocale::Language> supportedLanguages()
{
    QList<QLocale::Language> languages;
    for (const LanguageEntry& entry : LANGUAGES)
        languages << entry.language;
    return languages;
}

QString auxInputName(int auxIndex)
{
    return auxIndex ? QStringLiteral("AUX 2") : QStringLiteral("AUX 1");
}

QString auxSensorTypeText(int32_t auxType)
{
    // Custom types count from 0 and their labels from 1, so type 2 reads "Custom3" and matches
    // customSensors[2] in getAuxSensor().
    if (auxType >= AUX_TYPE_CUSTOM_1 && auxType <= AUX_TYPE_CUSTOM_5)
        return tr("InstrumentConfig", "Custom") + QString::number(auxType + 1);
    switch (auxType) {
    case AUX_TYPE_59QA_FAHRENHEIT:
        return QStringLiteral("59QA (°F)");
    case AUX_TYPE_59QA_CELSIUS:
        return QStringLiteral("59QA (°C)");
    default:
        return QStringLiteral("±10 V");
    }
}

QString auxInputRangeText(int32_t sensorType)
{
    switch (sensorType) {
    case AUX_SENSOR_TYPE_0_10V:
        return QStringLiteral("0-10V");
    case AUX_SENSOR_TYPE_4_20MA:
        return QStringLiteral("4-20mA");
    case AUX_SENSOR_TYPE_OTHER:
        return tr("InstrumentConfig", "Other");
    default:
        return QStringLiteral("0-1V");
    }
}

// For a custom type the result points into `aux` and is valid only as long as that record. With a
// null `aux`, a custom type falls through to the plain ±10 V sensor.
const AUX_SENSOR* getAuxSensor(const AUX_CONFIG* aux, int32_t auxType)
{
    if (aux && auxType >= AUX_TYPE_CUSTOM_1 && auxType <= AUX_TYPE_CUSTOM_5)
        return &aux->customSensors[auxType];
    switch (auxType) {
    case AUX_TYPE_59QA_FAHRENHEIT:
        return &AUX_SENSOR_59QA_FAHRENHEIT;
    case AUX_TYPE_59QA_CELSIUS:
        return &AUX_SENSOR_59QA_CELSIUS;
    default:
        return &AUX_SENSOR_PLAIN_10V;
    }
}

// Every value other than 0 and the load type reads as an energy study, whereas
// studyTypeShortText() returns an empty string for unknown types.
QString studyTypeText(int32_t studyType)
{
    const uint32_t type = static_cast<uint32_t>(studyType);
    if (type == 0)
        return QString();
    return tr("StudyType", type == kova::STUDY_TYPE_LOAD ? "Load Study" : "Energy Study");
}

QString studyTypeShortText(int32_t studyType)
{
    switch (studyType) {
    case kova::STUDY_TYPE_ENERGY:
        return QStringLiteral("ES");
    case kova::STUDY_TYPE_LOAD:
        return QStringLiteral("LS");
    default:
        return QString();
    }
}

QString topologyText(uint32_t topology)
{
    return tr("Topology", topologyEntry(topology).shortText);
}

QString topologyLongText(uint32_t topology)
{
    return tr("TopologyLong", topologyEntry(topology).longText);
}

QString topologyImageName(uint32_t topology, int32_t region)
{
    static const char* const REGION_CODES[] = {"US", "CA", "EU", "UK", "CN"};
    // The codes stand in the order of the COLOR_SCHEME values. Topology 1 in the USA gives the
    // directory followed by "4719-Wye_US"; an unknown region leaves the name ending in "_".
    const QString code = region >= COLOR_SCHEME_USA && region <= COLOR_SCHEME_CHINA
        ? QLatin1String(REGION_CODES[region])
        : QString();
    return QStringLiteral("%1%2_%3").arg(nivra::Common::IMAGES_TOPOLOGY_DIR,
                                         QLatin1String(topologyEntry(topology).picturePart), code);
}

QList<int> supportedTopologies()
{
    // Topologies 8 and 10 are not offered, but they keep their table entries, so a record that
    // holds one still gets its texts and inputs.
    return {0, 4, 3, 1, 5, 11, 2, 9, 7, 6, 12};
}

QList<float> nominalVoltages(uint32_t topology)
{
    // Also keeps the shift below within the width of the mask.
    if (topology >= TOPOLOGY_COUNT)
        return {};
    // Bit n stands for topology n. 0x83B has bits 0, 1, 3, 4, 5 and 11 set: the single-phase,
    // split-phase and wye entries. Topology 2 (delta) tests 0x004, which is clear, and gets the
    // second list.
    if (NOMINAL_LIST_A_MASK & (1u << topology))
        return {57, 66, 110, 120, 127, 220, 230, 240, 260, 277, 347, 380, 400, 417, 480};
    return {100, 115, 190, 208, 220, 380, 400, 415, 450, 480, 600, 660, 690, 720, 830};
}

QString currentRangeText(int32_t currentRange)
{
    switch (currentRange) {
    case 0:
        return tr("CurrentRange", "High Range");
    case 1:
        return tr("CurrentRange", "Low Range");
    case -1:
        return tr("CurrentRange", "Auto");
    default:
        return QString();
    }
}

QString currentRangeValueText(float amperes)
{
    // Whole amperes from 1 A up, one significant digit below: 50 gives "50 A" and 0.5 gives "0.5
    // A", which a format without decimals would lose.
    const QString value = amperes >= 1.0f ? QString::number(amperes, 'f', 0) : QString::number(amperes, 'g', 0);
    return QStringLiteral("%1 A").arg(value);
}

QList<int> channelsForTopology(uint32_t topology, const uint16_t (&probeIndices)[3])
{
    if (topology >= TOPOLOGY_COUNT)
        return {};
    // With probe words {4, 5, 6}, topology 9 (first and third input) gives {4, 6} and topology 0
    // gives {4}. The order of the inputs is kept, and equal indices are not merged.
    switch (TOPOLOGIES[topology].inputs) {
    case FIRST:
        return {probeIndices[0]};
    case FIRST_AND_SECOND:
        return {probeIndices[0], probeIndices[1]};
    case FIRST_AND_THIRD:
        return {probeIndices[0], probeIndices[2]};
    case ALL_THREE:
        break;
    }
    return {probeIndices[0], probeIndices[1], probeIndices[2]};
}

// Walks the inputs in use and keeps the index of the last connected probe. Comparing each new
// probe with the one before is enough, since equal models chain. With probes 0 and 1 connected and
// of one model the result is 1; with different models it is -1.
int commonCurrentProbe(uint32_t topology, const uint16_t (&probeIndices)[3], kova::KOVA_DSP_PROBE_CONFIG probes)
{
    // Stays -2 until a connected probe is found, so the test for result >= 0 below also means that
    // there is a probe to compare with.
    int result = -2;
    for (int index : channelsForTopology(topology, probeIndices)) {
        const kova::KOVA_DSP_PROBE* probe = kova::probeAt(probes, index);
        if (!probe)
            continue;
        // Probes in other states are skipped, so an unplugged probe of another model does not
        // cause a mismatch.
        if (probe->status != kova::PROBE_STATUS_RECONNECTED && probe->status != kova::PROBE_STATUS_CONNECTED)
            continue;
        // The comparison is bounded by the field size, as a model text that fills its field may
        // have no terminating zero.
        if (result >= 0
            && std::strncmp(probe->model, probes.probe[result].model, sizeof(probe->model)) != 0)
            return -1;
        result = index;
    }
    return result;
}

} // namespace nivra_system
