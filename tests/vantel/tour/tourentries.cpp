/*
 * Builds the list of the tour's pictures, each an id, a caption and a callable that makes the
 * widget to be shown. Small widgets are set up on a plain page and returned live, while the main
 * window and the full-screen views are singletons, so they are rendered into a pixmap on a label
 * and then replaced or released. The keyboard pictures also change the instrument's language for
 * their duration and drive the input method through the event loop. The helpers come first, and
 * tourEntries() ties them to ids and adds the lists of the other tour modules in a fixed order.
 */
#include "tourentries.h"
#include "model/buffers/ipcbuffers.h"

#include "tourcharts.h"
#include "tourconnection.h"
#include "tourdata.h"
#include "tourlogger.h"
#include "tourloggerpages.h"
#include "tourloggerview.h"
#include "tourmeasurementsetup.h"
#include "tourmemory.h"
#include "tourpanel.h"
#include "tourscreens.h"

#include "images/imageresources.h"
#include "ipc/usbavailableactions.h"
#include "keyboard/additionalkeyspopup.h"
#include "keyboard/keyboardlayoutmanager.h"
#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboardview.h"
#include "keyboard/uimmanager.h"
#include "model/buffers/modelbuffer.h"
#include "model/measured.h"
#include "model/measurementreadingtimestamped.h"
#include "screens/uilock/uilockscreen.h"
#include "screens/usbplugin/usbpluginscreen.h"
#include "vantel/frontpanelmanager.h"
#include "vantel/messagecatalogue.h"
#include "views/guibuffers.h"
#include "views/screenof.h"
#include "widgets/datetimeeditor.h"
#include "widgets/memorygauge.h"
#include "widgets/readingwidget.h"
#include "widgets/selectionlist.h"
#include "widgets/sideselector.h"
#include "widgets/simplereadingwidget.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace nivra_tour {

namespace {

// This table, POWER_FACTOR and PHASES share one index: 0 to 2 are the phases A to C and 3 is the
// total. A change to the order of one must be made in all three.
const model::READING ACTIVE_POWER[] = {model::READING_kW_A, model::READING_kW_B, model::READING_kW_C,
                                       model::READING_kW_Total};
const model::READING POWER_FACTOR[] = {model::READING_PF_CMB_A, model::READING_PF_CMB_B, model::READING_PF_CMB_C,
                                       model::READING_PF_CMB_Total};
const char* const PHASES[] = {"A", "B", "C", "Total"};

// Gives a page without a parent, fixed in width only, so that the layout decides the height.
// Callers that need another background set a new style sheet, which replaces the white one.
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
    // One grid row for each index of the three tables, the total last.
    for (int phase = 0; phase < 4; ++phase) {
        grid->addWidget(new QLabel(QString::fromLatin1(PHASES[phase])), phase, 0);
        int column = 1;
        // The label has column 0, so active power lands in column 1 and the power factor in column
        // 2.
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
    // Each alignment value is also its grid row, and the label names the number, so that a picture
    // can be matched to the value passed.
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
    // With the page as its parent the reading lives as long as the widget that is given it, and is
    // deleted with the page.
    top->setParent(widget);
    // The range comes from the live reading, because this new reading is built from a quantity, a
    // channel and a bare value.
    top->setRange(total->getRange());
    top->setTimestamp(model::LiveReadingsBuffer::getInstance()->getData().timestamp);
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
    // With the height set as well, the page has the fixed size of a 480 by 272 screen, and the
    // menu takes its default geometry inside that.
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
    // The id is one of those given to addItem, so 3 is the item with the icon. The tour also
    // passes -1, which matches none of the four ids, for the picture captioned as focus on the
    // first item.
    menu->moveIn(focusedId);
    return screen;
}

// The gauge in two parts and in three, normal and with the red warning.
QWidget* memoryGauges()
{
    QWidget* widget = page(480);
    auto* grid = new QGridLayout(widget);
    // Kept in row order, because the usage can be set only after the page has been shown.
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
    // The parts of each row add up to 100: 25 and 75, then 50, 30 and 20, then 95, 5 and 0. They
    // must match the captions above, which are written out separately.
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
    // Eight rows against a list height of 130 pixels are what brings up the scroll bar, so a
    // shorter list could lose it.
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
    // The selector limits the grey to the page itself. A bare background rule would be inherited
    // by the pop-ups inside it and paint over their own look.
    widget->setStyleSheet(QStringLiteral("#keyboardGrey { background: #5c5b57; }"));
    auto* layout = new QVBoxLayout(widget);
    for (const char* keys : {"WŴ", "SŚŜŞŠ", "EÈÉÊËĒĔĖĘĚ"}) {
        auto* popup = new nivra_ui::AdditionalKeysPopUp(QString::fromUtf8(keys));
        // The Qt::Widget flag takes away the pop-up's window type, so that it becomes an ordinary
        // child that the layout can place instead of a window of its own.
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
        while (it.hasNext()) {
            const QString path = it.next();
            // The 110 wiring pictures have tour rows of their own.
            if (!path.startsWith(QStringLiteral(":/images/topology/")))
                m_paths << path;
        }
        // The directory iterator promises no order, so sorting keeps the sheet the same from one
        // run to the next.
        m_paths.sort();
        setFixedWidth(480);
        // A dry run without a painter measures the height. It needs the sorted paths and the fixed
        // width, because layOut() breaks its rows by width(), so it has to come last.
        setFixedHeight(layOut(nullptr));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x9a, 0x9e, 0xa2));
        // Runs the same placement as the measuring pass, so that the drawn rows fit the height set
        // in the constructor.
        layOut(&painter);
    }

