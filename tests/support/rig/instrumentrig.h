#pragma once

// The instrument as far as a PC has one: a fresh root with the fake device
// tree, the DSP board simulator on its line and real programs started below
// that root, each with its output collected. At the end every program is
// stopped, the newest first and the simulator last (SIGTERM, then a wait),
// and what they left running below the root is killed; one still running
// after its wait fails the test.
//
//   nivra_test::InstrumentRig rig;
//   ASSERT_TRUE(rig.startSimulator({QStringLiteral("--live-ms"), QStringLiteral("0")}));
//   ASSERT_TRUE(rig.startMeltra()) << rig.program(QStringLiteral("meltra")).output().constData();
//   ASSERT_TRUE(rig.start(QStringLiteral("webrin"), {}, {QStringLiteral("WEBRIN_HTTP_PORT=8080")}));
//   ASSERT_TRUE(rig.controlSimulator(QStringLiteral("send probe")));
//   EXPECT_TRUE(rig.program(QStringLiteral("meltra")).waitForOutput(QStringLiteral("Probe status was changed:")));

#include "support/childprocess.h"
#include "support/temproot.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace nivra_test {

class InstrumentRig
{
public:
    InstrumentRig();
    ~InstrumentRig();

    InstrumentRig(const InstrumentRig&) = delete;
    InstrumentRig& operator=(const InstrumentRig&) = delete;

    const TempRoot& root() const { return m_root; }
    // False when the fake device tree could not be laid out; nothing starts then.
    bool hasDeviceTree() const { return m_deviceTree; }

    // Starts the board simulator with `options` and waits for its ready line.
    bool startSimulator(const QStringList& options = {});
    ChildProcess& simulator() { return program(QStringLiteral("dspsim")); }
    // Runs one command of the simulator's control FIFO and waits until the
    // simulator has done it (once more than before, for a repeated command).
    bool controlSimulator(const QString& line, int timeoutMs = 3000);

    // Starts a program by name ("meltra" is src/arm/meltra/meltra, "dspsim"
    // the simulator; a name with a slash is a path below the build
    // directory) with its log on the console and `environment` on top. A
    // program that runs already is stopped first; its slot, and so a
    // reference from program(), stays the same.
    bool start(const QString& name, const QStringList& args = {}, const QStringList& environment = {});
    // meltra, waited for until its session manager has started.
    bool startMeltra(const QStringList& environment = {});
    // The program's slot, whether started yet or not.
    ChildProcess& program(const QString& name);

    // SIGTERM and a wait; true when the program had ended in time (or never
    // ran). A program that then dies of another signal (a crash in its
    // teardown) fails the running test.
    bool stop(const QString& name, int timeoutMs = 3000);
    // Stops every program, newest first, and kills what they left running
    // below the root; the destructor does it too. A program still running
    // after its wait fails the running test, with where its threads wait.
    void stopAll();

private:
    // stop(), and the failure of a program that did not end.
    void end(const QString& name);

    TempRoot m_root;
    bool m_deviceTree;
    std::vector<std::pair<QString, std::unique_ptr<ChildProcess>>> m_programs;
};

} // namespace nivra_test
