// Prints the class-wide lock value at start, what the setter returns when it
// stores 0, and the value read after that, on one line.

#include "thread/lock.h"

#include <cstdio>

int main()
{
    const int atStart = thread::Lock::getClassValue();
    const int replaced = thread::Lock::setClassValue(0);
    const int afterZero = thread::Lock::getClassValue();
    std::printf("%d %d %d\n", atStart, replaced, afterZero);
    return 0;
}