private:
    // Places the pictures in rows; returns the height they need.
    int layOut(QPainter* painter) const
    {
        // The gap is both the margin at the edges and the space between pictures. On the 480 pixel
        // sheet a picture may reach to 476. With three pictures 200 wide, the first starts at 4
        // and the second at 208, and the third would end at 612, so it starts a new row at 4.
        const int gap = 4;
        int x = gap, y = gap, rowHeight = 0;
        for (const QString& path : m_paths) {
            const QPixmap picture(path);
            // The second condition keeps a picture that is wider than the sheet from leaving an
            // empty row: at the start of a row it is placed anyway.
            if (x + picture.width() > width() - gap && x > gap) {
                x = gap;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            // The positions advance with or without a painter, so both passes come to the same
            // result.
            if (painter)
                painter->drawPixmap(x, y, picture);
            x += picture.width() + gap;
            // The tallest picture of a row decides where the next row begins.
            rowHeight = std::max(rowHeight, picture.height());
        }
        // Adds the last row, which no line break has counted yet, and the bottom margin. Without
        // any pictures this gives 4 + 0 + 4 = 8.
        return y + rowHeight + gap;
    }

    QStringList m_paths;
};

// The main window as it starts: status bar, loading picture, soft keys. The
// window is the process's singleton, so the tour keeps a picture of it and
// replaces it again.
QWidget* mainWindow(TourData&)
{
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    // The status bar's labels get their widths when the layout runs.
    QCoreApplication::processEvents();
    auto* picture = new QLabel;
    // grab() renders the main window with its child widgets. The pictures by mode use
    // composeScreenImage() instead, which puts the views over it.
    picture->setPixmap(window->grab());
    picture->setFixedSize(window->size());
    TourData::replaceWindow();
    return picture;
}

// The inner screen in one mode as a screenshot composes it: the main
// window, then the views over it. `prepare` runs on the fresh main window
// first. The window is the process's singleton; the tour replaces it again.
QWidget* screenInMode(int mode, const std::function<void(nivra_ui::FrontPanelManager*)>& prepare = {})
{
    nivra_ui::FrontPanelManager* window = nivra_ui::FrontPanelManager::createInstance();
    window->show();
    window->updateStatusBar();
    // Runs before the mode change, so that a message is queued or a screen is set up by the time
    // its mode opens. An empty function is skipped.
    if (prepare)
        prepare(window);
    // The mode tables hold plain numbers, so the cast to the enumeration happens here for all of
    // them.
    window->doInstrumentModeChange(static_cast<nivra_ui::FrontPanelManager::MODE>(mode));
    QCoreApplication::processEvents();
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(window->composeScreenImage()));
    picture->setFixedSize(window->size());
    TourData::replaceWindow();
    return picture;
}

