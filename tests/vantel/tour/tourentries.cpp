#include "tourentries.h"

#include "tourcharts.h"
#include "tourdata.h"

#include "images/imageresources.h"
#include "keyboard/additionalkeyspopup.h"
#include "model/buffers/modelbuffer.h"
#include "model/measured.h"
#include "model/measurementreadingtimestamped.h"
#include "widgets/memorygauge.h"
#include "vantel/frontpanelmanager.h"
#include "widgets/readingwidget.h"
#include "widgets/selectionlist.h"
#include "widgets/sideselector.h"
#include "widgets/simplereadingwidget.h"

#include <QApplication>
#include <QDirIterator>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace nivra_tour {

namespace {

const model::READING ACTIVE_POWER[] = {model::READING_kW_A, model::READING_kW_B, model::READING_kW_C,
                                       model::READING_kW_Total};
const model::READING POWER_FACTOR[] = {model::READING_PF_CMB_A, model::READING_PF_CMB_B, model::READING_PF_CMB_C,
                                       model::READING_PF_CMB_Total};
const char* const PHASES[] = {"A", "B", "C", "Total"};

QWidget* page(int width)
{
    auto* widget = new QWidget;
    widget->setStyleSheet(QStringLiteral("background: white;"));
    widget->setFixedWidth(width);
    return widget;
}

// Active power and power factor of every phase in one size mode.
QWidget* readingWidgets(TourData& data, int sizeMode)
{
    QWidget* widget = page(520);
    auto* grid = new QGridLayout(widget);
    for (int phase = 0; phase < 4; ++phase) {
        grid->addWidget(new QLabel(QString::fromLatin1(PHASES[phase])), phase, 0);
        int column = 1;
        for (model::READING id : {ACTIVE_POWER[phase], POWER_FACTOR[phase]}) {
            auto* reading = new nivra_ui::SimpleReadingWidget;
            reading->setSizeMode(sizeMode);
            reading->updateFromContainers(id, &data.power(), &data.fundamental());
            grid->addWidget(reading, phase, column++);
        }
    }
    return widget;
}

// The total active power in every alignment.
QWidget* alignments(TourData& data)
{
    QWidget* widget = page(300);
    auto* grid = new QGridLayout(widget);
    for (unsigned alignment = 0; alignment <= 4; ++alignment) {
        grid->addWidget(new QLabel(QStringLiteral("alignment %1").arg(alignment)), static_cast<int>(alignment), 0);
        auto* reading = new nivra_ui::SimpleReadingWidget;
        reading->setAlignment(alignment);
        reading->updateFromContainers(model::READING_kW_Total, &data.power(), &data.fundamental());
        grid->addWidget(reading, static_cast<int>(alignment), 1);
    }
    return widget;
}

// A session's top value with the moment of the live record.
QWidget* timestampedReading(TourData& data)
{
    QWidget* widget = page(240);
    auto* layout = new QGridLayout(widget);
    auto* readingWidget = new nivra_ui::ReadingWidget;
    layout->addWidget(readingWidget, 0, 0);
    const model::MeasurementReading* total = data.power().getReading(model::READING_kW_Total);
    auto* top = new model::MeasurementReadingTimestamped(model::Measured::ACTIVE_POWER, model::Measured::CHANNEL_A,
                                                         total->getValue());
    top->setParent(widget);
    top->setRange(total->getRange());
    top->setTimestamp(model::ModelBuffer<KOVA_METERS_ENERGY>::getInstance()->getData().timestamp);
    readingWidget->updateFromReading(top);
    return widget;
}

// Shows a page as the active window, so that focus looks are drawn.
void showActive(QWidget* widget)
{
    widget->show();
    widget->activateWindow();
    QApplication::setActiveWindow(widget);
}

// A screen-sized page with the side menu moved in, the focus on one item.
QWidget* sideMenu(int focusedId)
{
    QWidget* screen = page(480);
    screen->setFixedHeight(272);
    screen->setStyleSheet(QStringLiteral("background: #d8dcdf;"));
    auto* menu = new nivra_ui::SideSelector(screen);
    menu->setDefaultGeometry();
    menu->addItem(QStringLiteral("Voltage"), 1);
    menu->addItem(QStringLiteral("Current"), 2);
    menu->addItem(QStringLiteral("PF"), QStringLiteral(":/images/side-menu/inductive-capacitive-36x10-white.png"),
                  QStringLiteral(":/images/side-menu/inductive-capacitive-36x10-black.png"), 3);
    menu->addItem(QStringLiteral("THD"), 4);
    showActive(screen);
    menu->moveIn(focusedId);
    return screen;
}

// The gauge in two parts and in three, normal and with the red warning.
QWidget* memoryGauges()
{
    QWidget* widget = page(480);
    auto* grid = new QGridLayout(widget);
    QList<nivra_ui::MemoryGauge*> gauges;
    const char* const captions[] = {"used 25, free 75", "used 50, session 30, free 20",
                                    "used 95, session 5, none free, warn"};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(captions[row])), row, 0);
        auto* gauge = new nivra_ui::MemoryGauge;
        gauge->setFixedWidth(152);
        grid->addWidget(gauge, row, 1);
        gauges << gauge;
    }
    // Showing empties a gauge: the usage comes after.
    widget->show();
    gauges[0]->setUsage(25, 75);
    gauges[1]->setUsageWithSession(50, 30, 20, true);
    gauges[2]->setUsageWithSession(95, 5, 0, true);
    return widget;
}

