// The session edit page: the orange value that follows the focus, rows
// that react on their value side only, the rows a running session keeps,
// and the keyboards for name, energy cost and description.
#include "screens/loggersetup/sessioneditpage.h"

#include "keyboard/keyboardview.h"
#include "keyboard/numerickeyboard.h"
#include "keyboard/numerickeyboardview.h"
#include "nivra/common.h"
#include "screens/loggersetup/sessionsetuphost.h"
#include "support/sessionpagefixture.h"
#include "views/infomessageids.h"
#include "widgets/selectionbutton.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using nivra_ui::BaseView;
using nivra_ui::InfoMessageIds;
using nivra_ui::SessionEditPage;
using session::SessionTiming;

// Stands for the logger setup screen: records what the page asks of it.
class RecordingSetupHost : public nivra_ui::SessionSetupHost
{
public:
    void openOptionPage(OptionPage page) override { opened << page; }
    // Counts the hand-overs alone; the tests read the edited values back through page->session().
    void acceptEdits() override { ++edits; }
    // The same widget is the page's parent, so hiding or showing it takes the page along.
    // answerKeyboards samples its visibility.
    QWidget* setupScreen() override { return &screen; }

    QList<OptionPage> opened;
    int edits = 0;
    QWidget screen;
};

// Runs the page inside the window of a recording host. A test reads outcomes in three places: what
// the page asked of `setup`, the message boxes noted in `host.execMessages`, and the session the
// page holds.
class SessionEditPageTest : public nivra_test::SessionPageTest
{
protected:
    void SetUp() override
    {
        SessionPageTest::SetUp();
        setup = std::make_unique<RecordingSetupHost>();
        setup->screen.show();
        setup->screen.activateWindow();
        // Widgets gain focus only in the active window; without this the hasFocus() and orange
        // label checks would have no focus change to see.
        QApplication::setActiveWindow(&setup->screen);
        // The page gets two owners, this unique_ptr and its Qt parent `screen`. It must therefore
        // be destroyed before the screen, which would otherwise delete it as a child and leave the
        // pointer dangling.
        page = std::make_unique<SessionEditPage>(host, *setup, &setup->screen);
        page->resize(480, 213);
        // The parent is already on screen, and Qt doesn't show children added after that by
        // itself.
        page->show();
        makeSession(working, QStringLiteral("ES.001"), SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0));
        page->setSession(working);
    }
    void TearDown() override
    {
        // Page first, then the host: deleting the page takes it off the screen's child list, and
        // the page also holds a reference to the host.
        page.reset();
        setup.reset();
        // The keyboard views and buffers are reached through static calls rather than owned by the
        // fixture, so they are reset here to keep one test's state from the next.
        nivra_ui::KeyboardView::reset();
        nivra_ui::NumericKeyboardView::reset();
        nivra_ui::BatteryStatusBuffer::reset();
        nivra_ui::NetworkInterfaceBuffer::reset();
        SessionPageTest::TearDown();
    }

    // Returns a value, so it can't use ASSERT_NE, which needs a void function. A miss is reported
    // with the widget's name and null is returned.
    template <class T> T* child(const char* name) const
    {
        T* widget = page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(nullptr, widget) << name;
        return widget;
    }
    // Looks for the colour in each label's own style sheet. Tests compare the whole list, so a
    // label that wrongly stays orange fails them as well as one that never turned.
    QStringList orangeLabels() const
    {
        QStringList names;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->styleSheet().contains(QStringLiteral("#ffc20f")))
                names << label->objectName();
        return names;
    }
    // Ids stay in the order asked, repeats included, so a box shown twice is noticed.
    QList<int> askedIds() const
    {
        QList<int> ids;
        for (const auto& message : host.execMessages)
            ids << message.id;
        return ids;
    }
    // Runs `edit` while each keyboard view that opens is answered by the
    // next of `answers` (CANCEL cancels); notes the text each one opened
    // with and whether the setup screen was out of sight meanwhile.
    static const QString CANCEL;
    template <class Keyboard>
    void answerKeyboards(const std::function<void()>& edit, QStringList answers,
                         const std::function<QString(Keyboard*)>& shownText,
                         const std::function<void(Keyboard*, const QString&)>& type)
    {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            Keyboard* keyboard = Keyboard::getInstance();
            // A keyboard that isn't ready is left alone and looked at again on the next tick, 10
            // ms later.
            if (!keyboard || !keyboard->isVisible() || keyboard->isKeyInputDisabled() || answers.isEmpty())
                return;
            // Noted before anything is typed, so this is the text the page passed in, not the
            // answer.
            opened << shownText(keyboard);
            screenHidden << !setup->screen.isVisible();
            // One answer per opening: with "ES.007", "Feeder 4" the first goes to the first
            // keyboard and the second waits until the view opens again.
            const QString answer = answers.takeFirst();
            if (answer == CANCEL) {
                keyboard->done(BaseView::VIEW_REJECTED);
                return;
            }
            type(keyboard, answer);
            keyboard->done(BaseView::VIEW_ACCEPTED);
        });
        poll.start(10);
        edit();
        poll.stop();
    }
    void answerTextKeyboards(const std::function<void()>& edit, const QStringList& answers)
    {
        answerKeyboards<nivra_ui::KeyboardView>(
            edit, answers, [](nivra_ui::KeyboardView* k) { return k->lineEdit()->text(); },
            [](nivra_ui::KeyboardView* k, const QString& text) { k->lineEdit()->setText(text); });
    }
    void answerNumericKeyboard(const std::function<void()>& edit, const QString& answer)
    {
        answerKeyboards<nivra_ui::NumericKeyboardView>(
            edit, {answer}, [](nivra_ui::NumericKeyboardView* k) { return k->getText(); },
            [](nivra_ui::NumericKeyboardView* k, const QString& text) { k->keyboard()->lineEdit()->setText(text); });
    }

    std::unique_ptr<RecordingSetupHost> setup;
    // Declared after `setup`, so that implicit destruction also removes the page before its
    // parent.
    std::unique_ptr<SessionEditPage> page;
    // The test's own session. Edits land in the page's copy, so passing this one to setSession
    // again brings back the starting values.
    session::LoggingSession working;
    QStringList opened;
    QList<bool> screenHidden;
};