// A queued message box over the meter screen.
QWidget* messageBox(const nivra_ui::InfoMessage& message)
{
    // The callback first enters the meter mode, which puts that screen behind the box, and then
    // queues the message. Only afterwards does screenInMode() switch to the message mode that
    // shows it. The message is captured by value.
    return screenInMode(nivra_ui::FrontPanelManager::MODE_INFO_MESSAGE, [message](nivra_ui::FrontPanelManager* window) {
        window->doInstrumentModeChange(nivra_ui::FrontPanelManager::MODE_METER);
        window->queueInfoMessage(message);
    });
}

nivra_ui::InfoMessage catalogueMessage(int id)
{
    // Takes a plain number, so that the table of boxes can also ask for an id captioned as
    // unknown.
    return nivra_ui::buildInfoMessage(static_cast<nivra_ui::InfoView::MESSAGE>(id));
}

// The date and time editor at 13:30 on 9 January 2016.
QWidget* dateTimeEditor(bool twelveHour)
{
    auto* editor = new nivra_ui::DateTimeEditor;
    editor->setTwelveHourMode(twelveHour);
    editor->setDateTime(QDateTime(QDate(2016, 1, 9), QTime(13, 30)));
    // The columns' fixed widths add up to more than the form's initial 400
    // pixels; a narrower page would squeeze the columns and cut their texts.
    QWidget* widget = page(qMax(400, editor->minimumSizeHint().width() + 20));
    auto* layout = new QVBoxLayout(widget);
    // At its own width, as the screens centre it.
    layout->addWidget(editor, 0, Qt::AlignLeft);
    return widget;
}

// A full-screen view is a singleton child of the main window: the tour
// keeps a picture of it and releases the view again.
template <class View> QWidget* viewPicture(const std::function<void(View*)>& setUp)
{
    // The view is attached to the main window of the moment, so a picture of a view needs that
    // window to exist, and it must not be replaced while setUp runs.
    View* view = nivra_ui::screenOf<View>(*nivra_ui::FrontPanelManager::getInstance());
    setUp(view);
    view->show();
    QApplication::processEvents();
    auto* picture = new QLabel;
    // The pixels are copied before the release, and the view pointer must not be used after
    // reset().
    picture->setPixmap(view->grab());
    picture->setFixedSize(view->size());
    View::reset();
    return picture;
}

