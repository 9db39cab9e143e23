/*
 * Builds a page of four large readings and fills it from live data. Control runs in two steps:
 * setView turns a table view number into a quantity and channel for each row, checks which of them
 * the DSP configuration measures, and shows, labels and sizes the rows to match; updateValues then
 * writes numbers into the rows found available. Both share m_readings, so a view has to be set
 * before values are written. m_rows points at the widgets created by Form, and the borders and the
 * title's look are applied to them as style sheets.
 */
#include "screens/power/powerdetailpage.h"
#include "model/buffers/ipcbuffers.h"

#include "kova/kovastructures.h"
#include "model/buffers/buffertable.h"
#include "model/buffers/modelbuffer.h"
#include "model/measured.h"
#include "model/measurementchannel.h"
#include "model/measurementtype.h"
#include "page-widgets/tableviewgroup.h"
#include "widgets/channeltext.h"
#include "widgets/formwidgets.h"
#include "widgets/simplereadingwidget.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

const char* const DEFAULT_COLOUR = "black";

const char* const PAGE_STYLE_SHEET = "* {\n    font-family: \"Tahoma\";\n\tfont-weight:normal;\n\tbackground-color: "
                                     "white;\n}\n\n#labelTitle {\n\tmin-width: 470px;\n\tmax-width: 470px;\n}\n";

// The row label's colour is the channel's curve colour; the style sheets
// name it, so an empty one means the page's default.
QString colourOrDefault(const QString& colour)
{
    return colour.isEmpty() ? QString::fromLatin1(DEFAULT_COLOUR) : colour;
}

QFont rowLabelFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(20);
    font.setBold(false);
    return font;
}

} // namespace

// Holds bare pointers to the page's widgets and layouts. The widgets are created with parents
// inside the page, so Qt deletes them with it; destroying the Form itself deletes none of them.
struct PowerDetailPage::Form
{
    QVBoxLayout* verticalLayout;
    QFrame* frameTitle;
    QHBoxLayout* horizontalLayout;
    QLabel* labelPageTitle;
    QFrame* frameValues;
    QHBoxLayout* horizontalLayout_frameValues;
    QFrame* verticalFrameValuesLeft;
    QVBoxLayout* verticalLayout_2;
    QFrame* horizontalFrameValue[3];
    QLabel* labelValue[4];
    SimpleReadingWidget* widgetValue[4];
    QFrame* verticalFrameValuesRight;
    QVBoxLayout* verticalLayout_3;
    QFrame* frameRight1;
    QVBoxLayout* verticalLayout_4;
    QFrame* horizontalFrameRight2;
    QHBoxLayout* horizontalLayout_6;
    QFrame* horizontalFrameRight3;

    // Builds the title strip, then three boxed rows on the left and one box for the fourth row on
    // the right. It has to run before initializeRows copies the pointers. The row and title texts
    // given here stand only until setView replaces them.
    void setupUi(QWidget* page)
    {
        page->setObjectName(QStringLiteral("PowerDetailPage"));
        page->resize(480, 213);
        page->setWindowTitle(QStringLiteral("Form"));
        page->setStyleSheet(QString::fromLatin1(PAGE_STYLE_SHEET));
        const QFont tahoma(QStringLiteral("Tahoma"));

        verticalLayout = new QVBoxLayout(page);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        // Of the page's 213 px height these margins leave 205 px for the title strip and the
        // values.
        verticalLayout->setContentsMargins(4, 4, 4, 4);

        frameTitle = namedFrame(page, QStringLiteral("frameTitle"));
        frameTitle->setMinimumSize(470, 18);
        frameTitle->setFont(tahoma);
        horizontalLayout = new QHBoxLayout(frameTitle);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 2);
        labelPageTitle = new QLabel(QStringLiteral("Displacement Power Factor Fwd/Rev:"), frameTitle);
        labelPageTitle->setObjectName(QStringLiteral("labelPageTitle"));
        // The 16 px label and the 2 px bottom margin together give the 18 px minimum of the title
        // frame.
        labelPageTitle->setMinimumSize(470, 16);
        labelPageTitle->setFont(tahoma);
        horizontalLayout->addWidget(labelPageTitle);
        verticalLayout->addWidget(frameTitle);

        frameValues = namedFrame(page, QStringLiteral("frameValues"));
        horizontalLayout_frameValues = new QHBoxLayout(frameValues);
        horizontalLayout_frameValues->setObjectName(QStringLiteral("horizontalLayout_frameValues"));
        horizontalLayout_frameValues->setSpacing(3);
        horizontalLayout_frameValues->setContentsMargins(0, 0, 0, 0);

