#pragma once

#include "qtprinters.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace nivra_test {

// Collects every log record written while it exists, as
// "<LEVEL> <logger> <message>" lines (the message without its uptime prefix), so tests can assert the exact texts.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    // How many records contain `text`.
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
    // The lines joined, for failure messages.
    std::string dump() const;
    void clear();

    struct Sink;

private:
    std::shared_ptr<Sink> m_sink;
};

} // namespace nivra_test
