/*
 * Turns a measurement reading into the texts, picture and visibility of four labels, and aligns
 * them by resizing the spacers around them. A reading is passed in directly or looked up by id in
 * one of two containers; both ways end in updateFromReading. A subclass has to call setLabels
 * before the first update, because the label pointers start out null. Size mode and alignment are
 * stored state: changing them does not redraw the last reading, so the value text follows at the
 * next update.
 */
#include "widgets/readingwidgetbase.h"

#include "formatting/valueformatting.h"
#include "images/imageresources.h"
#include "model/measurementreading.h"
#include "model/measurementreadingcontainer.h"
#include "model/measurementtype.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "widgets/formwidgets.h"

#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QMutexLocker>
#include <QPixmap>
#include <QSpacerItem>

#include <cmath>

namespace nivra_ui {

namespace {

const QChar EN_DASH(0x2013);
const QChar EN_SPACE(0x2002);
// As wide as a digit in fonts whose digits share one width, so each one stands in for a missing
// digit.
const QChar FIGURE_SPACE(0x2007);
// Value texts are filled up to this many characters (a sign not counted),
// so that values line up in columns.
const int FILLED_LENGTH = 5;

// These types are laid out differently: their value is not filled up, their unit label is hidden,
// and outside size mode 0 the unit stands in front as the prefix. The numbers have to stay in step
// with the ids of MeasurementType.
bool isPowerFactor(const model::MeasurementType& type)
{
    switch (type.getId()) {
    case 9:  // POWER_FACTOR_FR
    case 10: // POWER_FACTOR_IC
    case 11: // POWER_FACTOR_COMBINED
    case 15: // FUNDAMENTAL_POWER_FACTOR_FR
    case 16: // FUNDAMENTAL_POWER_FACTOR_COMBINED
    case 17: // FUNDAMENTAL_POWER_FACTOR_IC
        return true;
    default:
        return false;
    }
}

// The pictures are decoded once per process and shared by every widget.
const QPixmap& symbolPixmap(const QString& path)
{
    static QHash<QString, QPixmap> pixmaps;
    auto it = pixmaps.find(path);
    if (it == pixmaps.end()) {
        // Needed before the first load, as a resource path can be read only once its resource is
        // registered. A picture that fails to load is stored as a null pixmap and not tried again.
        ensureImageResources();
        it = pixmaps.insert(path, QPixmap(path));
    }
    return it.value();
}

// Relies on the order of the READING enumerators: whatever lies between the two ends of a range
// counts as served, so a new enumerator put in between is included without a change here.
bool servedByPower(int id)
{
    return (id >= model::READING_kW_A && id <= model::READING_kvar_Total) ||
           (id >= model::READING_PF_CMB_A && id <= model::READING_PF_CMB_Total);
}

bool servedByFundamental(int id)
{
    return (id >= model::READING_kW_F0_A && id <= model::READING_kvar_F0_Total) ||
           (id >= model::READING_DPF_CMB_F0_A && id <= model::READING_DPF_CMB_F0_Total);
}

} // namespace

// The alignment is stored without shaping anything, since no spacer is known yet. SYMBOL_NONE
// matches the symbol label that setLabels hides.
ReadingWidgetBase::ReadingWidgetBase(QWidget* parent)
    : QWidget(parent)
    , m_sizeMode(INITIAL_SIZE_MODE)
    , m_alignment(ALIGN_CENTER)
    , m_prefixLabel(nullptr)
    , m_valueLabel(nullptr)
    , m_unitLabel(nullptr)
    , m_symbolLabel(nullptr)
    , m_lastSymbol(model::SYMBOL_NONE)
{
}

ReadingWidgetBase::~ReadingWidgetBase() = default;

void ReadingWidgetBase::dropLayoutMargins()
{
    // findChildren searches recursively, so layouts inside the form's frames are reached too. A
    // layout added after this call keeps its margins.
    for (QLayout* layout : findChildren<QLayout*>())
        layout->setContentsMargins(0, 0, 0, 0);
}

void ReadingWidgetBase::setSizeMode(int mode)
{
    // Stored before the virtual call, so an override that asks sizeMode() gets the new mode.
    m_sizeMode = mode;
    applySizeMode(mode);
}

void ReadingWidgetBase::setAlignment(unsigned int mode)
{
    // Stored even when the switch does not know it; the spacers then stay as they are, and
    // valueText treats the value as an alignment with sign column and fill. The two centred modes
    // shape the spacers alike and differ in valueText alone.
    m_alignment = mode;
    switch (mode) {
    case ALIGN_CENTER:
    case ALIGN_CENTER_NO_FILL:
        alignCenter();
        break;
    case ALIGN_LEFT:
        alignLeft();
        break;
    case ALIGN_RIGHT:
        alignRight();
        break;
    case ALIGN_COMPACT:
        alignCompact();
        break;
    default:
        break;
    }
}

void ReadingWidgetBase::setLabels(QLabel* prefix, QLabel* value, QLabel* unit, QLabel* symbol)
{
    m_prefixLabel = prefix;
    m_valueLabel = value;
    m_unitLabel = unit;
    m_symbolLabel = symbol;
    m_prefixLabel->hide();
    m_symbolLabel->hide();
}

void ReadingWidgetBase::updateTimestamp(const model::MeasurementReading* /*reading*/)
{
}

QString ReadingWidgetBase::valueText(const model::MeasurementReading& reading, int sizeMode, unsigned int alignment)
{
    const model::MeasurementType& type = reading.getMeasurementType();
    const bool powerFactor = isPowerFactor(type);
    QString text = formatting::formatReadingValue(reading, 4, false, false, false);
    // Taken before the sign column is added, so that the fill below does not count an added en
    // space.
    const int length = text.length();
    const float value = reading.getValue();
    const bool negative = value < 0; // NaN counts as not negative

    // A power factor has the sign column in every size mode but 0, even when compact. Otherwise
    // the type's sign mode decides, and compact drops the column.
    if ((sizeMode != 0 && powerFactor) || (type.getSignMode() != 0 && alignment != ALIGN_COMPACT)) {
        // An en dash and an en space have the same width, so signed values
        // keep their digits in place whatever their sign.
        if (negative)
            text.replace(QLatin1Char('-'), EN_DASH);
        else
            text.prepend(EN_SPACE);
    }
    if (!powerFactor && alignment != ALIGN_COMPACT && alignment != ALIGN_CENTER_NO_FILL) {
        // For a signed type, "-12.3" has length 5 and "12.3" length 4. Both give a fill of 5 - 4 =
        // 1, so each becomes a figure space, a sign column and the same four characters. A longer
        // text such as "1234.5" gives -1 and stays unfilled.
        const int fill = FILLED_LENGTH - (negative ? length - 1 : length);
        if (fill > 0)
            text = QStringLiteral("%1%2").arg(QString(fill, FIGURE_SPACE), text);
    }
    return text;
}

QString ReadingWidgetBase::symbolImagePath(model::SYMBOL symbol, int sizeMode)
{
    // Both tables are indexed by the size mode, so they need one entry for each mode from 0 to 3
    // that knownMode admits.
    static const char* const INDUCTIVE[] = {
        ":/images/load-symbols/inductive_load_6px_x_13px.png", ":/images/load-symbols/inductive_load_8px_x_20px.png",
        ":/images/load-symbols/inductive_load_12px_x_30px.png", ":/images/load-symbols/inductive_load_16px_x_40px.png"};
    static const char* const CAPACITIVE[] = {
        ":/images/load-symbols/capacitive_load_6px_x_13px.png", ":/images/load-symbols/capacitive_load_8px_x_20px.png",
        ":/images/load-symbols/capacitive_load_12px_x_30px.png",
        ":/images/load-symbols/capacitive_load_16px_x_40px.png"};
    const bool knownMode = sizeMode >= 0 && sizeMode <= 3;
    switch (symbol) {
    case model::SYMBOL_RESISTIVE:
        // One picture serves every size mode, so the mode is not checked here.
        return QStringLiteral(":/images/load-symbols/resistive_load_8px_x_20px.png");
    case model::SYMBOL_INDUCTIVE:
        return knownMode ? QString::fromLatin1(INDUCTIVE[sizeMode]) : QString();
    case model::SYMBOL_CAPACITIVE:
        return knownMode ? QString::fromLatin1(CAPACITIVE[sizeMode]) : QString();
    default:
        return QString();
    }
}

void ReadingWidgetBase::updateFromReading(const model::MeasurementReading* reading)
{
    // Without a reading the labels keep what they showed before, and updateTimestamp is not
    // called.
    if (!reading) {
        NLOG_WARN(nivra::loggers::READING_WIDGET, "Reading widget could not be updated.");
        return;
    }
    updatePrefix(*reading);
    setTextWhenDifferent(m_valueLabel, valueText(*reading, m_sizeMode, m_alignment));
    updateUnit(*reading);
    updateSymbol(*reading);
    updateTimestamp(reading);
}

void ReadingWidgetBase::updatePrefix(const model::MeasurementReading& reading)
{
    // The same test gives the value its sign column in valueText. In size mode 0 a power factor
    // shows neither prefix nor unit, because updateUnit hides its label in every mode.
    if (m_sizeMode != 0 && isPowerFactor(reading.getMeasurementType())) {
        setTextWhenDifferent(m_prefixLabel, formatting::formatReadingUnit(reading));
        setVisibleWhenDifferent(m_prefixLabel, true);
    } else {
        setVisibleWhenDifferent(m_prefixLabel, false);
    }
}

void ReadingWidgetBase::updateUnit(const model::MeasurementReading& reading)
{
    if (isPowerFactor(reading.getMeasurementType())) {
        setVisibleWhenDifferent(m_unitLabel, false);
        return;
    }
    setTextWhenDifferent(m_unitLabel, formatting::formatReadingUnit(reading));
    setVisibleWhenDifferent(m_unitLabel, true);
}

void ReadingWidgetBase::updateSymbol(const model::MeasurementReading& reading)
{
    const model::SYMBOL symbol = reading.getSymbol();
    // A new size mode shows its picture from the next change of the symbol.
    const QString path = symbolImagePath(symbol, m_sizeMode);
    if (!path.isEmpty() && symbol != m_lastSymbol)
        m_symbolLabel->setPixmap(symbolPixmap(path));
    // Remembered for SYMBOL_NONE as well: after inductive, none, inductive the third update sets
    // the picture again, in the size mode of that moment.
    m_lastSymbol = symbol;
    setVisibleWhenDifferent(m_symbolLabel, symbol != model::SYMBOL_NONE);
}

void ReadingWidgetBase::updateFromContainers(model::READING id, model::MeasurementReadingContainer* power,
                                             model::MeasurementReadingContainer* fundamental)
{
    // An id outside both groups returns without touching the labels or logging. A served id whose
    // container is null or not yet created goes on with a null reading and ends in the warning of
    // updateFromReading.
    model::MeasurementReadingContainer* container = nullptr;
    if (servedByPower(id))
        container = power;
    else if (servedByFundamental(id))
        container = fundamental;
    else
        return;

    const model::MeasurementReading* reading = nullptr;
    if (container) {
        QMutexLocker lock(&container->mutex());
        if (container->isCreated())
            reading = container->getReading(id);
    }
    updateFromReading(reading);
}

void ReadingWidgetBase::setValueLine(QLayout* line, QSpacerItem* left, QSpacerItem* right)
{
    // The layout keeps owning the spacers. Once a line is set, both spacers must be given too,
    // because shapeSpacers checks the line alone.
    m_valueLine = line;
    m_leftSpacer = left;
    m_rightSpacer = right;
}

void ReadingWidgetBase::alignCenter()
{
    shapeSpacers(SPACER_EXPANDING, SPACER_EXPANDING);
}

void ReadingWidgetBase::alignCompact()
{
    shapeSpacers(SPACER_NONE, SPACER_NONE);
}

void ReadingWidgetBase::alignRight()
{
    // The left spacer takes up the free width and pushes the labels to the right edge.
    shapeSpacers(SPACER_EXPANDING, SPACER_NONE);
}

void ReadingWidgetBase::alignLeft()
{
    shapeSpacers(SPACER_NONE, SPACER_EXPANDING);
}

void ReadingWidgetBase::shapeSpacers(SpacerShape leftShape, SpacerShape rightShape)
{
    // A form that never called setValueLine has no spacers to shape; its alignment then affects
    // the value text alone.
    if (!m_valueLine)
        return;
    const auto shape = [](QSpacerItem* spacer, SpacerShape kind) {
        if (kind == SPACER_EXPANDING)
            spacer->changeSize(40, 20, QSizePolicy::Expanding, QSizePolicy::Fixed);
        else
            spacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    };
    shape(m_leftSpacer, leftShape);
    shape(m_rightSpacer, rightShape);
    // A layout caches its size hints and does not notice changeSize, so without this the old
    // spacing would remain.
    m_valueLine->invalidate();
}

} // namespace nivra_ui