// A settings list with more rows than fit, so the scroll bar shows.
QWidget* selectionList()
{
    QWidget* widget = page(240);
    auto* layout = new QGridLayout(widget);
    auto* list = new nivra_ui::SelectionList;
    list->setFixedSize(200, 130);
    list->addItems({QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Español"),
                    QStringLiteral("Français"), QStringLiteral("Italiano"), QStringLiteral("Polski"),
                    QStringLiteral("Português"), QStringLiteral("Svenska")});
    layout->addWidget(list, 0, 0);
    showActive(widget);
    return widget;
}

// Alternative-key pop-ups of one and two rows, drawn in place on the
// keyboard's grey.
QWidget* additionalKeys(TourData&)
{
    nivra_ui::ensureImageResources();
    QWidget* widget = page(480);
    widget->setObjectName(QStringLiteral("keyboardGrey"));
    widget->setStyleSheet(QStringLiteral("#keyboardGrey { background: #5c5b57; }"));
    auto* layout = new QVBoxLayout(widget);
    for (const char* keys : {"WŴ", "SŚŜŞŠ", "EÈÉÊËĒĔĖĘĚ"}) {
        auto* popup = new nivra_ui::AdditionalKeysPopUp(QString::fromUtf8(keys));
        popup->setParent(widget, Qt::Widget);
        layout->addWidget(popup, 0, Qt::AlignHCenter);
    }
    return widget;
}

// Every picture of the resources at its own size, on grey so that white
// pictures show.
class PictureSheet : public QWidget
{
public:
    PictureSheet()
    {
        nivra_ui::ensureImageResources();
        QDirIterator it(QStringLiteral(":/images"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            m_paths << it.next();
        m_paths.sort();
        setFixedWidth(480);
        setFixedHeight(layOut(nullptr));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x9a, 0x9e, 0xa2));
        layOut(&painter);
    }

private:
    // Places the pictures in rows; returns the height they need.
    int layOut(QPainter* painter) const
    {
        const int gap = 4;
        int x = gap, y = gap, rowHeight = 0;
        for (const QString& path : m_paths) {
            const QPixmap picture(path);
            if (x + picture.width() > width() - gap && x > gap) {
                x = gap;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            if (painter)
                painter->drawPixmap(x, y, picture);
            x += picture.width() + gap;
            rowHeight = std::max(rowHeight, picture.height());
        }
        return y + rowHeight + gap;
    }

    QStringList m_paths;
};

// The main window as it starts: status bar, loading picture, soft keys. The
// window is the process's singleton, so the tour keeps a picture of it and
// releases it again.
QWidget* mainWindow(TourData&)
{
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    auto* picture = new QLabel;
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    nivra_ui::FrontPanelManager::reset();
    return picture;
}

} // namespace

std::vector<TourEntry> tourEntries()
{
    std::vector<TourEntry> entries;
    for (int mode = 0; mode <= 3; ++mode)
        entries.push_back({QStringLiteral("reading-widgets-size-mode-%1").arg(mode),
                           QStringLiteral("Reading widgets, size mode %1: active power and power factor").arg(mode),
                           [mode](TourData& data) { return readingWidgets(data, mode); }});
    entries.push_back({QStringLiteral("reading-widgets-alignments"),
                       QStringLiteral("Reading widgets: total active power in alignments 0 to 4"), alignments});
    entries.push_back({QStringLiteral("reading-widget-timestamp"),
                       QStringLiteral("Reading widget with the moment of its value"), timestampedReading});
    entries.push_back({QStringLiteral("side-menu-open"), QStringLiteral("Side menu moved in, focus on the first item"),
                       [](TourData&) { return sideMenu(-1); }});
    entries.push_back({QStringLiteral("side-menu-icon-item"),
                       QStringLiteral("Side menu moved in, focus on the item with an icon"),
                       [](TourData&) { return sideMenu(3); }});
    entries.push_back({QStringLiteral("memory-gauges"),
                       QStringLiteral("Memory gauge: two parts, three parts, three parts with the warning"),
                       [](TourData&) { return memoryGauges(); }});
    entries.push_back({QStringLiteral("selection-list"), QStringLiteral("Selection list shown: row 0 current"),
                       [](TourData&) { return selectionList(); }});
    entries.push_back({QStringLiteral("additional-keys-popup"),
                       QStringLiteral("Alternative keys pop-up: W, S and E held"), additionalKeys});
    entries.push_back({QStringLiteral("main-window"), QStringLiteral("Main window at start"), mainWindow});
    entries.push_back({QStringLiteral("pictures"), QStringLiteral("Every picture of the resources"),
                       [](TourData&) { return new PictureSheet; }});
    for (TourEntry& entry : chartTourEntries())
        entries.push_back(std::move(entry));
    return entries;
}

} // namespace nivra_tour
