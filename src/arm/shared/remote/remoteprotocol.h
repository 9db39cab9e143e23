/*
 * Declares the request parser that a derived class equips with commands through registerCommands.
 * After each processInput the owner asks isCommandReady or isSyntaxError which reply method to
 * call. Handlers use the static getArgument and appendReplyData overloads to read their arguments
 * and fill the data part of the reply.
 */
#pragma once

#include "remote/remotecommand.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRegExp>
#include <QString>
#include <QStringList>

class QDateTime;
namespace kova {
struct KOVA_DATE_TIME;
} // namespace kova

namespace remote {

// One request line at a time from the owner's receive buffer: the owner
// loops over processInput and sends what executeCommand or
// replySyntaxError hand back.
class RemoteProtocol : public QObject
{
    Q_OBJECT
public:
    explicit RemoteProtocol(QObject* parent = nullptr);
    ~RemoteProtocol() override;

    // Calls the pure virtual registerCommands, so it must wait until the derived object is fully
    // constructed.
    void initialize();
    virtual void registerCommands() = 0;

    void registerCommand(const QString& name, const QString& argumentTypes, bool flag,
                         const QString& shortHelp, const QString& longHelp,
                         CommandHandler handler);

    bool processInput(QByteArray& buffer);
    bool isWaitingForInput() const;
    bool isCommandReady() const;
    bool isSyntaxError() const;

    void executeCommand(QByteArray& reply);
    void replySyntaxError(QByteArray& reply);
    void requestExit(int code);

    // The registered commands in name order (character codes).
    QList<const RemoteCommand*> commands() const;
    // Gives null for an unknown name. The object stays owned by this class and is valid until the
    // name is registered again.
    const RemoteCommand* command(const QString& name) const;

    static bool getArgument(const QStringList& arguments, int index, qint32& value);
    static bool getArgument(const QStringList& arguments, int index, qint16& value);
    static bool getArgument(const QStringList& arguments, int index, quint32& value);
    static bool getArgument(const QStringList& arguments, int index, quint16& value);
    static bool getArgument(const QStringList& arguments, int index, float& value);
    static bool getArgument(const QStringList& arguments, int index, bool& value);
    static bool getArgument(const QStringList& arguments, int index, QString& value);
    static bool getArgument(const QStringList& arguments, int index, QDateTime& value);

    static void appendReplyData(qint32 value, QByteArray& reply);
    static void appendReplyData(quint32 value, QByteArray& reply);
    static void appendReplyData(float value, QByteArray& reply);
    static void appendReplyData(const QString& value, QByteArray& reply);
    static void appendReplyData(const char* value, QByteArray& reply);
    static void appendReplyData(const kova::KOVA_DATE_TIME& value, QByteArray& reply);

    // Where the first command-like word starts in what has arrived, -1
    // when there is none.
    static int resyncOffset(const QByteArray& buffer);

signals:
    void exitRemoteProtocol(int code);

private:
    // A good request passes through the states in order, leaving out SYNTAX_ERROR, and
    // DATA_WRITTEN when there is no data. An empty line goes from LINE_TAKEN straight back to
    // IDLE.
    enum State {
        STATE_IDLE,
        STATE_LINE_TAKEN,
        STATE_COMMAND_READY,
        STATE_SYNTAX_ERROR,
        STATE_STATUS_WRITTEN,
        STATE_DATA_WRITTEN,
        STATE_REPLY_COMPLETE
    };
    // The one place the state changes.
    void moveTo(State next);
    void reset();
    void matchCommand(const QByteArray& line);
    static bool isValidArgument(QChar type, const QString& text);

    State m_state;
    QString m_errorText;
    // Points into m_commands and owns nothing; null while no request is pending.
    RemoteCommand* m_currentCommand;
    QStringList m_arguments;
    QByteArray m_reply;
    // Recursive because handlers run under it and call back in, and mutable so that const queries
    // can lock it.
    mutable QRecursiveMutex m_mutex;
    QMap<QString, RemoteCommand*> m_commands;
    // Built from the keys of m_commands and their argument types, so it is only as current as the
    // last initialize.
    QRegExp m_commandPattern;
};

} // namespace remote
