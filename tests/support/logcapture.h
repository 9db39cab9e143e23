#pragma once

#include "support/qtprinters.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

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
    // How many records of `logger` at `level` ("ERROR", "WARN", ...)
    // contain `text`.
    int count(const QString& logger, const QString& level, const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
    bool contains(const char* text) const { return contains(QString::fromUtf8(text)); }
    bool contains(const std::string& text) const { return contains(QString::fromStdString(text)); }
    // The lines joined, for failure messages.
    std::string dump() const;
    std::string text() const { return dump(); }
    void clear();

    struct Sink;

private:
    std::shared_ptr<Sink> m_sink;
};

// While it exists, every record of `logger` that contains `text` is held
// back for `heldMs` in the thread that writes it, before any capture on the
// root sees it: a thread made late at the step that the record names, as
// on a busy machine.
class HeldLogLine
{
public:
    HeldLogLine(const std::string& logger, std::string text, int heldMs);
    ~HeldLogLine();

    HeldLogLine(const HeldLogLine&) = delete;
    HeldLogLine& operator=(const HeldLogLine&) = delete;

private:
    const std::string m_logger;
};

// The log records written while `action` runs, one
// "<LEVEL> <logger> <message>" line each.
template <class Action>
std::string captureLog(Action action)
{
    LogCapture capture;
    action();
    return capture.dump();
}

// Whether `output` has a line at `level` that contains `text`.
bool hasLine(const std::string& output, const std::string& level, const std::string& text);

} // namespace nivra_test
