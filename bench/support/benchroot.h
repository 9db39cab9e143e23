#pragma once

// A fresh instrument root for one benchmark run: made below /tmp, named in
// NIVRA_ROOT for the code under test and the programs it starts, and
// removed when the run ends, however it ends; NIVRA_ROOT is given back then.

#include <QByteArray>
#include <QDir>
#include <QString>

#include <stdlib.h>

namespace nivra_bench {

class BenchRoot
{
public:
    BenchRoot() : m_before(qgetenv("NIVRA_ROOT"))
    {
        char pattern[] = "/tmp/nvb.XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        m_path = QString::fromLocal8Bit(pattern);
        ::setenv("NIVRA_ROOT", pattern, 1);
        QDir().mkpath(m_path + QStringLiteral("/tmp"));
    }
    ~BenchRoot()
    {
        if (m_path.isEmpty())
            return;
        QDir(m_path).removeRecursively();
        if (m_before.isNull())
            ::unsetenv("NIVRA_ROOT");
        else
            ::setenv("NIVRA_ROOT", m_before.constData(), 1);
    }
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }

private:
    QByteArray m_before;
    QString m_path;
};

} // namespace nivra_bench
