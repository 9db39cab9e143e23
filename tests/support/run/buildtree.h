#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace nivra_test {

// A build tree for scripts/run: the built programs, linked, but for those
// that `scripts` replaces (a path below the tree and a shell script).
class BuildTree
{
public:
    // `only`: the files it holds, when not all: a run of fewer services.
    explicit BuildTree(const QHash<QString, QByteArray>& scripts = {}, const QStringList& only = {});
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

} // namespace nivra_test
