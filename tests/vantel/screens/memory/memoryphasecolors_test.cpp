// The phase colours page inside the memory screen: what each scheme shows
// and sends, the labelling toggle kept until the page is shown again, and
// the scheme icons of the settings page.
#include "images/imageresources.h"
#include "screens/memory/memoryphasecolorspage.h"
#include "screens/memory/memoryscreen.h"
#include "support/acceptingmeltra.h"
#include "support/recordingviewhost.h"
#include "support/screenfixture.h"
#include "system/instrumentconfig.h"
#include "views/guibuffers.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

namespace {

using nivra_system::COLOR_SCHEME;
using nivra_system::INSTRUMENT_CONFIG;
using nivra_system::PHASE_LABELS;
using nivra_ui::MemoryPhaseColorsPage;
using nivra_ui::MemoryScreen;

// Stands in for the instrument side behind the host. Configurations are kept by value, so a test
// can compare what was sent even after the page that sent it has been left.
class SentConfigMeltra : public nivra_test::AcceptingMeltra
{
public:
    // Answers true for each request, so the page takes its success path and returns to the
    // settings page or goes on to the next step.
    bool setInstrumentConfig(const INSTRUMENT_CONFIG& config) override
    {
        sent.push_back(config);
        return true;
    }

    // Oldest first. Tests assert a size of one before they read front(), and clear the list
    // wherever an earlier send would spoil that count.
    std::vector<INSTRUMENT_CONFIG> sent;
};

// The picture an icon or label shows, to compare with a resource.
QImage picture(const QString& resource)
{
    // QImage's comparison also looks at the pixel format, so pictures from a resource, an icon and
    // a label are all brought to one format first. A resource that cannot be loaded gives a null
    // image, and two null images are equal, which is why the tests check for null before they
    // compare.
    return QImage(resource).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage iconImage(const QIcon& icon)
{
    // The size is the one the settings button is asserted to use for its icon, so icons asked for
    // directly and icons taken from the button are drawn alike.
    return icon.pixmap(QSize(80, 18)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Runs the whole memory screen on a recording host, not the page alone, so that opening, soft keys
// and leaving go through the screen's own page changes. A test sets the configuration buffer,
// opens the page and reads what arrives in meltra.sent.
class MemoryPhaseColorsTest : public nivra_test::ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        nivra_ui::ensureImageResources();
        // Both buffers exist before the screen is made and the host already points at the
        // recording object by then, so the screen finds them in place from its first moment.
        nivra_ui::NetworkInterfaceBuffer::createInstance();
        nivra_ui::InstrumentConfigBuffer::createInstance();
        host.meltra = &meltra;
        screen = MemoryScreen::createInstance(host);
        screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
        screen->show();
        // Focus moves, and with it the settings button's icon, only in the
        // active window.
        QApplication::setActiveWindow(screen);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the screen goes first, while the buffers whose signals it follows
        // still exist.
        MemoryScreen::reset();
        nivra_ui::InstrumentConfigBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
        ScreenFixture::TearDown();
    }
    // A configuration that differs from the default beyond the two fields
    // the page writes, so that a field sent as read is seen as such.
    static INSTRUMENT_CONFIG configured(int32_t scheme, int32_t labels)
    {
        // The two parameters are plain integers cast to the enums, so a test can also configure
        // schemes such as 7 or 9 that no row of the list stands for.
        INSTRUMENT_CONFIG config = nivra_system::DEFAULT_INSTRUMENT_CONFIG;
        config.language = QLocale::German;
        config.country = QLocale::Germany;
        config.colorScheme = COLOR_SCHEME(scheme);
        config.phaseLabels = PHASE_LABELS(labels);
        config.clockFormat = 1;
        // wcsncpy fills the rest of the 64 characters with nulls. Two configurations built from
        // the same arguments therefore agree over the whole field, which the byte comparisons with
        // memcmp rely on.
        std::wcsncpy(config.timeZone, L"Europe/Berlin", 64);
        config.languageSelected = 1;
        return config;
    }
    static void setConfig(const INSTRUMENT_CONFIG& config)
    {
        // The data has to be in place before the signal, because whoever handles updated reads the
        // buffer. The tests look at the widgets straight after this call, without processing
        // events.
        nivra_ui::InstrumentConfigBuffer::getInstance()->setData(config);
        emit nivra_ui::InstrumentConfigBuffer::getInstance()->updated(ipc::IPC_MSG_EVENT_INSTRUMENT_CONFIG_CHANGED);
    }
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QLabel* label(const char* name) const { return screen->findChild<QLabel*>(QString::fromLatin1(name)); }
    QListWidget* list() const { return screen->findChild<QListWidget*>(QStringLiteral("listPhaseColors")); }
    // A soft key as the user presses it: its code arrives queued.
    void press(const char* key)
    {
        // The event loop has to run once before the caller checks anything, otherwise the checks
        // would still see the page and letters from before the key.
        button(key)->click();
        QCoreApplication::processEvents();
    }
    QStringList letters() const
    {
        return {label("label1Phase")->text(), label("label2Phase")->text(), label("label3Phase")->text()};
    }
    QStringList letterStyles() const
    {
        return {label("label1Phase")->styleSheet(), label("label2Phase")->styleSheet(),
                label("label3Phase")->styleSheet()};
    }
    void openFromSettings()
    {
        // Going through the settings page makes each opening a new showing, at which the page
        // reads the configuration. A failed ASSERT only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        screen->showPage(MemoryScreen::PAGE_INSTRUMENT_SETTINGS);
        button("valueButtonPhaseLabels")->click();
        ASSERT_EQ(MemoryScreen::PAGE_PHASE_COLORS, screen->getPage());
        ASSERT_NE(nullptr, list());
    }

    nivra_test::RecordingViewHost host;
    SentConfigMeltra meltra;
    // Points to the instance MemoryScreen itself keeps. It ends with MemoryScreen::reset() in
    // TearDown and is not deleted here.
    MemoryScreen* screen = nullptr;
};

TEST_F(MemoryPhaseColorsTest, EachSchemeShowsItsColoursAndDecalAndSendsOnlyTheSchemeAndLabelling)
{
    // The row is both the place in the list and the number of the COLOR_SCHEME, so one figure
    // serves to configure a scheme and to select it.
    const struct
    {
        int row;
        const char* text;
        QStringList colours;
        const char* decal;
    } schemes[] = {
        {0, "USA", {"#000000", "#FF0000", "#0000FF"}, "US"},
        {1, "Canada", {"#FF0000", "#000000", "#0000FF"}, "CA"},
        {2, "Europe", {"#98442F", "#000000", "#898B90"}, "EU"},
        {3, "UK (old Std.)", {"#FF0000", "#FFC800", "#0000FF"}, "UK"},
        {4, "China", {"#FFC800", "#1AC61A", "#FF0000"}, "CN"},
    };
    for (const auto& scheme : schemes) {
        // Configured with that scheme, the page opens on it.
        const INSTRUMENT_CONFIG config = configured(scheme.row, nivra_system::PHASE_LABELS_L123);
        setConfig(config);
        ASSERT_NO_FATAL_FAILURE(openFromSettings());
        EXPECT_EQ(QString::fromUtf8(scheme.text), list()->currentItem()->text());
        EXPECT_TRUE(list()->hasFocus());
        QStringList styles;
        for (const QString& colour : scheme.colours)
            styles << QStringLiteral("QLabel {color: %1;}").arg(colour);
        // The style sheets are compared as text, so the page has to write them exactly in this
        // form, with the colour in capital hex digits.
        EXPECT_EQ(styles, letterStyles()) << scheme.text;
        EXPECT_EQ(QStringList({"L1", "L2", "L3"}), letters());
        const QString decal = QStringLiteral(":/images/phase-colors/EndcapDecal_%1.png").arg(scheme.decal);
        ASSERT_FALSE(picture(decal).isNull()) << decal.toStdString();
        EXPECT_EQ(picture(decal), label("labelPhaseColorScheme")
                                      ->pixmap(Qt::ReturnByValue)
                                      .toImage()
                                      .convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << scheme.text;

        // Enter on another scheme sends it with everything else as read.
        const int chosen = (scheme.row + 2) % 5;
        // The chosen row is two further on, wrapping at five: 0 gives 2, 3 gives 0 and 4 gives 1.
        // It is never the configured one, so sending back the old scheme would not pass.
        list()->setCurrentRow(chosen);
        QTest::keyClick(list(), Qt::Key_Enter);
        ASSERT_EQ(1u, meltra.sent.size()) << scheme.text;
        INSTRUMENT_CONFIG expected = config;
        expected.colorScheme = COLOR_SCHEME(chosen);
        // Comparing all bytes also covers fields this page does not show, such as the time zone
        // and the clock format, which must go out as they were read.
        EXPECT_EQ(0, std::memcmp(&expected, &meltra.sent.front(), sizeof expected)) << scheme.text;
        EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
        meltra.sent.clear();
    }

    // A scheme outside the table opens on the first row.
    setConfig(configured(7, nivra_system::PHASE_LABELS_ABC));
    // Scheme 7 has no row. Enter without moving the selection then sends the scheme of the row
    // shown, 0 for USA, and not the 7 that was configured.
    ASSERT_NO_FATAL_FAILURE(openFromSettings());
    EXPECT_EQ(0, list()->currentRow());
    EXPECT_EQ(QStringList({"A", "B", "C"}), letters());
    QTest::keyClick(list(), Qt::Key_Enter);
    ASSERT_EQ(1u, meltra.sent.size());
    EXPECT_EQ(nivra_system::COLOR_SCHEME_USA, meltra.sent.front().colorScheme);
}

TEST_F(MemoryPhaseColorsTest, TheToggleIsKeptUntilThePageIsShownAgain)
{
    setConfig(configured(nivra_system::COLOR_SCHEME_EUROPE, nivra_system::PHASE_LABELS_ABC));
    ASSERT_NO_FATAL_FAILURE(openFromSettings());
    // The F2 key names the labelling it would switch to, so its text is always the opposite of the
    // letters on the page: A, B, C goes with "L1-L2-L3".
    const auto keys = [this] { return QStringList({button("buttonF1")->text(), button("buttonF2")->text()}); };
    EXPECT_EQ(QStringList({"A", "B", "C"}), letters());
    EXPECT_EQ(QStringList({"Cancel", "L1-L2-L3"}), keys());
    press("buttonF2");
    EXPECT_EQ(QStringList({"L1", "L2", "L3"}), letters());
    EXPECT_EQ(QStringList({"Cancel", "A-B-C"}), keys());
    press("buttonF2");
    EXPECT_EQ(QStringList({"A", "B", "C"}), letters());
    EXPECT_EQ(QStringList({"Cancel", "L1-L2-L3"}), keys());
    // Toggled, then left: nothing sent, and the configured labelling is back.
    press("buttonF2");
    press("buttonF1");
    EXPECT_EQ(MemoryScreen::PAGE_INSTRUMENT_SETTINGS, screen->getPage());
    EXPECT_TRUE(meltra.sent.empty());
    ASSERT_NO_FATAL_FAILURE(openFromSettings());
    EXPECT_EQ(QStringList({"A", "B", "C"}), letters());
    EXPECT_EQ(QStringList({"Cancel", "L1-L2-L3"}), keys());
    // Toggled, then taken: the labelling goes with the chosen scheme.
    press("buttonF2");
    // The enum value can be used as a row because rows and scheme numbers agree.
    list()->setCurrentRow(nivra_system::COLOR_SCHEME_CHINA);
    QTest::keyClick(list(), Qt::Key_Enter);
    ASSERT_EQ(1u, meltra.sent.size());
    EXPECT_EQ(nivra_system::PHASE_LABELS_L123, meltra.sent.front().phaseLabels);
    EXPECT_EQ(nivra_system::COLOR_SCHEME_CHINA, meltra.sent.front().colorScheme);
}

TEST_F(MemoryPhaseColorsTest, TheSettingsButtonShowsTheSchemeIconFocusedOrNot)
{
    // Labelling 1 stands for L1L2L3 and 0 for ABC. Only the first two rows have a separate picture
    // for the focused state; the others expect the same picture twice. Scheme 9 is outside the
    // table and gets the black, red and blue picture.
    const struct
    {
        int labels;
        int scheme;
        const char* plain;
        const char* focused;
    } icons[] = {
        {1, 3, "L1L2L3-red-yellow-blue", "L1L2L3-red-yellow-blue-inv"},
        {0, 4, "ABC-yellow-green-red", "ABC-yellow-green-red-inv"},
        {0, 2, "ABC-brown-black-grey", "ABC-brown-black-grey"},
        {1, 1, "L1L2L3-red-black-blue", "L1L2L3-red-black-blue"},
        {0, 9, "ABC-black-red-blue", "ABC-black-red-blue"},
    };
    QPushButton* phases = button("valueButtonPhaseLabels");
    for (const auto& icon : icons) {
        const QImage plain = picture(QStringLiteral(":/images/phase-colors/%1.png").arg(icon.plain));
        const QImage focused = picture(QStringLiteral(":/images/phase-colors/%1.png").arg(icon.focused));
        ASSERT_FALSE(plain.isNull()) << icon.plain;
        ASSERT_FALSE(focused.isNull()) << icon.focused;
        const auto labels = PHASE_LABELS(icon.labels);
        const auto scheme = COLOR_SCHEME(icon.scheme);
        EXPECT_EQ(plain, iconImage(MemoryPhaseColorsPage::phaseColorsIcon(labels, scheme))) << icon.plain;
        EXPECT_EQ(focused, iconImage(MemoryPhaseColorsPage::focusedPhaseColorsIcon(labels, scheme))) << icon.focused;

        // The settings page's button follows the configuration and its focus.
        button("valueButtonLanguage")->setFocus();
        // configured() takes the scheme first, while the icon functions take the labelling first.
        // The focus was moved to the language button before this, so the plain icon is the one
        // expected.
        setConfig(configured(icon.scheme, icon.labels));
        EXPECT_EQ(QSize(80, 18), phases->iconSize());
        EXPECT_EQ(plain, iconImage(phases->icon())) << icon.plain;
        // Equal cache keys mean the very same icon and not merely equal pixels, so the key is
        // noted before the focus comes and compared after it has gone.
        const qint64 shown = phases->icon().cacheKey();
        phases->setFocus();
        EXPECT_EQ(focused, iconImage(phases->icon())) << icon.focused;
        button("valueButtonLanguage")->setFocus();
        EXPECT_EQ(plain, iconImage(phases->icon())) << icon.plain;
        // The same icon again, not a new one: each new icon drawn leaves a
        // copy of its picture in the pixmap cache.
        EXPECT_EQ(shown, phases->icon().cacheKey()) << icon.plain;
    }
}

TEST_F(MemoryPhaseColorsTest, TheSequencesColourStepTogglesOnF3AndSendsOnNext)
{
    setConfig(configured(nivra_system::COLOR_SCHEME_USA, nivra_system::PHASE_LABELS_ABC));
    // The flag has to be set before the initial page is shown, since it makes the language step
    // the start. One Next from there leads to the colours.
    screen->setSettingsSequence(true);
    screen->showInitialPage();
    press("buttonF4");
    ASSERT_EQ(MemoryScreen::PAGE_PHASE_COLORS, screen->getPage());
    // Drops whatever leaving the language step sent, so the count below belongs to the colour step
    // alone.
    meltra.sent.clear();
    EXPECT_EQ(QStringLiteral("L1-L2-L3"), button("buttonF3")->text());
    press("buttonF3");
    EXPECT_EQ(QStringList({"L1", "L2", "L3"}), letters());
    EXPECT_EQ(QStringLiteral("A-B-C"), button("buttonF3")->text());
    list()->setCurrentRow(nivra_system::COLOR_SCHEME_UK_OLD);
    press("buttonF4");
    EXPECT_EQ(MemoryScreen::PAGE_TIME_ZONE, screen->getPage());
    ASSERT_EQ(1u, meltra.sent.size());
    INSTRUMENT_CONFIG expected = configured(nivra_system::COLOR_SCHEME_UK_OLD, nivra_system::PHASE_LABELS_L123);
    EXPECT_EQ(0, std::memcmp(&expected, &meltra.sent.front(), sizeof expected));
    // Back from the next step, the page reads the configuration again.
    press("buttonF1");
    // The recording object does not write to the buffer, which still holds USA and A-B-C. Seeing
    // those again, and not the UK scheme just sent, shows that the page kept nothing of its own.
    EXPECT_EQ(MemoryScreen::PAGE_PHASE_COLORS, screen->getPage());
    EXPECT_EQ(QStringLiteral("USA"), list()->currentItem()->text());
    EXPECT_EQ(QStringList({"A", "B", "C"}), letters());
}

} // namespace
