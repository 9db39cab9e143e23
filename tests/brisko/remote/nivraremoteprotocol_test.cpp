/*
 * Drives the command parser directly, with no session and no service behind it, and compares its
 * replies as bytes. serve() plays the session's part: it feeds text in, runs the command that is
 * ready or fetches the syntax error reply, and joins what comes back. With no peer to answer, the
 * tests keep to help texts, argument checks, ECHO, EXIT and the command table, and see a command
 * such as ID only fail.
 */
#include "brisko/remote/nivraremoteprotocol.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using remote::NivraRemoteProtocol;

class NivraRemoteProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override { protocol.initialize(); }

    // One call may carry several requests. The loop ends when the protocol stops waiting for input
    // or processInput() returns false.
    QByteArray serve(const QByteArray& input)
    {
        QByteArray buffer = input;
        QByteArray out;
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

    NivraRemoteProtocol protocol;
};

TEST_F(NivraRemoteProtocolTest, HelpListHasEveryCommandButSyscallInNameOrder)
{
    const QByteArray reply = serve("HL\r");
    ASSERT_TRUE(reply.startsWith("0\r"));
    ASSERT_TRUE(reply.endsWith("\n\r"));
    // The 4 is the two bytes of "0\r" and the two of "\n\r", so the split leaves no empty last
    // line.
    const QList<QByteArray> lines = reply.mid(2, reply.size() - 4).split('\n');
    // One less than the 42 registered commands, since SYSCALL is left out.
    ASSERT_EQ(lines.size(), 41);
    EXPECT_EQ(lines.first(), "BEEP     Beep 500msec with ugly sound.");
    EXPECT_TRUE(lines.last().startsWith("TEPRXTX  Test Extension Port"));
    EXPECT_TRUE(lines.contains("SHUTDOWN Shut Down the instrument."));
    EXPECT_TRUE(lines.contains("DS       Deault Setup - dummy."));
    QByteArrayList names;
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.startsWith("SYSCALL"));
        // Names stand in a column of eight: SHUTDOWN fills it, BEEP is padded and needs the trim.
        names << line.left(8).trimmed();
    }
    QByteArrayList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
}

TEST_F(NivraRemoteProtocolTest, CommandDetails)
{
    // An unknown name still gets status 0, and SYSCALL, hidden from HL, is described here.
    const std::vector<std::pair<QByteArray, QByteArray>> cases = {
        {"HC QC\r", "0\rQC       Query calibration factors.\n\nCommand argument is read mode.\r"},
        {"HC XYZ\r", "0\rUnknown command \"XYZ\".\r"},
        {"HC SYSCALL\r", "0\rSYSCALL  System call\n\nCommand argument is system command\r"},
        {"HC EM\r",
         "0\rEM       Emulation mouse request command\n\n"
         "Command arguments are  x coordinate and  y coordinate\r"},
        {"HC ID\r", "0\rID       Query device identity.\n\nCommand has no arguments.\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(serve(c.first), c.second) << c.first.constData();
}

TEST_F(NivraRemoteProtocolTest, EchoExitAndCommandsWithoutPeers)
{
    QSignalSpy exits(&protocol, &NivraRemoteProtocol::exitRemoteProtocol);
    EXPECT_EQ(serve("ECHO hello  there\r"), "0\rhello  there\r");
    EXPECT_EQ(serve("ID\r"), "2\r");
    EXPECT_EQ(serve("SF 1\r").left(2), "1\r");
    EXPECT_EQ(serve("EXIT 40000\r"), "1\rSyntax error: Invalid value in argument #0: \"40000\".\r");
    // A refused argument must not end the session, so the signal comes only with EXIT 0.
    EXPECT_EQ(exits.count(), 0);
    EXPECT_EQ(serve("EXIT 0\r"), "0\r");
    ASSERT_EQ(exits.count(), 1);
    EXPECT_EQ(exits.at(0).at(0).toInt(), 0);
}

TEST_F(NivraRemoteProtocolTest, FortyTwoCommandsRegistered)
{
    EXPECT_EQ(protocol.commands().size(), 42);
    EXPECT_EQ(protocol.command("SF")->argumentTypes.size(), 32);
    EXPECT_EQ(protocol.command("SC")->argumentTypes, "UUfffffffffffffffffffffffffffffs");
    EXPECT_FALSE(protocol.command("BEEP")->flag);
}

} // namespace
