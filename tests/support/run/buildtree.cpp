/*
 * Fills a temporary directory from a fixed list of paths, each a script from `scripts` or a
 * symbolic link into NIVRA_BINARY_DIR. The tree goes with the object that holds its QTemporaryDir.
 * A key of `scripts` outside the list, or left out by a non-empty `only`, has no effect.
 */
#include "support/buildtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace nivra_test {

BuildTree::BuildTree(const QHash<QString, QByteArray>& scripts, const QStringList& only)
{
    for (const char* relative :
         {"sim/setup-root", "sim/runinit/runinit", "sim/runinit/svwait", "sim/dspsim/dspsim", "sim/hostapd/hostapdsim",
          "sim/pcclient/pcclient",
          "src/arm/meltra/meltra", "src/arm/voltis/voltis", "src/arm/stovik/stovik", "src/arm/brisko/brisko",
          "src/arm/webrin/webrin", "src/arm/vantel/vantel", "src/arm/vantel/images/pictures/keymask-panel.png"}) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(relative)))
            continue;
        const QString path = dir.filePath(QString::fromLatin1(relative));
        // Neither writing a file nor making a link creates the parent directories.
        QDir().mkpath(QFileInfo(path).path());
        if (scripts.contains(QString::fromLatin1(relative))) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(scripts.value(QString::fromLatin1(relative)));
            file.close();
            // A newly written file is not executable, so the script could not be started without
            // this.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            QFile::link(QStringLiteral(NIVRA_BINARY_DIR "/") + QString::fromLatin1(relative), path);
        }
    }
}

} // namespace nivra_test
