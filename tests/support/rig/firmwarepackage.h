#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace nivra_test {

// Puts a firmware package of `version` on the stick directory `stickDir`
// (in its model directory, zipped as a maker of packages would). Its
// version script checks and compares the README that holds the version;
// its preparation script appends its argument to
// $NIVRA_ROOT/var/log/prepare.calls. With `hold`, the version script waits
// until the file "go" appears in the root, which keeps a stick job
// running. With `password`, every member is encrypted with it (zip -P).
// Failures are reported as test failures.
void makeFirmwarePackage(const QString& stickDir, const QByteArray& version = "2.0", bool hold = false,
                         const QString& password = QString());

// A member of a package's update folder.
struct PackageMember
{
    QString name;
    QByteArray content;
    bool executable = false;
};

// The members of the package above: its README, version script and
// preparation script.
std::vector<PackageMember> firmwarePackageMembers(const QByteArray& version, bool hold = false);

// A package of `version` on `stickDir` that holds exactly `members`, zipped
// as above.
void makeFirmwarePackageOf(const QString& stickDir, const QByteArray& version,
                           const std::vector<PackageMember>& members, const QString& password = QString());

// The same package with one more member in its update folder, `memberName`
// of `zeroBytes` zero bytes, deflated: a package of a few megabytes that
// lists a gigabyte, written without ever holding or reading that much.
// With `listedBytes`, the archive's directory and the member's own header
// give that size instead of the true one, as a forged package would.
void makeFirmwarePackageWithZeros(const QString& stickDir, const QByteArray& version, const QString& memberName,
                                  quint64 zeroBytes, std::optional<quint64> listedBytes = std::nullopt);

// A member of zero bytes for the package below.
struct ZeroMember
{
    QString name;
    quint64 zeroBytes;
    std::optional<quint64> listedBytes;
};

// The same package with every member of `members` in its update folder.
void makeFirmwarePackageWithZeros(const QString& stickDir, const QByteArray& version,
                                  const std::vector<ZeroMember>& members);

// `count` images of one byte each, "part0.img" on: a package of many
// members that needs no room.
std::vector<ZeroMember> oneByteImages(int count);

} // namespace nivra_test
