#include "tourpanel.h"

#include "setup-root/fakesysfs.h"
#include "support/childprocess.h"
#include "support/freeport.h"
#include "support/rfbclient.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <signal.h>

namespace nivra_tour {

namespace {

// The tour's own application object holds the GUI's endpoints below the
// tour's root; the real vantel runs on a simulator and meltra of its own
// below another root, which only its programs see.
QWidget* vncFrontPanel(TourData&)
{
    QTemporaryDir root(QStringLiteral("/tmp/nvp.XXXXXX"));
    const QStringList environment{QStringLiteral("NIVRA_ROOT=") + root.path(),
                                  QStringLiteral("LOG4CPLUS_APPENDER=CONSOLE")};
    nivra_test::ChildProcess dspsim, meltra, vantel;
    // A blank picture, which the tour counts as a failure.
    const auto failed = [&](const char* what) -> QWidget* {
        std::fprintf(stderr, "vanteltour: the VNC front panel: %s\n%s\n", what,
                     vantel.output().right(3000).constData());
        auto* blank = new QWidget;
        blank->setFixedSize(640, 400);
        return blank;
    };
    if (!root.isValid() || !nivra_sim::setUpFakeRoot(root.path()))
        return failed("no root for the panel's instrument");
    if (!dspsim.start(QStringLiteral("sim/dspsim/dspsim"), {}, environment) ||
        !dspsim.waitForOutput(QStringLiteral("dspsim ready"), 10000))
        return failed("the DSP board simulator did not start");
    if (!meltra.start(QStringLiteral("src/arm/meltra/meltra"), {}, environment) ||
        !meltra.waitForOutput(QStringLiteral("Starting SESSION MANAGER in state"), 10000))
        return failed("meltra did not start");
    // As the run script starts the GUI.
    const quint16 port = nivra_test::freePort();
    const QStringList panel{
        QStringLiteral("QT_QPA_PLATFORM=vnc:size=640x400:port=%1").arg(port),
        QStringLiteral("QT_VNC_SCREEN_KEY_MASK=" NIVRA_BINARY_DIR "/src/arm/vantel/images/pictures/keymask-panel.png"),
        QStringLiteral("QT_VNC_SCREEN_POSITION=40,40"),
        QStringLiteral("FONTCONFIG_FILE=" NIVRA_SOURCE_DIR "/sim/fonts/fonts.conf"),
        QStringLiteral("VANTEL_MEMORY_LIMIT_BYTES=0"),
    };
    if (!vantel.start(QStringLiteral("src/arm/vantel/vantel"), {}, environment + panel) ||
        !vantel.waitForOutput(QStringLiteral("Instrument mode: MODE_NONE -> MODE_METER"), 30000))
        return failed("vantel did not reach the meter screen");

    nivra_test::RfbClient viewer;
    if (!viewer.connectTo(port))
        return failed(qPrintable(viewer.error()));
    // The screen has settled when two pictures in a row are the same.
    QImage picture = viewer.frame();
    for (int attempt = 0; attempt < 40 && !picture.isNull(); ++attempt) {
        QThread::msleep(250);
        const QImage next = viewer.frame();
        if (next == picture)
            break;
        picture = next;
    }
    if (picture.isNull())
        return failed(qPrintable(viewer.error()));
    for (nivra_test::ChildProcess* program : {&vantel, &meltra, &dspsim}) {
        program->signal(SIGTERM);
        program->waitForExit(5000);
    }

    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(picture));
    label->setFixedSize(picture.size());
    return label;
}

} // namespace

std::vector<TourEntry> panelTourEntries()
{
    return {{QStringLiteral("vnc-front-panel"),
             QStringLiteral("VNC screen as the run script starts it: the front panel with the inner screen at 40,40"),
             vncFrontPanel}};
}

} // namespace nivra_tour
