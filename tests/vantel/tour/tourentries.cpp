#include "tourentries.h"

#include "tourdata.h"

#include "images/imageresources.h"
#include "model/buffers/modelbuffer.h"
#include "model/measured.h"
#include "model/measurementreadingtimestamped.h"
#include "vantel/frontpanelmanager.h"
#include "widgets/readingwidget.h"
#include "widgets/simplereadingwidget.h"

#include <QDirIterator>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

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
    entries.push_back({QStringLiteral("main-window"), QStringLiteral("Main window at start"), mainWindow});
    entries.push_back({QStringLiteral("pictures"), QStringLiteral("Every picture of the resources"),
                       [](TourData&) { return new PictureSheet; }});
    return entries;
}

} // namespace nivra_tour
