#include "setup-root/fakesysfs.h"

#include <QDir>
#include <QFile>

namespace nivra_sim {

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size()
        && file.flush();
}

} // namespace

bool setUpFakeRoot(const QString& root)
{
    bool ok = true;
    const QString gpio = root + QStringLiteral("/sys/class/gpio");
    ok = QDir().mkpath(gpio) && ok;
    ok = writeFile(gpio + QStringLiteral("/export"), QByteArray()) && ok;
    ok = writeFile(gpio + QStringLiteral("/unexport"), QByteArray()) && ok;
    for (int line : {2, 48, 49, 51, 143}) {
        const QString dir = gpio + QStringLiteral("/gpio%1").arg(line);
        ok = QDir().mkpath(dir) && ok;
        ok = writeFile(dir + QStringLiteral("/value"), line == 2 ? "1" : "0") && ok;
        ok = writeFile(dir + QStringLiteral("/active_low"), "0") && ok;
        ok = writeFile(dir + QStringLiteral("/direction"), "in") && ok;
        ok = writeFile(dir + QStringLiteral("/edge"), "none") && ok;
    }

    const QString pwm = root + QStringLiteral("/sys/class/pwm/tmpa9xx-pwm:1");
    ok = QDir().mkpath(pwm) && ok;
    for (const char* name : {"export", "polarity", "period_ns", "duty_ns", "run"})
        ok = writeFile(pwm + QLatin1Char('/') + QLatin1String(name), QByteArray()) && ok;

    // The WLAN interface's packet counters; bump them to fake traffic.
    const QString statistics = root + QStringLiteral("/sys/class/net/wlan0/statistics");
    ok = QDir().mkpath(statistics) && ok;
    ok = writeFile(statistics + QStringLiteral("/tx_packets"), "0\n") && ok;
    ok = writeFile(statistics + QStringLiteral("/rx_packets"), "0\n") && ok;

    // The battery fuel gauge: a battery at 80 % that is being discharged.
    const QString gauge = root + QStringLiteral("/sys/class/power_supply/bq27425-0");
    ok = QDir().mkpath(gauge) && ok;
    const struct
    {
        const char* name;
        const char* value;
    } gaugeFiles[] = {
        {"present", "1\n"},        {"status", "Discharging\n"}, {"capacity", "80\n"},  {"type", "Battery\n"},
        {"current_now", "-250000\n"}, {"voltage_now", "3900000\n"}, {"temp", "250\n"},
    };
    for (const auto& file : gaugeFiles)
        ok = writeFile(gauge + QLatin1Char('/') + QLatin1String(file.name), file.value) && ok;

    // The directories that the instrument's image holds before any program
    // ran: the stick's mount point, the data directories and the place of
    // the installed firmware's version file.
    for (const char* dir :
         {"/tmp", "/update", "/var/log", "/var/lib/nivra/log", "/var/lib/nivra/config.d", "/var/lib/nivra/sessions",
          "/var/lib/nivra/versions", "/var/lib/nivra/screenshots", "/usr/share/nivra"})
        ok = QDir().mkpath(root + QLatin1String(dir)) && ok;

    // The installed firmware's version file, as the image of this build
    // brings it: a package on a stick is offered when it is newer. One
    // written by hand for another version stays.
    const QString installedVersion = root + QStringLiteral("/usr/share/nivra/README");
    if (!QFile::exists(installedVersion))
        ok = writeFile(installedVersion, QByteArrayLiteral(NIVRA_FIRMWARE_VERSION "\n")) && ok;

    const QString dev = root + QStringLiteral("/dev");
    ok = QDir().mkpath(dev) && ok;
    if (!QFile::exists(dev + QStringLiteral("/mldalm")))
        ok = writeFile(dev + QStringLiteral("/mldalm"), QByteArray()) && ok;
    return ok;
}

} // namespace nivra_sim
