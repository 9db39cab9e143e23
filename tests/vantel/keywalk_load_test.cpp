// The key walk in a load study while a session records: the longest walk,
// a program of its own so that it runs beside the others.
#include "keywalk.h"

#include <gtest/gtest.h>

using keywalk::KeyWalk;
using keywalk::startSession;

namespace {

TEST_F(KeyWalk, EveryKeyActsInALoadStudyWhileASessionRecords)
{
    ASSERT_NO_FATAL_FAILURE(startInstrument());
    walkAndReport(QStringLiteral("in a load study while a session records"),
                  startSession(QStringLiteral("Load Study"), 2));
}

} // namespace
