/*
 * Drives the line-based command parser from raw bytes to finished replies, and checks both the
 * text sent back and the bytes left over. SmallProtocol registers a few commands with simple
 * handlers. serve() passes a buffer through processInput() and then through executeCommand() or
 * replySyntaxError() until nothing more can be consumed. The caller owns the buffer, which keeps
 * an unfinished line between deliveries. Other tests call the static helpers for arguments and
 * replies directly, and the last one compares resyncOffset() with a regular expression on fixed
 * and generated input.
 */
#include "remote/remoteprotocol.h"

#include "kova/kovastructures.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegExp>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

using remote::ACK_CODE;
using remote::RemoteProtocol;

// Returns only the first argument, which is enough because ECHO is registered with a single "s"
// and other counts are rejected before the handler runs.
ACK_CODE echo(const QStringList& arguments, QByteArray& reply, RemoteProtocol*)
{
    QString text;
    RemoteProtocol::getArgument(arguments, 0, text);
    RemoteProtocol::appendReplyData(text, reply);
    return remote::ACK_OK;
}

ACK_CODE okEmpty(const QStringList&, QByteArray&, RemoteProtocol*)
{
    return remote::ACK_OK;
}

// The data added here must not reach the caller: the FAIL row expects a bare "2\r".
ACK_CODE failWithData(const QStringList&, QByteArray& reply, RemoteProtocol*)
{
    RemoteProtocol::appendReplyData("lost", reply);
    return remote::ACK_FAILED;
}

// Hands the code to requestExit(), which the exit test observes as the exitRemoteProtocol signal.
ACK_CODE exitHandler(const QStringList& arguments, QByteArray&, RemoteProtocol* protocol)
{
    qint16 code = 0;
    RemoteProtocol::getArgument(arguments, 0, code);
    protocol->requestExit(code);
    return remote::ACK_OK;
}

class SmallProtocol : public RemoteProtocol
{
public:
    // The second argument has one type letter per expected argument, and both count and values are
    // checked against it. The cases below show u taking 65535 but not 70000, U taking 4294967295,
    // f a number with an exponent, b true or FALSE but not yes, and s text with blanks.
    void registerCommands() override
    {
        registerCommand("ECHO", "s", true, "Echo.", "One text.", echo);
        registerCommand("EP", "u", true, "Emulate.", "One flag.", okEmpty);
        registerCommand("SHW", "UUuu", true, "Set.", "Four.", okEmpty);
        registerCommand("HL", "", true, "List.", "None.", okEmpty);
        registerCommand("FAIL", "", true, "Fails.", "None.", failWithData);
        registerCommand("NONE", "", true, "No handler.", "None.", nullptr);
        registerCommand("MIX", "iIuUfbs", true, "Types.", "Seven.", okEmpty);
        registerCommand("EXIT", "i", true, "Exit.", "Code.", exitHandler);
    }
};

// The owner's loop as the remote manager runs it for each delivery.
QByteArray serve(RemoteProtocol& protocol, QByteArray& buffer)
{
    QByteArray out;
    // processInput() returns false when no complete line is left, which ends the loop. A blank
    // line is consumed but sets neither state, so it adds an empty reply.
    while (protocol.isWaitingForInput() && protocol.processInput(buffer)) {
        QByteArray reply;
        if (protocol.isCommandReady())
            protocol.executeCommand(reply);
        else if (protocol.isSyntaxError())
            protocol.replySyntaxError(reply);
        out += reply;
    }
    return out;
}

// Builds the whole expected reply: code 1, a CR, the message and a closing CR.
QByteArray syntax(const QString& text)
{
    return "1\rSyntax error: " + text.toLatin1() + "\r";
}

QByteArray unknown(const QString& line)
{
    return syntax(QStringLiteral("Unknown command or wrong number of arguments specified in "
                                 "string \"%1\". Use commands HL or HC to display help.")
                      .arg(line));
}

// The deliveries are added to one buffer and served one at a time; replies holds the output of all
// of them joined together.
struct Case {
    const char* what;
    std::vector<QByteArray> deliveries;
    QByteArray replies;
};

