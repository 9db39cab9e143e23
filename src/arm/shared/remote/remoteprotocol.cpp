/*
 * Cuts requests ending in a carriage return out of a receive buffer, checks them against a table
 * of commands and builds the replies. initialize fills the table and derives the pattern
 * matchCommand uses, so it has to run before the first processInput. Each processInput call leaves
 * a ready command, a syntax error or the idle state in m_state; executeCommand or replySyntaxError
 * then hands out the reply and returns to idle. The table and the request state share one
 * recursive mutex, so a handler may query the object from inside executeCommand.
 */
#include "remote/remoteprotocol.h"

#include "kova/kovastructures.h"
#include "nivra/loggernames.h"
#include "nivra/logging.h"

#include <QDateTime>
#include <QMutexLocker>

#include <cstdlib>

namespace remote {

namespace {

bool isUpperOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What ends a command word: white space (as QChar sees a Latin-1 byte), a
// bar or a form feed.
bool endsCommandWord(char c)
{
    return c == '|' || QChar::fromLatin1(c).isSpace();
}

QString unknownCommandText(const QString& line)
{
    return QStringLiteral("Unknown command or wrong number of arguments specified in string "
                          "\"%1\". Use commands HL or HC to display help.")
        .arg(line);
}

} // namespace

RemoteProtocol::RemoteProtocol(QObject* parent)
    : QObject(parent)
    , m_state(STATE_IDLE)
    , m_currentCommand(nullptr)
{
}

RemoteProtocol::~RemoteProtocol()
{
    try {
        m_currentCommand = nullptr;
        qDeleteAll(m_commands);
        m_commands.clear();
    } catch (...) {
        NLOG_ERROR(nivra::loggers::EXCEPTION, "Unexpected exception! " << Q_FUNC_INFO);
        std::abort();
    }
}

void RemoteProtocol::initialize()
{
    // Runs before the map is read because the derived class fills it here. A name added later is
    // found by command() but not on a request line until the pattern is rebuilt.
    registerCommands();
    QMutexLocker locker(&m_mutex);
    QStringList withArguments;
    QStringList withoutArguments;
    for (auto it = m_commands.constBegin(); it != m_commands.constEnd(); ++it) {
        if (it.value()->argumentTypes.isEmpty())
            withoutArguments << QRegExp::escape(it.key());
        else
            withArguments << QRegExp::escape(it.key());
    }
    // An empty alternative would match a bare line, so a side without
    // commands is left out.
    QStringList alternatives;
    // With HL taking no arguments and XY taking some, the pattern is ^(HL)\s*$|^(XY)\s+. The line
    // end or white space demanded after the name keeps a short name from matching the start of a
    // longer one.
    if (!withoutArguments.isEmpty())
        alternatives << QStringLiteral("^(%1)\\s*$").arg(withoutArguments.join('|'));
    if (!withArguments.isEmpty())
        alternatives << QStringLiteral("^(%1)\\s+").arg(withArguments.join('|'));
    m_commandPattern = QRegExp(alternatives.isEmpty() ? QStringLiteral("(?!)")
                                                      : alternatives.join('|'),
                               Qt::CaseSensitive, QRegExp::RegExp);
}

void RemoteProtocol::registerCommand(const QString& name, const QString& argumentTypes,
                                     bool flag, const QString& shortHelp,
                                     const QString& longHelp, CommandHandler handler)
{
    QMutexLocker locker(&m_mutex);
    auto* command = new RemoteCommand(name, argumentTypes, flag, shortHelp, longHelp, handler);
    auto it = m_commands.find(name);
    if (it != m_commands.end()) {
        // The old object is deleted next, so a pending request must let go of it; executeCommand
        // then answers ACK_FAILED. Pointers handed out earlier for this name die here too.
        if (m_currentCommand == it.value())
            m_currentCommand = nullptr;
        delete it.value();
        it.value() = command;
    } else {
        m_commands.insert(name, command);
    }
}

// Takes at most one line per call and returns true when the buffer got shorter, even if only noise
// was dropped. The mere start of a request stays in place and gives false, which ends the caller's
// loop.
bool RemoteProtocol::processInput(QByteArray& buffer)
{
    QMutexLocker locker(&m_mutex);
    reset();
    const int sizeAtCall = buffer.size();

    int skip = 0;
    // Drops leading spaces, line feeds, control bytes and bytes above 0x7E. When requests end in
    // CR LF, the LF left before the next one goes this way.
    while (skip < buffer.size()) {
        const uchar c = uchar(buffer.at(skip));
        if (c == '\r' || (c >= 0x21 && c <= 0x7E))
            break;
        ++skip;
    }
    buffer.remove(0, skip);

    // In "xx,12 AB 5\r" the word starts at 6, which leaves "AB 5\r". The cut may pass a carriage
    // return: in "foo\rHL\r" the first line vanishes without a reply.
    const int resyncAt = resyncOffset(buffer);
    if (resyncAt > 0)
        buffer.remove(0, resyncAt);

    const int cr = buffer.indexOf('\r');
    if (cr < 0)
        return buffer.size() < sizeAtCall;
    moveTo(STATE_LINE_TAKEN);
    const QByteArray line = buffer.left(cr);
    buffer.remove(0, cr + 1);
    if (line.isEmpty())
        moveTo(STATE_IDLE);
    else
        matchCommand(line);
    return buffer.size() < sizeAtCall;
}

// A command-like word (a capital, one to seven capitals or digits, then
// an end of word) is where a PC tool's next request most likely starts.
// Scanned by hand: every delivery on the line passes through here, and a
// regular expression engine allocated its match state at each call. Like a
// text made of the bytes, the search ends at the first NUL.
int RemoteProtocol::resyncOffset(const QByteArray& buffer)
{
    const char* data = buffer.constData();
    const int size = int(qstrnlen(data, uint(buffer.size())));
    for (int start = 0; start < size; ++start) {
        if (data[start] < 'A' || data[start] > 'Z')
            continue;
        int run = 0;
        // run leaves out the first capital, so two to eight characters pass. The character before
        // the word is not looked at: "xxHL " gives 2.
        while (start + 1 + run < size && isUpperOrDigit(data[start + 1 + run]))
            ++run;
        const int end = start + 1 + run;
        // A word touching the end of the data is not accepted yet, since more of it may still
        // arrive.
        if (run >= 1 && run <= 7 && end < size && endsCommandWord(data[end]))
            return start;
    }
    return -1;
}

void RemoteProtocol::matchCommand(const QByteArray& line)
{
    QString text = QString::fromLatin1(line.constData());
    QString name;
    bool matched = false;
    if (m_commandPattern.indexIn(text, 0, QRegExp::CaretAtZero) == 0) {
        matched = true;
        // cap(0) is the whole match, used because the group holding the name depends on which
        // alternative matched. For "XY 5,7" the name becomes "XY" and text keeps "5,7".
        name = m_commandPattern.cap(0).trimmed();
        text.remove(0, m_commandPattern.matchedLength());
    }
    RemoteCommand* command = matched ? m_commands.value(name, nullptr) : nullptr;
    if (!command) {
        m_errorText = matched ? QStringLiteral("Unknown command name: \"%1\".").arg(name)
                              : unknownCommandText(QString::fromLatin1(line.constData()));
        moveTo(STATE_SYNTAX_ERROR);
        return;
    }

    // Set before the arguments are checked; a failed check below replaces the state. processInput
    // holds the mutex meanwhile, so other threads never see the early ready state.
    m_currentCommand = command;
    moveTo(STATE_COMMAND_READY);
    const QString& types = command->argumentTypes;
    if (types.isEmpty()) {
        if (!text.isEmpty()) {
            m_errorText = unknownCommandText(QString::fromLatin1(line.constData()));
            moveTo(STATE_SYNTAX_ERROR);
        }
        return;
    }

    // split gives at least one element, so a missing argument arrives as one empty string, which
    // type 's' accepts. Strings cannot carry a comma: "5,a,b" for types "is" counts 3 instead of
    // 2.
    m_arguments = text.split(QLatin1Char(','));
    if (m_arguments.size() != types.size()) {
        m_errorText = QStringLiteral("Wrong number of arguments specified (%1 instead of %2) "
                                     "for command \"%3\". Use commands HL or HC to display help.")
                          .arg(m_arguments.size())
                          .arg(types.size())
                          .arg(name);
        moveTo(STATE_SYNTAX_ERROR);
        return;
    }
    for (int i = 0; i < types.size(); ++i) {
        if (!isValidArgument(types.at(i), m_arguments.at(i))) {
            m_errorText = QStringLiteral("Invalid value in argument #%1: \"%2\".")
                              .arg(i)
                              .arg(m_arguments.at(i));
            moveTo(STATE_SYNTAX_ERROR);
            return;
        }
    }
}

// Numbers must be decimal and fit the type: "40000" fails as 'i' (16 bits signed) but passes as
// 'u'. An unknown letter refuses every value. Dates have no letter of their own, so a handler must
// check the result of getArgument for them.
bool RemoteProtocol::isValidArgument(QChar type, const QString& text)
{
    bool ok = false;
    switch (type.toLatin1()) {
    case 'i':
        text.toShort(&ok, 10);
        return ok;
    case 'I':
        text.toInt(&ok, 10);
        return ok;
    case 'u':
        text.toUShort(&ok, 10);
        return ok;
    case 'U':
        text.toUInt(&ok, 10);
        return ok;
    case 'f':
        text.toFloat(&ok);
        return ok;
    case 'b': {
        const QString lower = text.toLower();
        return lower == QLatin1String("true") || lower == QLatin1String("false");
    }
    case 's':
        return true;
    default:
        return false;
    }
}

bool RemoteProtocol::isWaitingForInput() const
{
    QMutexLocker locker(&m_mutex);
    return m_state == STATE_IDLE || m_state == STATE_REPLY_COMPLETE;
}

bool RemoteProtocol::isCommandReady() const
{
    QMutexLocker locker(&m_mutex);
    return m_state == STATE_COMMAND_READY;
}

bool RemoteProtocol::isSyntaxError() const
{
    QMutexLocker locker(&m_mutex);
    return m_state == STATE_SYNTAX_ERROR;
}

void RemoteProtocol::executeCommand(QByteArray& reply)
{
    QMutexLocker locker(&m_mutex);
    QByteArray data;
    ACK_CODE status = ACK_FAILED;
    // The handler runs with the mutex held, so other threads wait until it returns. It gets
    // m_arguments by reference and must not call processInput, whose reset would empty the list
    // under it.
    if (m_currentCommand && m_currentCommand->handler)
        status = m_currentCommand->handler(m_arguments, data, this);
    m_reply.append(char(status));
    m_reply.append('\r');
    moveTo(STATE_STATUS_WRITTEN);
    // Data follows only a successful status: "5,7" gives "0\r5,7\r", while without data, or after
    // a failure, the reply is the status and one carriage return.
    if (status == ACK_OK && !data.isEmpty()) {
        m_reply.append(data);
        moveTo(STATE_DATA_WRITTEN);
    }
    if (m_state == STATE_DATA_WRITTEN)
        m_reply.append('\r');
    moveTo(STATE_REPLY_COMPLETE);
    reply = m_reply;
    reset();
}

// Meant for the syntax error state only: m_errorText survives reset, so at other times this would
// send an old message.
void RemoteProtocol::replySyntaxError(QByteArray& reply)
{
    QMutexLocker locker(&m_mutex);
    m_reply.append(char(ACK_INVALID));
    m_reply.append('\r');
    m_reply.append(QStringLiteral("Syntax error: %1").arg(m_errorText).toLatin1());
    m_reply.append('\r');
    reply = m_reply;
    reset();
}

void RemoteProtocol::requestExit(int code)
{
    QMutexLocker locker(&m_mutex);
    emit exitRemoteProtocol(code);
}

QList<const RemoteCommand*> RemoteProtocol::commands() const
{
    QMutexLocker locker(&m_mutex);
    QList<const RemoteCommand*> list;
    for (const RemoteCommand* command : m_commands)
        list << command;
    return list;
}

const RemoteCommand* RemoteProtocol::command(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    return m_commands.value(name, nullptr);
}

void RemoteProtocol::moveTo(State next)
{
    m_state = next;
}

void RemoteProtocol::reset()
{
    moveTo(STATE_IDLE);
    m_currentCommand = nullptr;
    m_arguments.clear();
    m_reply.clear();
}

// An index outside the list reads as an empty string, which fails the conversion. On failure value
// keeps what the caller put there, so a default can be set beforehand.
bool RemoteProtocol::getArgument(const QStringList& arguments, int index, qint32& value)
{
    bool ok = false;
    const qint32 v = arguments.value(index).toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool RemoteProtocol::getArgument(const QStringList& arguments, int index, qint16& value)
{
    bool ok = false;
    const qint16 v = arguments.value(index).toShort(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool RemoteProtocol::getArgument(const QStringList& arguments, int index, quint32& value)
{
    bool ok = false;
    const quint32 v = arguments.value(index).toUInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool RemoteProtocol::getArgument(const QStringList& arguments, int index, quint16& value)
{
    bool ok = false;
    const quint16 v = arguments.value(index).toUShort(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool RemoteProtocol::getArgument(const QStringList& arguments, int index, float& value)
{
    bool ok = false;
    const float v = arguments.value(index).toFloat(&ok);
    if (ok)
        value = v;
    return ok;
}

bool RemoteProtocol::getArgument(const QStringList& arguments, int index, bool& value)
{
    const QString lower = arguments.value(index).toLower();
    if (lower == QLatin1String("true"))
        value = true;
    else if (lower == QLatin1String("false"))
        value = false;
    else
        return false;
    return true;
}

// Unlike the other overloads this one cannot fail: a missing argument gives an empty string and
// true.
bool RemoteProtocol::getArgument(const QStringList& arguments, int index, QString& value)
{
    value = arguments.value(index);
    return true;
}

bool RemoteProtocol::getArgument(const QStringList& arguments, int index, QDateTime& value)
{
    const QDateTime v = QDateTime::fromString(arguments.value(index), Qt::ISODate);
    if (!v.isValid())
        return false;
    value = v;
    return true;
}

// A null reply means no field was written yet, so a handler starts from a default-constructed
// array; 5 and then 7 give "5,7". Commas inside a value are not escaped and would read as extra
// fields.
void RemoteProtocol::appendReplyData(const QString& value, QByteArray& reply)
{
    if (!reply.isNull())
        reply.append(',');
    reply.append(value.toLatin1());
    // Keeps the next field's separator even after an empty first field.
    if (reply.isNull())
        reply = QByteArray("");
}

void RemoteProtocol::appendReplyData(qint32 value, QByteArray& reply)
{
    appendReplyData(QString::number(value), reply);
}

void RemoteProtocol::appendReplyData(quint32 value, QByteArray& reply)
{
    appendReplyData(QString::number(value), reply);
}

// %1 formats without the locale, so the decimal sign stays a point and cannot be taken for the
// field separator.
void RemoteProtocol::appendReplyData(float value, QByteArray& reply)
{
    appendReplyData(QStringLiteral("%1").arg(double(value), 0, 'g', -1), reply);
}

void RemoteProtocol::appendReplyData(const char* value, QByteArray& reply)
{
    appendReplyData(QString::fromLatin1(value), reply);
}

// Sent in UTC whatever the local zone; an invalid time becomes an empty field.
void RemoteProtocol::appendReplyData(const kova::KOVA_DATE_TIME& value, QByteArray& reply)
{
    appendReplyData(kova::toQDateTime(value).toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), reply);
}

} // namespace remote