        verticalFrameValuesLeft = namedFrame(frameValues, QStringLiteral("verticalFrameValuesLeft"));
        verticalLayout_2 = new QVBoxLayout(verticalFrameValuesLeft);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(3);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        for (int row = 0; row < 3; ++row) {
            QFrame* frame = new QFrame(verticalFrameValuesLeft);
            // The object name is needed at run time: setRowBorder uses it as the style sheet
            // selector for the row's border.
            frame->setObjectName(QStringLiteral("horizontalFrameValue%1").arg(row + 1));
            frame->setFrameShape(QFrame::Box);
            auto* line = new QHBoxLayout(frame);
            line->setSpacing(0);
            line->setContentsMargins(11, 0, 10, 11);
            labelValue[row] = rowLabel(row, QStringLiteral("L%1:").arg(row + 1), frame);
            widgetValue[row] = readingWidget(row, frame);
            line->addWidget(labelValue[row]);
            line->addWidget(widgetValue[row]);
            horizontalFrameValue[row] = frame;
            verticalLayout_2->addWidget(frame);
        }
        horizontalLayout_frameValues->addWidget(verticalFrameValuesLeft);

        verticalFrameValuesRight = new QFrame(frameValues);
        // Named for the same reason as the left frames: this box is the one setRowBorder draws for
        // row 3.
        verticalFrameValuesRight->setObjectName(QStringLiteral("verticalFrameValuesRight"));
        verticalFrameValuesRight->setFrameShape(QFrame::Box);
        verticalFrameValuesRight->setMinimumWidth(234);
        verticalLayout_3 = new QVBoxLayout(verticalFrameValuesRight);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(3);
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);

        frameRight1 = namedFrame(verticalFrameValuesRight, QStringLiteral("frameRight1"));
        // The three parts of this box take at most 57 + 58 + 58 px, with two gaps of 3 px 179 px
        // in all. That fits the 187 px left when the title strip has its minimum of 18 px.
        frameRight1->setMaximumHeight(57);
        verticalLayout_4 = new QVBoxLayout(frameRight1);
        verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
        verticalLayout_4->setSpacing(0);
        verticalLayout_4->setContentsMargins(20, 0, 5, 0);
        // The expanding spacer pushes the label down to the edge above its value. The layout owns
        // the spacer once it is added.
        verticalLayout_4->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        labelValue[3] = rowLabel(3, QStringLiteral("Total:"), frameRight1);
        verticalLayout_4->addWidget(labelValue[3]);
        verticalLayout_3->addWidget(frameRight1);

        horizontalFrameRight2 = namedFrame(verticalFrameValuesRight, QStringLiteral("horizontalFrameRight2"));
        horizontalFrameRight2->setMinimumHeight(57);
        horizontalFrameRight2->setMaximumHeight(58);
        horizontalLayout_6 = new QHBoxLayout(horizontalFrameRight2);
        horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
        horizontalLayout_6->setContentsMargins(3, 0, 12, 8);
        widgetValue[3] = readingWidget(3, horizontalFrameRight2);
        horizontalLayout_6->addWidget(widgetValue[3]);
        verticalLayout_3->addWidget(horizontalFrameRight2);

        // Stays empty. It fills the bottom of the box, so the value sits in the middle part.
        horizontalFrameRight3 = namedFrame(verticalFrameValuesRight, QStringLiteral("horizontalFrameRight3"));
        horizontalFrameRight3->setMinimumHeight(57);
        horizontalFrameRight3->setMaximumHeight(58);
        verticalLayout_3->addWidget(horizontalFrameRight3);
        horizontalLayout_frameValues->addWidget(verticalFrameValuesRight);

        verticalLayout->addWidget(frameValues);
    }

    static QLabel* rowLabel(int row, const QString& text, QWidget* parent)
    {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QStringLiteral("labelValue%1").arg(row + 1));
        label->setFont(rowLabelFont());
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        return label;
    }

    static SimpleReadingWidget* readingWidget(int row, QWidget* parent)
    {
        auto* widget = new SimpleReadingWidget(parent);
        widget->setObjectName(QStringLiteral("widgetValue%1").arg(row + 1));
        // The rows are sized by the page; the widget's default margins
        // would push the page past its 213 px.
        widget->dropLayoutMargins();
        return widget;
    }
};

// Leaves the page with empty rows; the owner calls setView before the page has anything to show.
PowerDetailPage::PowerDetailPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    for (int row = 0; row < 3; ++row) {
        m_form->widgetValue[row]->setSizeMode(2);
        // After the size mode, which brings its own alignment.
        m_form->widgetValue[row]->setAlignment(SimpleReadingWidget::ALIGN_RIGHT);
    }
    // The fourth reading has a size mode of its own and keeps the alignment that comes with it.
    m_form->widgetValue[3]->setSizeMode(3);
    // Has to come before setView, which dereferences the widget pointers in m_rows.
    initializeRows();
    setView(21);
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
PowerDetailPage::~PowerDetailPage() = default;

