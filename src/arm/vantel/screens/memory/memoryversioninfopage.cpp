/*
 * Builds a display page with the platform's version record in a header and the other programs'
 * records as rows under three column titles. The constructor does all the work in one pass: it
 * creates the widgets, sets the titles, then reads the records and appends the rows. The widgets
 * must come first, because the later two steps write through the form's pointers. A language
 * change renews the column titles alone; text taken from the records stays as it was read.
 */
#include "screens/memory/memoryversioninfopage.h"

#include "nivra/syspath.h"
#include "system/versioninfo.h"
#include "widgets/formwidgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSize>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace nivra_ui {

namespace {

// The "#" selectors match the object names given in setupUi, so renaming a widget there silently
// drops its rule. The row labels carry no object name and get their look in addVersionRow instead.
const char* const PAGE_STYLE_SHEET = "* { font-family: \"Tahoma\"; }\n"
                                     "QFrame { border: none; }\n"
                                     "QLabel { font-size: 10px; font-weight: bold; padding: 2px; }\n"
                                     "#labelModule { max-width: 145px; }\n"
                                     "#labelVersion { max-width: 255px; }\n"
                                     "#labelMainVersionTitle { font-weight: bold; font-size: 18px; }\n"
                                     "#labelMainVersion { font-weight: bold; font-size: 14px; }\n"
                                     "#labelMainBuildDate { font-weight: normal; font-size: 14px; }\n"
                                     "#labelBuildDate, #labelModule, #labelVersion { font-weight: bold; "
                                     "font-size: 12px; }\n";

// A record names its title, version, build date and commit, in that order.
const int RECORD_LINES = 4;

// A free function has no tr() of its own, so the translation context is spelled out. It has to
// match the context in the translation files, or the lookup falls back to the source text.
QString formText(const char* text)
{
    return QCoreApplication::translate("MemoryVersionInfoPage", text);
}

// Every program's record but the platform's, in file-name order whatever
// the case of the names; records that cannot be read are left out.
QList<QStringList> programRecords()
{
    using nivra_system::VersionInfo;
    const QDir dir(nivra::sysPath(VersionInfo::VERSION_INFO_PATH_NAME));
    const QStringList files = dir.entryList(QStringList{QLatin1Char('*') + VersionInfo::VERSION_INFO_SUFFIX},
                                            QDir::Files, QDir::Name | QDir::IgnoreCase);
    QList<QStringList> records;
    for (const QString& file : files) {
        // The filter lets through names that end in the suffix, so cutting its length from the
        // right leaves the component name that readVersionInfo expects.
        const QString component = file.left(file.size() - VersionInfo::VERSION_INFO_SUFFIX.size());
        // The platform's record has its place in the header; without this skip it would appear a
        // second time as a row.
        if (component == VersionInfo::BASE_NAME_PLATFORM)
            continue;
        // Declared inside the loop so that each record starts empty and takes over no lines from
        // the one before.
        QStringList lines;
        if (VersionInfo::readVersionInfo(component, lines))
            records.append(lines);
    }
    return records;
}

} // namespace

// Shortcuts to the widgets that are filled in later, null until setupUi has run. The widgets
// belong to their Qt parents, so destroying the form deletes none of them.
struct MemoryVersionInfoPage::Form
{
    QLabel* labelMainVersionTitle = nullptr;
    QLabel* labelMainVersion = nullptr;
    QLabel* labelMainBuildDate = nullptr;
    QLabel* labelModule = nullptr;
    QLabel* labelVersion = nullptr;
    QLabel* labelBuildDate = nullptr;
    QFrame* frameVersions = nullptr;
    QVBoxLayout* versionsLayout = nullptr;

