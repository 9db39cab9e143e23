/*
 * Lets the user pick a time zone by running the interactive tzselect script and showing its menus
 * as a list. startTzSelect launches it; menus arrive on standard error and become list entries,
 * and the accepted entry's number goes back on standard input while m_tzSelectStep moves from
 * continent to country to zone. The closing summary is confirmed without asking the user. The zone
 * name arriving on standard output is checked, sent with the instrument configuration and linked
 * as the system's localtime, and then proceedFromSettingsPage is emitted. stopTzSelect ends the
 * script at whatever step it has reached.
 */
#include "screens/memory/memorytimezonepage.h"

#include "nivra/common.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"
#include "nivra/syspath.h"
#include "system/instrumentconfig.h"
#include "system/localtimezone.h"
#include "views/guibuffers.h"
#include "views/meltrarequests.h"
#include "views/viewhost.h"
#include "widgets/formwidgets.h"
#include "widgets/selectionlist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStringList>
#include <QTextCodec>
#include <QTextDecoder>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace nivra_ui {

namespace {

const char* const PAGE_STYLE_SHEET = "* {\n    background-color: #dadee0;\n}\n\nQLabel {\n    font-size: 14px;\n}\n";

const char* const TZSELECT_SCRIPT = "/usr/bin/tzselect";
// Keeps its trailing slash, since applyTimeZone appends the zone name directly.
const char* const ZONE_INFO_DIR = "/usr/share/zoneinfo/";
const int TZSELECT_START_WAIT_MS = 30000;
// Counted from the script's start and again from each piece of menu output, not over the whole
// dialogue.
const int TZSELECT_IDLE_MS = 60000;
const int TERMINATE_WAIT_STEP_MS = 200;
const int ZONE_NAME_LENGTH = 64;

// The first menu's choices that lead to questions this page cannot ask:
// geographical coordinates and a POSIX TZ string. Scripts number them
// differently, so their texts are recognised as well.
const QStringList SKIPPED_CONTINENT_CHOICES = {QStringLiteral("11"), QStringLiteral("12")};
// Compared with the start of a label, case included, so a choice beginning with "coord" is left
// out whatever its number.
const QStringList SKIPPED_CONTINENT_TEXTS = {QStringLiteral("coord"), QStringLiteral("TZ")};
// In this country's zone menu only the zones without a region suffix and
// the one island community are offered.
const QString FILTERED_CONTINENT_CHOICE = QStringLiteral("2");
const QString FILTERED_COUNTRY_CHOICE = QStringLiteral("49");

const QByteArray FIRST_CHOICE = QByteArrayLiteral("1\n");

QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryTimeZonePage", text);
}

// The script's bytes up to the first NUL.
QByteArray upToNul(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

} // namespace

// Holds plain pointers to widgets that belong to the page through Qt's parent links, so destroying
// the form deletes none of them.
struct MemoryTimeZonePage::Form
{
    QLabel* labelTimeZoneTitleList = nullptr;
    SelectionList* listTimeZones = nullptr;

    void setupUi(QWidget* page)
    {
        QHBoxLayout* layout =
            setUpPageForm(page, QStringLiteral("MemoryTimeZonePage"), QSize(480, 213), PAGE_STYLE_SHEET);
        layout->setObjectName(QStringLiteral("horizontalLayout"));
        QFrame* listFrame =
            titledListFrame(page, QStringLiteral("frameTimeZones"), labelTimeZoneTitleList,
                            QStringLiteral("labelTimeZoneTitleList"), listTimeZones, QStringLiteral("listTimeZones"));
        listFrame->setFrameShape(QFrame::NoFrame);
        listFrame->setFrameShadow(QFrame::Raised);
        listFrame->layout()->setObjectName(QStringLiteral("verticalLayout_2"));

        QFrame* free = namedFrame(page, QStringLiteral("frameTimeZonesFree"), FrameLook::RAISED_PANEL);
        auto* column = new QVBoxLayout(free);
        column->setObjectName(QStringLiteral("verticalLayout"));
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        layout->addWidget(listFrame);
        layout->addWidget(free);
    }
};