// Ties each row index to its label, value widget and frame, so that the later code can loop over
// rows without knowing where they sit in the layout.
void PowerDetailPage::initializeRows()
{
    // Row 3 has its label and its value in two separate inner frames, so its border goes on the
    // box around both.
    QFrame* const frames[ROW_COUNT] = {m_form->horizontalFrameValue[0], m_form->horizontalFrameValue[1],
                                       m_form->horizontalFrameValue[2], m_form->verticalFrameValuesRight};
    for (int row = 0; row < ROW_COUNT; ++row) {
        m_rows[row].label = m_form->labelValue[row];
        m_rows[row].widget = m_form->widgetValue[row];
        m_rows[row].frame = frames[row];
        // These are shown and hidden together. The frame is not among them: an unavailable row
        // keeps its place in the layout, and setRowBorder takes its border away with a width of 0
        // px.
        m_rows[row].widgets = {m_rows[row].label, m_rows[row].widget};
    }
}

// A row outside 0 to 3 answers MEASUREMENT_NONE instead of reading past the array; the two getters
// below treat such a row alike.
model::MEASUREMENT PowerDetailPage::rowType(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_readings[row].type : model::MEASUREMENT_NONE;
}

model::CHANNEL PowerDetailPage::rowChannel(int row) const
{
    return row >= 0 && row < ROW_COUNT ? m_readings[row].channel : model::CHANNEL_NONE;
}

bool PowerDetailPage::isRowAvailable(int row) const
{
    return row >= 0 && row < ROW_COUNT && m_readings[row].available;
}

// Works in a fixed order: choose quantity and channel per row, look up availability, then set
// texts and borders, then widths. The borders depend on the new availability, so the texts cannot
// be set earlier. No values are written here; the caller follows up with updateValues.
void PowerDetailPage::setView(int tableView)
{
    using namespace model;
    // The order within these tables is part of the view numbering, since the remainder of the view
    // number by 4 is used as an index into them. Both quantity tables must keep the same order.
    static const MEASUREMENT RMS[ROW_COUNT] = {ACTIVE_POWER, APPARENT_POWER, REACTIVE_POWER, POWER_FACTOR_COMBINED};
    static const MEASUREMENT FUNDAMENTAL[ROW_COUNT] = {FUNDAMENTAL_ACTIVE_POWER, FUNDAMENTAL_APPARENT_POWER,
                                                       FUNDAMENTAL_REACTIVE_POWER, FUNDAMENTAL_POWER_FACTOR_COMBINED};
    static const CHANNEL CHANNELS[ROW_COUNT] = {CHANNEL_A, CHANNEL_B, CHANNEL_C, CHANNEL_TOTAL};

    const int group = tableViewGroup(tableView);
    const MEASUREMENT* types = group == 1 || group == 3 ? FUNDAMENTAL : RMS;
    // One quantity on all channels. View 6 in the fundamental group has 6 % 4 = 2, so the rows
    // become the fundamental reactive power of A, B, C and the total.
    if (group == 0 || group == 1) {
        for (int row = 0; row < ROW_COUNT; ++row)
            m_readings[row] = {types[tableView % 4], CHANNELS[row], false};
    } else if (group == 2 || group == 3) {
        // The channel's active power is the large value on the right.
        const CHANNEL channel = CHANNELS[tableView % 4];
        // One channel, all quantities, turned by one place: rows 0 to 2 take entries 1 to 3
        // (apparent, reactive, power factor) and row 3 takes entry (3 + 1) % 4 = 0, the active
        // power. View 13 has 13 % 4 = 1 and so shows channel B.
        for (int row = 0; row < ROW_COUNT; ++row)
            m_readings[row] = {types[(row + 1) % ROW_COUNT], channel, false};
    } else if (group == 7) {
        for (ShownReading& reading : m_readings)
            reading = {MEASUREMENT_NONE, CHANNEL_NONE, false};
    }

    // One copy of the configuration serves all rows, so a change arriving meanwhile cannot give
    // rows that disagree.
    const kova::KOVA_DSP_CONFIG config = BufferTable::snapshot<DspConfigBuffer>(kova::DEFAULT_DSP_CONFIG);
    for (int row = 0; row < ROW_COUNT; ++row) {
        // Runs for every view, also for one that kept its rows, because the wiring may have
        // changed since the last call.
        m_readings[row].available =
            Measured::isMeasurementAvailable(m_readings[row].type, m_readings[row].channel, config);
        for (QWidget* widget : qAsConst(m_rows[row].widgets))
            widget->setVisible(m_readings[row].available);
    }

    // In these views the quantity is the title and each row is named after its channel. The empty
    // title colour leaves the borders in the channel colours that setRowLabel has just given them.
    if (group == 0 || group == 1) {
        for (int row = 0; row < ROW_COUNT; ++row) {
            const MeasurementChannel& channel = Measured::getMeasurementChannel(m_readings[row].channel);
            setRowLabel(row, QStringLiteral("%1:").arg(channelText(channel)), channel.getColor());
        }
        setTitle(QStringLiteral("%1:").arg(typeText(Measured::getMeasurementType(m_readings[0].type))), QString());
    } else if (group == 2 || group == 3) {
        // The rows of a one-channel view carry no label text. Their borders turn black here, and
        // setTitle then draws them again in the channel's colour, so it has to be called after
        // this loop.
        for (int row = 0; row < ROW_COUNT; ++row)
            setRowLabel(row, QString(), QString());
        const MeasurementChannel& channel = Measured::getMeasurementChannel(m_readings[0].channel);
        setTitle(QStringLiteral("%1:").arg(channelText(channel)), channel.getColor());
    }

    // Views 8 to 15 give the three left readings 20 px more, 196 instead of 176.
    const bool perChannel = tableView >= 8 && tableView <= 15;
    // Power factors have no unit, so their column can be narrower.
    const bool powerFactor = tableView == 3 || tableView == 7;
    for (int row = 0; row < 3; ++row)
        m_rows[row].widget->setReadingFrameWidth(perChannel ? 196 : 176);
    m_rows[3].widget->setReadingFrameWidth(215);
    for (const Row& row : m_rows)
        row.widget->setUnitFrameWidth(powerFactor ? 25 : 52);
}