    // Stacks four things from top to bottom: the platform header, the column titles, an empty
    // frame for the rows, and a stretch. The order of the calls on mainLayout is the order on the
    // screen.
    void setupUi(QWidget* page)
    {
        QFont font(QStringLiteral("Tahoma"));
        font.setBold(true);
        page->setLayoutDirection(Qt::LeftToRight);
        QFrame* frameMain =
            setUpMainFramePage(page, QStringLiteral("MemoryVersionInfoPage"), QSize(480, 213), font, PAGE_STYLE_SHEET);
        auto* mainLayout = new QVBoxLayout(frameMain);
        mainLayout->setObjectName(QStringLiteral("verticalLayout_2"));
        mainLayout->setSpacing(0);

        QFrame* frameMainVersion = namedFrame(frameMain, QStringLiteral("frameMainVersion"));
        auto* headerLayout = new QHBoxLayout(frameMainVersion);
        headerLayout->setObjectName(QStringLiteral("horizontalLayout_5"));
        headerLayout->setSpacing(0);
        labelMainVersionTitle = namedLabel(frameMainVersion, QStringLiteral("labelMainVersionTitle"));
        headerLayout->addWidget(labelMainVersionTitle);
        QFrame* inner = namedFrame(frameMainVersion, QStringLiteral("frameMainVersionInner"));
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setObjectName(QStringLiteral("verticalLayout_4"));
        innerLayout->setSpacing(0);
        innerLayout->setContentsMargins(0, 0, 0, 0);
        labelMainVersion = namedLabel(inner, QStringLiteral("labelMainVersion"));
        labelMainBuildDate = namedLabel(inner, QStringLiteral("labelMainBuildDate"));
        innerLayout->addWidget(labelMainVersion);
        innerLayout->addWidget(labelMainBuildDate);
        headerLayout->addWidget(inner);
        mainLayout->addWidget(frameMainVersion);

        QFrame* frameHeader = namedFrame(frameMain, QStringLiteral("frameHeader"));
        auto* columnsLayout = new QHBoxLayout(frameHeader);
        columnsLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
        columnsLayout->setSpacing(0);
        columnsLayout->setContentsMargins(0, 0, 0, 0);
        labelModule = namedLabel(frameHeader, QStringLiteral("labelModule"));
        labelModule->setMaximumWidth(149);
        labelModule->setFont(font);
        labelVersion = namedLabel(frameHeader, QStringLiteral("labelVersion"));
        labelBuildDate = namedLabel(frameHeader, QStringLiteral("labelBuildDate"));
        columnsLayout->addWidget(labelModule);
        columnsLayout->addWidget(labelVersion);
        columnsLayout->addWidget(labelBuildDate);
        mainLayout->addWidget(frameHeader);

        // Stays empty here; addVersionRow appends to this frame's layout, so both pointers are
        // kept in the form.
        frameVersions = namedFrame(frameMain, QStringLiteral("frameVersions"));
        versionsLayout = new QVBoxLayout(frameVersions);
        versionsLayout->setObjectName(QStringLiteral("verticalLayout_3"));
        versionsLayout->setSpacing(0);
        versionsLayout->setContentsMargins(0, 0, 0, 0);
        mainLayout->addWidget(frameVersions);
        // Takes up the spare height, so that a short table stays packed under its titles instead
        // of spreading over the page.
        mainLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    }
};

MemoryVersionInfoPage::MemoryVersionInfoPage(QWidget* parent) : QWidget(parent), m_form(new Form)
{
    m_form->setupUi(this);
    retranslateUi();
    fillVersionTable();
}

// Defined here because the header only declares Form, and the unique_ptr needs the complete type
// to delete it.
MemoryVersionInfoPage::~MemoryVersionInfoPage() = default;

// Cuts at the first underscore only: "APP_1.2_3" gives "1.2_3", "1.2" stays as it is, and "APP_"
// gives an empty text.
QString MemoryVersionInfoPage::stripVersionPrefix(const QString& text)
{
    const int underscore = text.indexOf(QLatin1Char('_'));
    return underscore < 0 ? text : text.mid(underscore + 1);
}

void MemoryVersionInfoPage::fillVersionTable()
{
    const QStringList platform = nivra_system::VersionInfo::getPlatformVersionInfo();
    // The size check must come before the at() calls, which need a valid index. A shorter record
    // leaves the header labels blank. The fourth line, the commit, is required but not shown.
    if (platform.size() >= RECORD_LINES) {
        m_form->labelMainVersionTitle->setStyleSheet(QStringLiteral("QLabel {max-width: 145px;}"));
        m_form->labelMainVersionTitle->setText(platform.at(0));
        m_form->labelMainVersion->setText(stripVersionPrefix(platform.at(1)));
        m_form->labelMainBuildDate->setText(platform.at(2));
    }
    for (const QStringList& record : programRecords()) {
        // An incomplete record gets no row at all, and the rows after it are not affected.
        if (record.size() >= RECORD_LINES)
            addVersionRow(record.at(0), stripVersionPrefix(record.at(1)), record.at(2));
    }
}

// Appends one row below those already there, so the order of calls is the order shown. The row and
// its labels are owned by frameVersions through their parents and go with the page.
void MemoryVersionInfoPage::addVersionRow(const QString& module, const QString& version, const QString& buildDate)
{
    auto* row = new QFrame(m_form->frameVersions);
    // A sheet set on the row outranks the page's sheet, which would otherwise make these labels
    // bold.
    row->setStyleSheet(QStringLiteral("QFrame {font-weight: normal;}QLabel {font-weight: normal;font:12px}"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    auto* moduleLabel = new QLabel(module, row);
    // The width limits of this label and the next follow those of the column titles, to keep the
    // values under them. Change them together.
    moduleLabel->setStyleSheet(QStringLiteral("QLabel {max-width: 144px;}"));
    auto* versionLabel = new QLabel(version, row);
    versionLabel->setStyleSheet(QStringLiteral("QLabel {max-width: 255px;}"));
    rowLayout->addWidget(moduleLabel);
    rowLayout->addWidget(versionLabel);
    rowLayout->addWidget(new QLabel(buildDate, row));
    m_form->versionsLayout->addWidget(row);
}

void MemoryVersionInfoPage::retranslateUi()
{
    m_form->labelModule->setText(formText("Module"));
    m_form->labelVersion->setText(formText("Version"));
    m_form->labelBuildDate->setText(formText("Build Date"));
}

void MemoryVersionInfoPage::changeEvent(QEvent* event)
{
    // A language change ends here and is not passed to the base class; other changes are.
    if (event && event->type() == QEvent::LanguageChange) {
        retranslateUi();
        return;
    }
    QWidget::changeEvent(event);
}

} // namespace nivra_ui