TEST(RemoteProtocolTest, LinesGetTheirReplies)
{
    // With "ECHO " in front, the line is 130 bytes long before its CR.
    const QByteArray long130 = QByteArray(125, 'x');
    // Commas separate arguments and blanks don't, so "a b" is one argument, while "a," is two, the
    // second one empty. Argument numbers in messages count from 0. Text before a command word is
    // skipped, even across a CR: "hl\rECHO q\r" gets only the reply to ECHO. Without any command
    // word, the line is answered as unknown.
    const std::vector<Case> cases = {
        {"echo", {"ECHO a b\r"}, "0\ra b\r"},
        {"comma splits", {"ECHO a,b\r"},
         syntax("Wrong number of arguments specified (2 instead of 1) for command \"ECHO\". "
                "Use commands HL or HC to display help.")},
        {"trailing comma", {"ECHO a,\r"},
         syntax("Wrong number of arguments specified (2 instead of 1) for command \"ECHO\". "
                "Use commands HL or HC to display help.")},
        {"empty echo", {"ECHO \r"}, "0\r"},
        {"out of range", {"EP 70000\r"}, syntax("Invalid value in argument #0: \"70000\".")},
        {"in range", {"EP 65535\r"}, "0\r"},
        {"three of four", {"SHW 1,2,3\r"},
         syntax("Wrong number of arguments specified (3 instead of 4) for command \"SHW\". "
                "Use commands HL or HC to display help.")},
        {"second bad", {"MIX 1,2,3,4,x,true,s\r"}, syntax("Invalid value in argument #4: \"x\".")},
        {"all types", {"MIX -32768,-5,65535,4294967295,1.5e3,FALSE,t t\r"}, "0\r"},
        {"bad bool", {"MIX 1,2,3,4,5,yes,s\r"}, syntax("Invalid value in argument #5: \"yes\".")},
        {"no-argument command", {"HL\r"}, "0\r"},
        {"trailing blanks", {"HL   \r"}, "0\r"},
        {"no-argument command with text", {"HL x\r"}, unknown("HL x")},
        {"no blank after name", {"ECHOx\r"}, unknown("ECHOx")},
        {"lower case alone", {"hl\r"}, unknown("hl")},
        {"lower case, then a command", {"hl\rECHO q\r"}, "0\rq\r"},
        {"empty line", {"\r"}, ""},
        {"blank line", {"   \r"}, ""},
        {"garbage before the word", {"xyz ECHO q\r"}, "0\rq\r"},
        {"garbage alone", {"xyz\r"}, unknown("xyz")},
        {"two lines, one block", {"ECHO 1\rECHO 2\r"}, "0\r1\r0\r2\r"},
        {"CR LF", {"ECHO 1\r\nECHO 2\r\n"}, "0\r1\r0\r2\r"},
        {"in pieces", {"EC", "HO ab", "c", "\r"}, "0\rabc\r"},
        {"130 bytes", {"ECHO " + long130 + "\r"}, "0\r" + long130 + "\r"},
        {"failure drops data", {"FAIL\r"}, "2\r"},
        {"no handler", {"NONE\r"}, "2\r"},
        {"no CR yet", {"ECHO a"}, ""},
        {"latin-1 bytes kept", {"ECHO \xe4\xb5\r"}, "0\r\xe4\xb5\r"},
    };
    for (const Case& c : cases) {
        // Each row gets its own protocol and buffer, so leftovers of one row can't change the
        // replies of the next.
        SmallProtocol protocol;
        protocol.initialize();
        QByteArray buffer;
        QByteArray out;
        for (const QByteArray& d : c.deliveries) {
            buffer += d;
            // Serving after each piece shows that "EC" and "HO ab" get no reply and are not lost;
            // the command runs once the CR arrives.
            out += serve(protocol, buffer);
        }
        EXPECT_EQ(out, c.replies) << c.what;
    }
}

TEST(RemoteProtocolTest, IncompleteLineStaysInTheBuffer)
{
    SmallProtocol protocol;
    protocol.initialize();
    // The leading line feeds are dropped although no line is complete, while the start of the
    // command must stay. A further pass then consumes nothing and the protocol still waits for
    // input.
    QByteArray buffer("\n\nECHO a");
    EXPECT_EQ(serve(protocol, buffer), QByteArray());
    EXPECT_EQ(buffer, QByteArray("ECHO a"));
    EXPECT_FALSE(protocol.processInput(buffer));
    EXPECT_TRUE(protocol.isWaitingForInput());
}

TEST(RemoteProtocolTest, ExitSignalsItsCodeAndOutOfRangeDoesNot)
{
    SmallProtocol protocol;
    protocol.initialize();
    QSignalSpy spy(&protocol, &RemoteProtocol::exitRemoteProtocol);
    // 40000 doesn't fit the signed 16-bit argument, so it gets a syntax error and the handler is
    // not run. Only the second command may signal, and -3 must keep its sign.
    QByteArray buffer("EXIT 40000\rEXIT -3\r");
    EXPECT_EQ(serve(protocol, buffer),
              syntax("Invalid value in argument #0: \"40000\".") + "0\r");
    // Stops here on a wrong count, because the next line reads the first recorded signal.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), -3);
}