// No script runs yet: a null m_tzSelectProcess means there is none, and the slots and stopTzSelect
// test for that. The list stays empty until startTzSelect.
MemoryTimeZonePage::MemoryTimeZonePage(ViewHost& host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_form(std::make_unique<Form>())
    , m_tzSelectTimer(new QTimer(this))
    , m_tzSelectProcess(nullptr)
    , m_tzSelectStep(STEP_NOT_STARTED)
{
    m_form->setupUi(this);
    retranslate();
    m_tzSelectTimer->setSingleShot(true);
    connect(m_tzSelectTimer, &QTimer::timeout, this, &MemoryTimeZonePage::processTzSelectTimeout);
    connect(m_form->listTimeZones, &SelectionList::itemWasAcceptedByEnter, this, &MemoryTimeZonePage::actionTimeZone);
}

MemoryTimeZonePage::~MemoryTimeZonePage()
{
    // An exception must not leave a destructor, so it is logged before the program ends.
    try {
        stopTzSelect();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

bool MemoryTimeZonePage::isZoneName(const QString& name)
{
    // \A and \z tie the pattern to the whole text, and unlike $ the latter does not accept a
    // trailing newline. "Europe/Berlin" matches; an empty name, "/Europe" and "../Berlin" do not,
    // as each part between slashes needs at least one character and a dot is not among those
    // allowed.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_+-]+(/[A-Za-z0-9_+-]+)*\\z"));
    return pattern.match(name).hasMatch();
}

void MemoryTimeZonePage::startTzSelect()
{
    // Two scripts must never answer into the same list.
    stopTzSelect();
    // Answers left from an earlier run would switch on the country filter in addMenuChoices too
    // early, and an old partial line would be joined to the new script's first output.
    m_continentAnswer.clear();
    m_countryAnswer.clear();
    m_zoneAnswer.clear();
    m_partialLine.clear();
    m_tzSelectStep = STEP_CONTINENT;
    m_form->listTimeZones->clear();
    // The decoder keeps its state between reads, so a UTF-8 character split over two pieces of
    // output is still decoded whole. Each run needs a fresh one.
    m_errorDecoder.reset(QTextCodec::codecForName("UTF-8")->makeDecoder());

    m_tzSelectProcess = new QProcess(this);
    // One choice a line, whatever the width: the menu parser reads lines.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("COLUMNS"), QStringLiteral("1"));
    m_tzSelectProcess->setProcessEnvironment(environment);
    // The channels must stay apart: standard error carries the menus, and whatever comes on
    // standard output is taken as the chosen zone.
    m_tzSelectProcess->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_tzSelectProcess, &QProcess::readyReadStandardError, this, &MemoryTimeZonePage::processReadyReadStdError);
    connect(m_tzSelectProcess, &QProcess::readyReadStandardOutput, this,
            &MemoryTimeZonePage::processReadyReadStdOutput);
    connect(m_tzSelectProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &MemoryTimeZonePage::processTzSelectFinished);
    m_tzSelectProcess->start(QStringLiteral("bash"), {nivra::sysPath(QString::fromLatin1(TZSELECT_SCRIPT))},
                             QIODevice::ReadWrite);
    // Blocks for up to 30 seconds until the process runs. The result is not needed here, because
    // writeAnswer checks the state itself.
    m_tzSelectProcess->waitForStarted(TZSELECT_START_WAIT_MS);
    m_tzSelectTimer->start(TZSELECT_IDLE_MS);
}

void MemoryTimeZonePage::stopTzSelect()
{
    m_tzSelectTimer->stop();
    if (!m_tzSelectProcess)
        return;
    QProcess* process = m_tzSelectProcess;
    // The member is cleared and the signals are cut before the waiting below, because
    // waitForFinished can itself deliver output and the finished signal. Otherwise a zone printed
    // at the last moment could still be applied after a cancel.
    m_tzSelectProcess = nullptr;
    disconnect(process, nullptr, this, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        QElapsedTimer waited;
        waited.start();
        // Waits in steps of 200 ms until the process has ended or TERMINATE_GRACE_MS has passed;
        // only then is it killed.
        while (!process->waitForFinished(TERMINATE_WAIT_STEP_MS) && process->state() != QProcess::NotRunning &&
               waited.elapsed() < TERMINATE_GRACE_MS) {
        }
        if (process->state() != QProcess::NotRunning) {
            NLOG_WARN(nivra::loggers::VANTEL, "tzselect did not end on SIGTERM, killing it");
            process->kill();
            process->waitForFinished(TERMINATE_GRACE_MS);
        }
    }
    delete process;
}

// Also moves on from the page, whereas cancelWizardTzSelect only stops the script and leaves the
// next step to its caller.
void MemoryTimeZonePage::cancelTzSelect()
{
    cancelWizardTzSelect();
    emit proceedFromSettingsPage();
}

void MemoryTimeZonePage::cancelWizardTzSelect()
{
    try {
        stopTzSelect();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

// Drops the answer when no script is running, so callers need not check first.
void MemoryTimeZonePage::writeAnswer(const QByteArray& answer)
{
    if (m_tzSelectProcess && m_tzSelectProcess->state() == QProcess::Running)
        m_tzSelectProcess->write(answer);
}

void MemoryTimeZonePage::processReadyReadStdError()
{
    if (!m_tzSelectProcess)
        return;
    const QString text = m_partialLine + m_errorDecoder->toUnicode(upToNul(m_tzSelectProcess->readAllStandardError()));
    static const QRegularExpression confirmation(QStringLiteral("\\b(The following information has been given)\\b"));
    // Tested before the step, because the summary can come early: for a country with a single zone
    // tzselect skips the zone menu, while actionTimeZone has already moved on to STEP_ZONE.
    if (confirmation.match(text).hasMatch()) {
        m_partialLine.clear();
        m_tzSelectStep = STEP_CONFIRMATION;
        writeAnswer(FIRST_CHOICE);
    } else if (m_tzSelectStep >= STEP_CONTINENT && m_tzSelectStep <= STEP_ZONE) {
        addMenuChoices(text);
    } else if (m_tzSelectStep == STEP_CONFIRMATION) {
        // After the zone menu actionTimeZone has already set this step, so text without the
        // summary's sentence also gets "1" as its answer.
        m_partialLine.clear();
        writeAnswer(FIRST_CHOICE);
    }
    m_tzSelectTimer->start(TZSELECT_IDLE_MS);
}

// Takes only lines that are complete: "1) Africa\n" gives number 1 and label "Africa". Of "1)
// Africa\n2) Ame" the rest "2) Ame" waits in m_partialLine for the next read. A prompt without a
// newline is kept too, but does no harm in front of the next menu, since the pattern may match
// anywhere in a line.
void MemoryTimeZonePage::addMenuChoices(const QString& text)
{
    static const QRegularExpression choice(QStringLiteral("\\s*(\\d+)\\)\\s+([^\\n]*)\\n"));
    SelectionList* list = m_form->listTimeZones;
    // Both answers are known only once the country has been chosen, so the filter can touch the
    // zone menu alone.
    const bool filtered = m_continentAnswer == FILTERED_CONTINENT_CHOICE && m_countryAnswer == FILTERED_COUNTRY_CHOICE;
    QRegularExpressionMatchIterator matches = choice.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString number = match.captured(1);
        const QString label = match.captured(2);
        // Limited to the first menu, because 11 and 12 are ordinary entries in a long country or
        // zone menu.
        if (m_tzSelectStep == STEP_CONTINENT &&
            (SKIPPED_CONTINENT_CHOICES.contains(number) ||
             std::any_of(SKIPPED_CONTINENT_TEXTS.begin(), SKIPPED_CONTINENT_TEXTS.end(),
                         [&label](const QString& start) { return label.startsWith(start); })))
            continue;
        if (filtered && label.contains(QLatin1Char('-')) && !label.contains(QLatin1String("Metlakatla")))
            continue;
        auto* item = new QListWidgetItem(label);
        // The script's own number is kept with the entry. With skipped choices the list row no
        // longer matches it, and the script understands nothing but its number.
        item->setData(Qt::UserRole, number);
        list->addItem(item);
    }
    // A line cut between two pieces of output is read whole with the next.
    m_partialLine = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);

    reselectAndFocus(list, QStringLiteral("1"));
}

void MemoryTimeZonePage::actionTimeZone()
{
    const QListWidgetItem* item = m_form->listTimeZones->currentItem();
    // The number is copied out here because clearing the list below deletes the item. Without a
    // current entry the script's first choice is taken.
    const QString answer = item ? item->data(Qt::UserRole).toString() : QStringLiteral("1");
    m_lastAnswer = answer;
    // The step moves on before the answer is written, so that the script's reply is read as the
    // next menu. In any other step it stays as it is.
    switch (m_tzSelectStep) {
    case STEP_CONTINENT:
        m_continentAnswer = answer;
        m_tzSelectStep = STEP_COUNTRY;
        break;
    case STEP_COUNTRY:
        m_countryAnswer = answer;
        m_tzSelectStep = STEP_ZONE;
        break;
    case STEP_ZONE:
        m_zoneAnswer = answer;
        m_tzSelectStep = STEP_CONFIRMATION;
        break;
    default:
        break;
    }
    m_form->listTimeZones->clear();
    writeAnswer(QStringLiteral("%1%2").arg(answer, QStringLiteral("\n")).toLatin1());
}

void MemoryTimeZonePage::processReadyReadStdOutput()
{
    if (!m_tzSelectProcess)
        return;
    // The script ends the name with a newline, so "Europe/Berlin\n" becomes "Europe/Berlin". The
    // cut to 64 characters bounds what applyTimeZone copies into the configuration.
    const QString zone =
        QString::fromUtf8(upToNul(m_tzSelectProcess->readAllStandardOutput())).trimmed().left(ZONE_NAME_LENGTH);
    if (zone.isEmpty())
        return;
    // A refused or failed zone keeps the page open, and m_selectedTimeZone keeps its earlier
    // value.
    if (!applyTimeZone(zone))
        return;
    // Stored before the signal, so that whoever receives it already finds the new zone.
    m_selectedTimeZone = zone;
    emit proceedFromSettingsPage();
}

// Goes from the steps that are easily undone to the final one: check the name, prepare a temporary
// link, send the configuration, then rename the link into place. A failure at any step returns
// false, and the old localtime link is still there.
bool MemoryTimeZonePage::applyTimeZone(const QString& zone)
{
    const QByteArray shown = zone.toUtf8();
    if (!isZoneName(zone)) {
        NLOG_ERROR(nivra::loggers::VANTEL, "Refused time zone \"" << shown.constData() << "\": not a zone name");
        return false;
    }
    const QString zoneFile = nivra::sysPath(QString::fromLatin1(ZONE_INFO_DIR)) + zone;
    // A region such as "Europe" passes the name check but is a directory, so it is refused here.
    if (!QFileInfo(zoneFile).isFile()) {
        NLOG_ERROR(nivra::loggers::VANTEL,
                   "Refused time zone \"" << shown.constData() << "\": no zone file " << zoneFile.toStdString());
        return false;
    }
    // The new link replaces the old one in one step, so that the system
    // never finds the zone missing.
    const QString configDir = nivra::sysPath(nivra::Common::CONFIG_DIR);
    const QByteArray link = QFile::encodeName(configDir + QStringLiteral("localtime"));
    // Lies in the same directory as the final link, because rename replaces in one step only
    // within a file system. A leftover from an interrupted run is removed first, as symlink fails
    // when the name exists.
    const QByteArray temporary = QFile::encodeName(configDir + QStringLiteral(".localtime.new"));
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(zoneFile).constData(), temporary.constData()) != 0) {
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not link time zone \"" << shown.constData() << "\" as "
                                                                         << temporary.constData() << ": "
                                                                         << std::strerror(errno));
        return false;
    }

    // Starts from the whole present configuration, since the request sends all of it and not the
    // zone alone.
    nivra_system::INSTRUMENT_CONFIG config = instrumentConfigToChange(m_host.meltraRequests());
    // toWCharArray writes no terminating zero, so the cleared field supplies it and no tail of a
    // longer old name remains.
    std::memset(config.timeZone, 0, sizeof config.timeZone);
    zone.toWCharArray(config.timeZone);
    MeltraRequests* meltra = m_host.meltraRequests();
    if (!meltra || !meltra->setInstrumentConfig(config)) {
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not send time zone \"" << shown.constData() << "\"");
        ::unlink(temporary.constData());
        return false;
    }
    // rename acts on the link itself, not on the zone file it points to.
    if (std::rename(temporary.constData(), link.constData()) != 0) {
        NLOG_ERROR(nivra::loggers::VANTEL, "Could not replace " << link.constData() << ": " << std::strerror(errno));
        ::unlink(temporary.constData());
        return false;
    }
    // The next step shows the time before the watch on the link could
    // tell this program of the new zone.
    nivra_system::LocalTimeZone::readRootLinkNow();
    NLOG_INFO(nivra::loggers::VANTEL, "Time zone set to " << shown.constData());
    return true;
}

void MemoryTimeZonePage::processTzSelectFinished()
{
    // A script that ends without a zone leaves the page as it is: the user
    // cancels.
}

void MemoryTimeZonePage::processTzSelectTimeout()
{
    // A stalled script is left alone: the user cancels.
}

// Only the title is translated here; the choices are the script's own texts and stay as they were
// read.
void MemoryTimeZonePage::retranslate()
{
    m_form->labelTimeZoneTitleList->setText(formText("Time Zone:"));
}

void MemoryTimeZonePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
