#pragma once

class QCoreApplication;

namespace nivra_test {

// Makes sure the process has a Qt application object: socket notifiers,
// timers and queued signals need one. An application made here ends after
// the test that asked for it (its fixture gone), or after its test suite
// when the suite's set-up asked, so that a later test can make one of its
// own (the GUI's): there is never more than one application object at a
// time. An application that is there already is used as it is.
void ensureApplication();

// Ends `application`, made for the test or test suite that runs now, as
// ensureApplication() ends its own. A test that makes a second application
// object beside it aborts the program with the test's name: the two would
// share one event dispatcher, and the timers and notifiers the second one's
// objects leave registered there would be served after they are freed.
void endWithThisTest(QCoreApplication* application);

} // namespace nivra_test
