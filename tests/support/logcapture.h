#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace nivra_test {

// Collects the log lines that the code under test writes in this process, as
// "<logger> <LEVEL> <message>", for as long as the object lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;
    // How many collected lines contain `text`.
    int count(const QString& text) const;
    // How many lines of `logger` at `level` ("ERROR", "WARN", ...) contain `text`.
    int count(const QString& logger, const QString& level, const QString& text) const;
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace nivra_test
