// The screenshot tour: starts the DSP board simulator and meltra below a
// fresh NIVRA_ROOT, the GUI's application object on them (which binds every
// model buffer the screens read), has meltra record a short session, and
// draws every entry of the tour's table into one PNG each, plus an index
// sheet of them all:
//   vanteltour [output directory, default build/tour]
#include "tourdata.h"
#include "tourentries.h"
#include "tourscreens.h"
#include "toursession.h"

#include "support/guiapplication.h"
#include "support/instrumentrig.h"
#include "support/readingscreenfixture.h"
#include "support/widgetgrab.h"
#include "vantel/nivracoreapplication.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Shot
{
    QString caption;
    QImage image;
};

// All pictures below each other, each under its caption.
QImage indexSheet(const std::vector<Shot>& shots)
{
    const int margin = 10, captionHeight = 22;
    int width = 560, height = margin;
    for (const Shot& shot : shots) {
        width = std::max(width, shot.image.width());
        height += captionHeight + shot.image.height() + margin;
    }
    QImage sheet(width + 2 * margin, height, QImage::Format_RGB32);
    sheet.fill(QColor(0xe8, 0xea, 0xec));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    int y = margin;
    for (const Shot& shot : shots) {
        painter.drawText(QRect(margin, y, width, captionHeight), Qt::AlignLeft | Qt::AlignVCenter, shot.caption);
        y += captionHeight;
        painter.drawImage(margin, y, shot.image);
        y += shot.image.height() + margin;
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    const QString output =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(NIVRA_TOUR_DIR);
    // Before anything else: every file and socket of the tour lies below
    // the rig's root.
    nivra_test::InstrumentRig rig;
    nivra_test::prepareGuiEnvironment();
    // The tour draws more than the GUI holds at once; its memory is not the point.
    setenv("VANTEL_MEMORY_LIMIT_BYTES", "0", 1);
    // The application object keeps references to them.
    static int appArgc = 1;
    static char appName[] = "vanteltour";
    static char* appArgv[] = {appName, nullptr};
    nivra_ui::NivraCoreApplication app(appArgc, appArgv);

    nivra_test::ChildProcess& meltra = rig.program(QStringLiteral("meltra"));
    const QString failure = nivra_test::startOnRealMeltra(rig, app);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "vanteltour: %s\n", qPrintable(failure));
        return 1;
    }
    nivra_tour::TourData data(rig, app);
    if (!data.waitForLivePower(60000)) {
        std::fprintf(stderr, "vanteltour: no live power from meltra\n%s\n", meltra.output().constData());
        return 1;
    }

    QDir directory(output);
    directory.mkpath(QStringLiteral("."));
    for (const QString& old : directory.entryList({QStringLiteral("*.png")}, QDir::Files))
        directory.remove(old);

    std::vector<Shot> shots;
    int failures = 0;
    auto draw = [&](const std::vector<nivra_tour::TourEntry>& entries) {
        for (const nivra_tour::TourEntry& entry : entries) {
            std::unique_ptr<QWidget> widget(entry.make(data));
            const nivra_test::WidgetGrab grab(widget.get());
            const QString path = directory.filePath(entry.name + QStringLiteral(".png"));
            if (grab.isBlank() || !grab.image().save(path, "PNG")) {
                std::fprintf(stderr, "vanteltour: %s is blank or could not be written\n", qPrintable(entry.name));
                ++failures;
                continue;
            }
            std::printf("vanteltour: %s\n", qPrintable(path));
            shots.push_back({entry.caption, grab.image()});
        }
    };
    // Before the session, which chooses a study.
    draw(nivra_tour::startTourEntries());

    nivra_tour::TourSession session(rig, app);
    QString sessionFailure;
    if (!session.record(sessionFailure)) {
        std::fprintf(stderr, "vanteltour: %s\n", qPrintable(sessionFailure));
        return 1;
    }
    data.setStoredSession(&session.stored());
    draw(nivra_tour::tourEntries());
    const QString index = directory.filePath(QStringLiteral("index.png"));
    if (!indexSheet(shots).save(index, "PNG"))
        ++failures;
    std::printf("vanteltour: index sheet %s\n", qPrintable(index));

    rig.stopAll();
    return failures == 0 ? 0 : 1;
}