const QString SessionEditPageTest::CANCEL = QStringLiteral("<cancel>");

TEST_F(SessionEditPageTest, OneValueIsOrangeTheOneOfTheFocusedRow)
{
    child<nivra_ui::SelectionButton>("buttonName")->setFocus();
    EXPECT_EQ(QStringList{"labelName"}, orangeLabels());
    child<nivra_ui::SelectionButton>("buttonInterval")->setFocus();
    EXPECT_EQ(QStringList{"labelInterval"}, orangeLabels());
    // Focus that leaves the rows takes the orange along.
    setup->screen.setFocus();
    EXPECT_TRUE(orangeLabels().isEmpty());
}

TEST_F(SessionEditPageTest, RowsReactToTouchOnTheirValueOnly)
{
    // Clicks the button itself, the side of the row that must not react.
    QTest::mouseClick(child<nivra_ui::SelectionButton>("buttonDuration"), Qt::LeftButton);
    EXPECT_TRUE(setup->opened.isEmpty());

    using Host = nivra_ui::SessionSetupHost;
    const struct
    {
        const char* label;
        const char* button;
        Host::OptionPage page;
    } rows[] = {{"labelDuration", "buttonDuration", Host::OPTION_DURATION},
                {"labelInterval", "buttonInterval", Host::OPTION_TREND_INTERVAL},
                {"labelSyncToDemand", "buttonSyncToDemand", Host::OPTION_DEMAND_INTERVAL}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Emptied per row, so the comparison below also proves that one click asks for exactly one
        // page.
        setup->opened.clear();
        QTest::mouseClick(child<QLabel>(row.label), Qt::LeftButton);
        EXPECT_EQ(QList<Host::OptionPage>{row.page}, setup->opened);
        // The click on the label has to move the focus to the row's button, since the orange
        // follows the focus.
        EXPECT_TRUE(child<nivra_ui::SelectionButton>(row.button)->hasFocus());
        EXPECT_EQ(QStringList{row.label}, orangeLabels());
    }
}

TEST_F(SessionEditPageTest, ARunningSessionKeepsWhatItRecordsWithALoadStudyHasNoDemandOrCost)
{
    working.prepareForStart();
    page->setSession(working);
    for (const char* name : {"buttonName", "buttonDuration", "buttonInterval", "buttonSyncToDemand"})
        EXPECT_FALSE(child<nivra_ui::SelectionButton>(name)->isEnabled()) << name;
    for (const char* name : {"buttonEnergyCost", "buttonDescription"})
        EXPECT_TRUE(child<nivra_ui::SelectionButton>(name)->isEnabled()) << name;
    // The value label is a separate widget from its disabled button, so its click has to be
    // refused as well.
    QTest::mouseClick(child<QLabel>("labelDuration"), Qt::LeftButton);
    EXPECT_TRUE(setup->opened.isEmpty());

    const char* const energyRows[] = {"buttonSyncToDemand", "labelSyncToDemand", "buttonEnergyCost", "labelEnergyCost"};
    // Same timing as the energy sessions, so the hidden rows come from the study type.
    makeSession(working, QStringLiteral("LS.002"), SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0),
                kova::STUDY_TYPE_LOAD);
    page->setSession(working);
    for (const char* name : energyRows)
        EXPECT_FALSE(child<QWidget>(name)->isVisible()) << name;
    // Back to an energy session on the same page: setSession must undo the hiding and the
    // disabling, not just apply them.
    makeSession(working, QStringLiteral("ES.003"), SessionTiming(session::DURATION_OPTION_1_HOUR, 60, 300, 0));
    page->setSession(working);
    for (const char* name : energyRows)
        EXPECT_TRUE(child<QWidget>(name)->isVisible()) << name;
    EXPECT_TRUE(child<nivra_ui::SelectionButton>("buttonName")->isEnabled());
}

