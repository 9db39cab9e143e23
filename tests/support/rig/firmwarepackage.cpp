#include "support/firmwarepackage.h"

#include "nivra/guardedprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nivra_test {

void makeFirmwarePackage(const QString& stickDir, const QByteArray& version, bool hold)
{
    QTemporaryDir staging;
    ASSERT_TRUE(staging.isValid());
    const QString update = staging.filePath(QStringLiteral("4719_firmware/update"));
    ASSERT_TRUE(QDir().mkpath(update));
    const auto write = [&](const char* name, const QByteArray& content) {
        QFile file(update + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write("README", version + '\n');
    write("checkversion.sh",
          QByteArray("#!/bin/sh\n") + (hold ? "while [ ! -e \"$NIVRA_ROOT/go\" ]; do sleep 0.1; done\n" : "") +
              "case \"$1\" in\n"
              "-v) [ -f \"$2\" ] ;;\n"
              "-d) cat \"$2\" ;;\n"
              "-c) awk -v a=\"$(cat \"$2\")\" -v b=\"$(cat \"$3\")\" 'BEGIN { exit !(a + 0 < b + 0) }' "
              "&& exit 255; exit 0 ;;\n"
              "esac\n");
    write("prepare.sh", "#!/bin/sh\necho \"$1\" >> \"$NIVRA_ROOT/var/log/prepare.calls\"\n");
    ASSERT_TRUE(QDir().mkpath(stickDir + QStringLiteral("/Tarvo4719")));
    nivra::GuardedProcess child;
    QProcess& zip = child.process();
    zip.setWorkingDirectory(staging.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"),
                                      stickDir + QStringLiteral("/Tarvo4719/4719_firmware_") +
                                          QString::fromLatin1(version) + QStringLiteral(".zip"),
                                      QStringLiteral("4719_firmware")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().constData();
}

} // namespace nivra_test