// Lets the event loop run until `done` holds (or a generous time-out).
template <class Predicate> bool settle(Predicate done, int timeoutMs = 10000)
{
    // A predicate that already holds returns at once without any events being run. Otherwise each
    // pass handles events for up to about 20 ms, and the predicate is asked once more at the end,
    // so a change made by the last pass still counts. A time-out gives false.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Types by clicking the keys that carry the given labels. A label must match the key's text
// exactly, including its case, and a character without such a key on the present page is passed
// over.
void tapKeys(nivra_ui::KeyboardView* view, const QString& labels)
{
    for (const QChar label : labels) {
        for (QPushButton* key : view->letterKeys()) {
            // isHidden() is true for keys that were hidden explicitly, so unused keys of the page
            // are skipped even when they still carry a matching text.
            if (!key->isHidden() && key->text() == QString(label)) {
                key->click();
                // Stops at the first match, so that one character gives one click even if the
                // click relabels the keys.
                break;
            }
        }
        // Lets the work queued by one click finish before the next key is looked up.
        QApplication::processEvents();
    }
}

QString softKeyText(nivra_ui::KeyboardView* view, int key)
{
    // The soft keys are found by object name, so key 4 is "buttonF4".
    return view->button(QByteArray("buttonF" + QByteArray::number(key)).constData())->text();
}

// The text keyboard for one language, after `prepare` has typed on it.
QWidget* keyboardView(QLocale::Language language, const QString& text,
                      const std::function<void(nivra_ui::KeyboardView*, QPixmap&)>& prepare = {},
                      const std::function<void(nivra_ui::KeyboardView*, QPixmap&)>& decorate = {})
{
    // The keyboard follows the instrument's language; the pictures after it
    // find the instrument's own again.
    nivra_system::INSTRUMENT_CONFIG& instrument = nivra_ui::InstrumentConfigBuffer::getInstance()->getData();
    const auto instrumentLanguage = instrument.language;
    instrument.language = language;
    // Filled inside the callback below, while the view still exists in its typed state, and used
    // for the returned label after the view is gone.
    QPixmap picture;
    viewPicture<nivra_ui::KeyboardView>([&](nivra_ui::KeyboardView* view) {
        view->setUp(QStringLiteral("Edit"), QStringLiteral("Name:"), text, 31);
        view->show();
        // Waits until the first soft key has a text and, if the keyboard was opened with an empty
        // text, until the field is empty too. With a given text the second half holds from the
        // start.
        settle([&] { return !softKeyText(view, 1).isEmpty() && (!text.isEmpty() || view->getText().isEmpty()); });
        // Puts the cursor behind the given text without selecting it, so that keys typed by the
        // callback append to the text instead of replacing it.
        view->lineEdit()->end(false);
        // The pixmap is still null for this callback, because the grab follows it. Only decorate
        // finds a picture to draw on.
        if (prepare)
            prepare(view, picture);
        // The soft keys follow the input method 300 ms later.
        QElapsedTimer pause;
        pause.start();
        // Waits for the clock alone while events keep running. The 700 ms leave 400 ms beyond the
        // delay of the soft keys.
        settle([&] { return pause.elapsed() > 700; });
        picture = view->grab();
        if (decorate)
            decorate(view, picture);
    });
    // Comes after the view has been released and before the language is put back, so that the next
    // keyboard does not begin with the manager used for this one.
    nivra_ui::UimManager::reset();
    nivra_ui::InstrumentConfigBuffer::getInstance()->getData().language = instrumentLanguage;
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->setFixedSize(picture.size());
    return label;
}

// Leaves the typed reading unconverted: the five letters are tapped, but space is not pressed.
QWidget* japaneseReading(TourData&)
{
    return keyboardView(QLocale::Japanese, QString(), [](nivra_ui::KeyboardView* view, QPixmap&) {
        view->startKanjiMode();
        // The white triangle at the start of the preedit text marks a pending reading. Waiting for
        // it makes sure that the letters go into the reading and not into the field as plain text.
        settle([&] { return view->layouts()->getPreeditText().startsWith(QChar(0x25BD)); });
        tapKeys(view, QStringLiteral("KANJI"));
    });
}

QWidget* japaneseCandidates(TourData&)
{
    // Text before the composition shows that the candidates open at it.
    return keyboardView(QLocale::Japanese, QString::fromUtf8("東京"), [](nivra_ui::KeyboardView* view, QPixmap&) {
        view->startKanjiMode();
        settle([&] { return view->layouts()->getPreeditText().startsWith(QChar(0x25BD)); });
        tapKeys(view, QStringLiteral("KANJI"));
        // Presses space until the candidate window opens. The limit of eight ends the loop if it
        // never does, and the events after each press let the result show before the next test.
        for (int i = 0; i < 8 && !view->layouts()->isCandidateWindowShown(); ++i) {
            view->pressSpace();
            QApplication::processEvents();
        }
    });
}

QWidget* chineseOptions(TourData&)
{
    return keyboardView(QLocale::Chinese, QString(), [](nivra_ui::KeyboardView* view, QPixmap&) {
        tapKeys(view, QStringLiteral("ZHONG"));
        // The letters alone may already have started the selection, and another space would then
        // act on the candidates.
        if (!view->layouts()->isCandidateSelectionActive())
            view->pressSpace();
        settle([&] { return view->layouts()->isCandidateSelectionActive(); });
        // The soft key's text follows later than the selection. Waiting for "Show" makes sure that
        // the toggle opens the options and does not act on a state that is not yet ready.
        settle([&] { return softKeyText(view, 4) == QStringLiteral("Show\nOptions"); });
        view->toggleOptionsSoftkey();
    });
}

QWidget* korean(TourData&)
{
    return keyboardView(QLocale::Korean, QString(), [](nivra_ui::KeyboardView* view, QPixmap&) {
        // Six single letters that combine into two syllables: the first three give 한 and the last
        // three 국.
        tapKeys(view, QString::fromUtf8("ㅎㅏㄴㄱㅜㄱ"));
        view->pressSpace();
    });
}

// The alternatives of a held "e", drawn over the keyboard.
QWidget* keyboardPopUp(TourData&)
{
    // Shift is toggled before the grab to get the lower-case keys. The pop-up is then painted into
    // the finished pixmap, so it never opens as a window.
    return keyboardView(
        QLocale::English, QStringLiteral("Caf"), [](nivra_ui::KeyboardView* view, QPixmap&) { view->toggleShiftKey(); },
        [](nivra_ui::KeyboardView* view, QPixmap& picture) {
            nivra_ui::AdditionalKeysPopUp popUp(view->layouts()->alternativeKeys(QLatin1Char('e')));
            // The pop-up is never shown, so it needs its size set here before its width is used
            // for centring. On a picture 480 wide, a pop-up of 200 is drawn at x = 140.
            popUp.adjustSize();
            QPainter painter(&picture);
            painter.drawPixmap((picture.width() - popUp.width()) / 2, 90, popUp.grab());
        });
}

QWidget* numericKeyboardView(TourData&)
{
    return viewPicture<nivra_ui::NumericKeyboardView>([](nivra_ui::NumericKeyboardView* view) {
        // The value lies inside the limits of -10 and 10 that follow it.
        view->setUpFloat(QStringLiteral("Configuration"), QStringLiteral("AUX Offset:"), -1.25f, -10.0f, 10.0f);
    });
}

} // namespace