// Writes the numbers into the rows chosen by the last setView. Both containers are passed on for
// each row, since the page does not note which of them belongs to the row's quantity.
void PowerDetailPage::updateValues(model::MeasurementReadingContainer* power,
                                   model::MeasurementReadingContainer* fundamental)
{
    for (int row = 0; row < ROW_COUNT; ++row) {
        // An unavailable row is hidden and is left untouched.
        if (!m_readings[row].available)
            continue;
        m_rows[row].widget->updateFromContainers(
            model::Measured::getReading(m_readings[row].type, m_readings[row].channel), power, fundamental);
    }
}

// Draws the frame of a row in the given colour, 2 px wide while the row is available and 0 px
// otherwise. It reads m_readings, so availability has to be up to date before the call.
void PowerDetailPage::setRowBorder(int row, const QString& colour)
{
    QFrame* frame = m_rows[row].frame;
    // Selecting by object name keeps the border off the child widgets. An available row 0 without
    // a colour gives "#horizontalFrameValue1 { border: 2px solid black;}".
    frame->setStyleSheet(QStringLiteral("#%1 { border: %2px solid %3;}")
                             .arg(frame->objectName(),
                                  m_readings[row].available ? QStringLiteral("2") : QStringLiteral("0"),
                                  colourOrDefault(colour)));
}

// Sets text, text colour and border together, so label and frame have the same colour until
// setTitle overrides the border.
void PowerDetailPage::setRowLabel(int row, const QString& text, const QString& colour)
{
    const QString shown = colourOrDefault(colour);
    m_rows[row].label->setText(text);
    m_rows[row].label->setStyleSheet(QStringLiteral("color: %1;").arg(shown));
    setRowBorder(row, shown);
}

// A colour marks the title as a channel's name: it is then set bold at 14 px instead of normal at
// 12 px, and all four borders take the colour. An empty colour leaves the borders as they are.
void PowerDetailPage::setTitle(const QString& title, const QString& colour)
{
    const bool coloured = !colour.isEmpty();
    m_form->labelPageTitle->setText(title);
    m_form->labelPageTitle->setStyleSheet(QStringLiteral("color: %1; font-weight: %2; font-size: %3px;")
                                              .arg(colourOrDefault(colour),
                                                   coloured ? QStringLiteral("bold") : QStringLiteral("normal"),
                                                   coloured ? QStringLiteral("14") : QStringLiteral("12")));
    if (coloured)
        for (int row = 0; row < ROW_COUNT; ++row)
            setRowBorder(row, colour);
}

void PowerDetailPage::changeEvent(QEvent* event)
{
    // The page's texts come from the catalogue and are renewed by setView.
    if (event->type() == QEvent::LanguageChange)
        return;
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