TEST(RemoteProtocolTest, ReplyFieldsAreCommaSeparated)
{
    QByteArray reply;
    // An empty first field still counts as a field, which is why the expected text begins with a
    // comma.
    RemoteProtocol::appendReplyData(QString(), reply);
    RemoteProtocol::appendReplyData(qint32(-7), reply);
    RemoteProtocol::appendReplyData(quint32(4294967295u), reply);
    // Floats appear in short form: 0.1 without the digits a conversion to double would add, and
    // 1e10 with an exponent.
    RemoteProtocol::appendReplyData(0.1f, reply);
    RemoteProtocol::appendReplyData(1e10f, reply);
    RemoteProtocol::appendReplyData(230.5f, reply);
    RemoteProtocol::appendReplyData("a\nb", reply);
    // Seconds count from the start of 2000: one day, one hour and 61 seconds give 2 January,
    // 01:01:01. The 5999 microseconds are cut to 5 ms, not rounded to 6.
    kova::KOVA_DATE_TIME t = {86400u + 3600u + 61u, 5999u};
    RemoteProtocol::appendReplyData(t, reply);
    EXPECT_EQ(reply, QByteArray(",-7,4294967295,0.1,1e+10,230.5,a\nb,2000-01-02 01:01:01.005"));
}

TEST(RemoteProtocolTest, GetArgumentConvertsLikeTheTypeLetters)
{
    const QStringList args = {"-32768", "70000", "4294967295", "1.25", "TRUE", "2024-02-29T12:00:00", "x"};
    qint16 i16 = 1;
    EXPECT_TRUE(RemoteProtocol::getArgument(args, 0, i16));
    EXPECT_EQ(i16, -32768);
    // Starts at 1 to show that a failed conversion leaves the variable as it was. The same text is
    // then read as a 32-bit value, so only the range was at fault.
    quint16 u16 = 1;
    EXPECT_FALSE(RemoteProtocol::getArgument(args, 1, u16));
    EXPECT_EQ(u16, 1);
    qint32 i32 = 0;
    EXPECT_TRUE(RemoteProtocol::getArgument(args, 1, i32));
    EXPECT_EQ(i32, 70000);
    quint32 u32 = 0;
    EXPECT_TRUE(RemoteProtocol::getArgument(args, 2, u32));
    EXPECT_EQ(u32, 4294967295u);
    float f = 0;
    EXPECT_TRUE(RemoteProtocol::getArgument(args, 3, f));
    EXPECT_FLOAT_EQ(f, 1.25f);
    bool b = false;
    EXPECT_TRUE(RemoteProtocol::getArgument(args, 4, b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(RemoteProtocol::getArgument(args, 6, b));
    QDateTime dt;
    EXPECT_TRUE(RemoteProtocol::getArgument(args, 5, dt));
    EXPECT_EQ(dt.date(), QDate(2024, 2, 29));
    EXPECT_FALSE(RemoteProtocol::getArgument(args, 6, dt));
    QString s;
    EXPECT_TRUE(RemoteProtocol::getArgument(args, 6, s));
    EXPECT_EQ(s, "x");
    // Index 9 lies past the seven arguments and must be reported as a failure, not read.
    EXPECT_FALSE(RemoteProtocol::getArgument(args, 9, i32));
}

// The command-word search finds what the regular expression it replaces
// found, on crafted lines and on random bytes drawn mostly from the
// characters that matter (capitals, digits, ends of words, NUL, Latin-1).
TEST(RemoteProtocolTest, ResyncFindsTheFirstCommandWordLikeTheExpression)
{
    // Matches a capital, one to seven more capitals or digits, and then white space or a bar,
    // which is an ordinary character inside the brackets. Words thus have two to eight characters:
    // "ABCDEFGHI " matches only from B, at offset 1.
    const QRegExp expression(QStringLiteral("[A-Z](([A-Z]|[0-9]){1,7})[\\s|\\f]"), Qt::CaseSensitive,
                             QRegExp::RegExp);
    // The inputs with a NUL need an explicit length, or they would end at it. Bytes 85 and A0
    // count as white space in Latin-1 and end a word; 84 does not.
    std::vector<QByteArray> inputs = {
        "",           "ID\r",         "xx ID ",     "A ",          "AB|",         "ABCDEFGH ",
        "ABCDEFGHI ", "zzABCDEFGHI ID\f", "ab1X2 ", QByteArray("\0ID ", 4), QByteArray("Q\0ID ", 5),
        "ID\x85",     "ID\xa0",       "ID\x84",     "Id ",         "9ID\t",
    };
    // The fixed seed gives the same 20000 inputs in each run, so a failure can be repeated.
    QRandomGenerator random(52);
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // \x84 escape. Its closing NUL is drawn as well, since sizeof counts it.
    const char alphabet[] = "AZQ09 |\f\t\r\n\x85\xa0\x84" "az,";
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes(int(random.bounded(24)), '\0');
        for (char& c : bytes)
            c = random.bounded(10) == 0 ? char(random.bounded(256)) : alphabet[random.bounded(int(sizeof(alphabet)))];
        inputs.push_back(bytes);
    }
    // fromLatin1() stops at the first NUL, so the expression sees only what comes before it. For
    // "\0ID " it finds nothing and gives -1, and resyncOffset() must do the same although it gets
    // the whole array.
    for (const QByteArray& input : inputs)
        ASSERT_EQ(expression.indexIn(QString::fromLatin1(input.constData())), RemoteProtocol::resyncOffset(input))
            << input.toHex().constData();
}

} // namespace