// The order of the calls below is the order of the tour. The entries made here build no widget
// yet: each picture is made when its callable is run, so whatever a callable captures has to
// outlive this function.
std::vector<TourEntry> tourEntries()
{
    std::vector<TourEntry> entries;
    // The mode is captured by value, because the loop variable is gone by the time the picture is
    // made.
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
    // The returned vector lives until the loop ends, so its entries can be moved out instead of
    // copied. The same holds for the loops over the other modules.
    for (TourEntry& entry : panelTourEntries())
        entries.push_back(std::move(entry));
    entries.push_back({QStringLiteral("pictures"), QStringLiteral("Every picture of the resources"),
                       [](TourData&) { return new PictureSheet; }});
    for (TourEntry& entry : chartTourEntries())
        entries.push_back(std::move(entry));
    for (TourEntry& entry : connectionTourEntries())
        entries.push_back(std::move(entry));
    for (TourEntry& entry : screenTourEntries())
        entries.push_back(std::move(entry));
    for (TourEntry& entry : loggerTourEntries())
        entries.push_back(std::move(entry));
    for (TourEntry& entry : measurementSetupTourEntries())
        entries.push_back(std::move(entry));
    for (TourEntry& entry : loggerPageTourEntries())
        entries.push_back(std::move(entry));
    for (TourEntry& entry : memoryTourEntries())
        entries.push_back(std::move(entry));
    for (TourEntry& entry : loggerViewTourEntries())
        entries.push_back(std::move(entry));
    // Message boxes in every kind and soft-key set, and the screens by
    // mode (placeholders until the real screens come).
    const struct
    {
        const char* name;
        const char* caption;
        // A function instead of a finished message, so that the text is built when the picture is
        // made and not while the list is put together.
        std::function<nivra_ui::InfoMessage()> message;
    } boxes[] = {
        {"message-box-info-close", "Message box: information, Close (51)", [] { return catalogueMessage(51); }},
        {"message-box-caution-confirm", "Message box: caution, Confirm (1)", [] { return catalogueMessage(1); }},
        {"message-box-warning-confirm", "Message box: warning, Confirm (53)", [] { return catalogueMessage(53); }},
        {"message-box-cancel", "Message box: caution, Cancel (44)", [] { return catalogueMessage(44); }},
        {"message-box-cancel-confirm", "Message box: caution, Cancel and Confirm (30)",
         [] { return catalogueMessage(30); }},
        {"message-box-no-yes", "Message box: No and Yes, versions filled in (43)",
         [] {
             // The two strings fill the places for the versions in the catalogue text.
             return nivra_ui::formatInfoMessage(catalogueMessage(43),
                                                {QStringLiteral("T4719_1.3"), QStringLiteral("T4719_1.4")});
         }},
        {"message-box-power-off", "Message box: Cancel and Confirm Power Off (48)",
         [] { return catalogueMessage(48); }},
        {"message-box-no-keys", "Message box without soft keys (47)", [] { return catalogueMessage(47); }},
        {"message-box-emulated", "Message box another program asked for: every key closes it (56)",
         [] {
             nivra_ui::InfoMessage message = catalogueMessage(56);
             // The flag is set on this entry's own copy, so other boxes built from the catalogue
             // do not have it.
             message.emulated = true;
             return message;
         }},
        {"message-box-unknown-id", "Message box of an unknown id (58)", [] { return catalogueMessage(58); }},
    };
    // The function is copied into the entry, because the table is a local array that ends with
    // this call. Captions are read as UTF-8, while the names are plain ASCII and serve as ids.
    for (const auto& box : boxes)
        entries.push_back({QString::fromLatin1(box.name), QString::fromUtf8(box.caption),
                           [message = box.message](TourData&) { return messageBox(message()); }});
    const struct
    {
        // A mode may appear more than once with a different preparation, as 6 does, so the name
        // has to tell the ids apart.
        int mode;
        const char* name;
        std::function<void(nivra_ui::FrontPanelManager*)> prepare;
    } modes[] = {
        {1, "meter", {}},
        {2, "power", {}},
        {6, "measurement-setup-energy",
         [](nivra_ui::FrontPanelManager* window) { prepareMeasurementSetup(window, kova::STUDY_TYPE_ENERGY); }},
        {6, "measurement-setup-load",
         [](nivra_ui::FrontPanelManager* window) { prepareMeasurementSetup(window, kova::STUDY_TYPE_LOAD); }},
        {7, "connection-verification", {}},
    };
    // The mode is padded to two digits in the id but not in the caption: mode 6 gives
    // "mode-06-measurement-setup-energy" and "Mode 6: measurement-setup-energy screen".
    for (const auto& mode : modes)
        entries.push_back(
            {QStringLiteral("mode-%1-%2").arg(mode.mode, 2, 10, QLatin1Char('0')).arg(QString::fromLatin1(mode.name)),
             QStringLiteral("Mode %1: %2 screen").arg(mode.mode).arg(QString::fromLatin1(mode.name)),
             [number = mode.mode, prepare = mode.prepare](TourData&) { return screenInMode(number, prepare); }});
    // The screens that cover the others: the lock screen's two pages, the
    // stick's menu and the touch calibration's first cross.
    const struct
    {
        int mode;
        const char* name;
        const char* caption;
        std::function<void(nivra_ui::FrontPanelManager*)> prepare;
    } covers[] = {
        {15, "ui-lock-pc-communication", "UI lock screen: PC communication active",
         [](nivra_ui::FrontPanelManager* window) {
             // The page is chosen on the fresh window before screenInMode() enters mode 15, as
             // with the other preparations in this table.
             nivra_ui::UiLockScreen::createInstance(*window)->showPage(nivra_ui::UiLockScreen::PAGE_LOCKED);
         }},
        {15, "ui-lock-file-copy", "UI lock screen: a copy to the USB stick at 25 %",
         [](nivra_ui::FrontPanelManager* window) {
             // The 25 % of the caption comes from the 50 and the 200 passed here: 50 / 200 = 0.25.
             nivra_ui::UiLockScreen::createInstance(*window)->openWithFileCopyProgress(
                 12, QStringLiteral("/var/lib/nivra/sessions"), QStringLiteral("/media/usb0/Tarvo4719"), 0, 50, 200, 42,
                 false);
         }},
        {13, "usb-plugin-menu", "USB stick screen: sessions, screenshots and a firmware update offered",
         [](nivra_ui::FrontPanelManager* window) {
             // The braces set the whole structure to zero first, so only the three actions named
             // below are offered.
             ipc::USB_AVAILABLE_ACTIONS actions{};
             actions.sessionsAvailable = 1;
             actions.screenshotsAvailable = 1;
             actions.newFirmwareFound = 1;
             nivra_ui::UsbPluginScreen::createInstance(*window)->setAvailableActions(actions);
         }},
        {5, "touch-calibration-cross", "Touch calibration page: the first cross", {}},
    };
    // Forms the ids like the table of modes, for example "mode-05-touch-calibration-cross", but
    // takes the caption from the table. Both values are copied into the entry, because the table
    // ends with this function.
    for (const auto& cover : covers)
        entries.push_back(
            {QStringLiteral("mode-%1-%2").arg(cover.mode, 2, 10, QLatin1Char('0')).arg(QString::fromLatin1(cover.name)),
             QString::fromUtf8(cover.caption),
             [number = cover.mode, prepare = cover.prepare](TourData&) { return screenInMode(number, prepare); }});
    // Date and time editor and keyboard views.
    entries.push_back({QStringLiteral("date-time-editor-12h"),
                       QStringLiteral("Date and time editor, 12-hour form: 9 January 2016, 01:30 pm"),
                       [](TourData&) { return dateTimeEditor(true); }});
    entries.push_back({QStringLiteral("date-time-editor-24h"),
                       QStringLiteral("Date and time editor, 24-hour form: 9 January 2016, 13:30"),
                       [](TourData&) { return dateTimeEditor(false); }});
    entries.push_back({QStringLiteral("numeric-keyboard-view"),
                       QStringLiteral("Numeric keyboard view: AUX offset -1.25 in -10..10"), numericKeyboardView});
    entries.push_back({QStringLiteral("keyboard-view-english"), QStringLiteral("Text keyboard, English"),
                       [](TourData&) { return keyboardView(QLocale::English, QStringLiteral("Session 1")); }});
    entries.push_back({QStringLiteral("keyboard-view-russian"), QStringLiteral("Text keyboard, Russian native page"),
                       [](TourData&) { return keyboardView(QLocale::Russian, QString::fromUtf8("Сессия")); }});
    entries.push_back(
        {QStringLiteral("keyboard-view-symbols"), QStringLiteral("Text keyboard, symbols page"), [](TourData&) {
             // The numeric page is chosen first and shift is toggled on it, which leads to the
             // symbols. The callback runs before the grab, so the picture shows the page after
             // both steps.
             return keyboardView(QLocale::English, QStringLiteral("50 Hz"), [](nivra_ui::KeyboardView* view, QPixmap&) {
                 view->toggleNumeric();
                 view->toggleShiftKey();
             });
         }});
    // The triangle in the caption is the same mark that japaneseReading() waits for.
    entries.push_back({QStringLiteral("keyboard-view-japanese-reading"),
                       QStringLiteral("Text keyboard, Japanese: kana reading pending (preedit \u25BD)"),
                       japaneseReading});
    entries.push_back({QStringLiteral("keyboard-view-japanese-candidates"),
                       QStringLiteral("Text keyboard, Japanese: a conversion in the field, its candidates where the "
                                      "keyboard places them"),
                       japaneseCandidates});
    entries.push_back({QStringLiteral("keyboard-view-chinese-options"),
                       QStringLiteral("Text keyboard, Chinese: candidates with their window shown"), chineseOptions});
    entries.push_back(
        {QStringLiteral("keyboard-view-korean"), QStringLiteral("Text keyboard, Korean: two syllables"), korean});
    entries.push_back({QStringLiteral("keyboard-view-popup"),
                       QStringLiteral("Text keyboard, English lower case: alternatives of a held e"), keyboardPopUp});
    // Callers get the full list by value, with the keyboard pictures last.
    return entries;
}

} // namespace nivra_tour
