/*
 * Holds one "now" for the whole process, invalid until setFixedNow() and moved only by the
 * functions here.
 */
#include "support/sessiontestclock.h"

namespace session_test {

namespace {

QDateTime& nowValue()
{
    static QDateTime now;
    return now;
}

} // namespace

QDateTime fixedNow()
{
    return nowValue();
}

void setFixedNow(const QDateTime& now)
{
    nowValue() = now;
}

void advanceFixedNow(int seconds)
{
    nowValue() = nowValue().addSecs(seconds);
}

} // namespace session_test