TEST_F(SessionEditPageTest, ANameMustBeAFileNameNoStoredSessionHas)
{
    // A directory of that name, even an empty one, is enough for the name to count as stored.
    ASSERT_TRUE(QDir().mkpath(root(nivra::Common::SESSION_DIR) + QStringLiteral("ES.007")));
    // `answers` go to successive openings of the keyboard. In the third case "ES.007" brings the
    // exists message and a second keyboard, where "Feeder 4" is accepted, giving one edit.
    // Refused, unchanged and cancelled names give none.
    const struct
    {
        const char* name;
        QStringList answers;
        QList<int> asked;
        QString result;
        int edits;
    } cases[] = {
        {"a path", {"a/b", CANCEL}, {InfoMessageIds::MESSAGE_SESSION_CONFIG_FILENAME_NOT_VALID}, "ES.001", 0},
        {"blanks", {"  ", CANCEL}, {InfoMessageIds::MESSAGE_SESSION_CONFIG_FILENAME_NOT_VALID}, "ES.001", 0},
        {"stored, then a free one",
         {"ES.007", "Feeder 4"},
         {InfoMessageIds::MESSAGE_SESSION_CONFIG_SESSION_EXISTS},
         "Feeder 4",
         1},
        {"unchanged", {"ES.001"}, {}, "ES.001", 0},
        {"cancelled", {CANCEL}, {}, "ES.001", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores ES.001 and clears the modified state, which the "Feeder 4" case leaves set for
        // those after it.
        page->setSession(working);
        host.execMessages.clear();
        setup->edits = 0;
        opened.clear();
        screenHidden.clear();
        answerTextKeyboards([&] { page->editName(); }, c.answers);
        EXPECT_EQ(c.asked, askedIds());
        EXPECT_EQ(c.result, page->session().getName());
        EXPECT_EQ(c.edits, setup->edits);
        EXPECT_EQ(c.edits > 0, page->isModified());
        // The keyboard opens again with the refused text as typed.
        ASSERT_EQ(c.answers.size(), opened.size());
        EXPECT_EQ(QStringLiteral("ES.001"), opened.first());
        if (opened.size() > 1) {
            EXPECT_EQ(c.answers.first(), opened[1]);
        }
        // Each entry is true if the screen was hidden at that opening, so a single false means the
        // keyboard opened with the screen still in view.
        EXPECT_FALSE(screenHidden.contains(false));
        EXPECT_TRUE(setup->screen.isVisible());
    }
}

TEST_F(SessionEditPageTest, OnlyAChangedCostOrDescriptionIsHandedOn)
{
    // 0.25 has an exact binary form, so typing "0.25" gives an equal float. 0.3 has none, hence
    // the tolerant comparison further down.
    working.setEnergyCost(0.25f);
    working.setDescription(QStringLiteral("Main feeder"));
    page->setSession(working);

    // Both keyboards are accepted, not cancelled, so it is the comparison with the old value that
    // keeps the count at 0.
    answerNumericKeyboard([&] { page->editEnergyCost(); }, QStringLiteral("0.25"));
    answerTextKeyboards([&] { page->editDescription(); }, {QStringLiteral("Main feeder")});
    EXPECT_EQ(0, setup->edits);
    EXPECT_FALSE(page->isModified());

    answerNumericKeyboard([&] { page->editEnergyCost(); }, QStringLiteral("0.3"));
    EXPECT_EQ(1, setup->edits);
    EXPECT_FLOAT_EQ(0.3f, page->session().getEnergyCost());
    answerTextKeyboards([&] { page->editDescription(); }, {QStringLiteral("Sub feeder")});
    // The counter isn't cleared in between: one hand-over for the cost plus one for the
    // description.
    EXPECT_EQ(2, setup->edits);
    EXPECT_EQ(QStringLiteral("Sub feeder"), page->session().getDescription());
    // No setSession call comes before this, so the page has to refresh the row itself after the
    // edit.
    EXPECT_EQ(QStringLiteral("Sub feeder"), child<QLabel>("labelDescription")->text());
    EXPECT_TRUE(page->isModified());
}

} // namespace
