/*
 * Rations named lines per window; close() goes before take(), or an ended window's count keeps
 * growing.
 */
#include "linebudget.h"

bool LineBudget::take(long atMs, size_t bytes)
{
    // With lines counted, the window stays open until close() reports them, so none are lost.
    if (open && atMs - since >= windowMs && counted == 0)
        open = false;
    if (!open) {
        open = true;
        since = atMs;
        taken = 0;
    }
    if (taken < named) {
        ++taken;
        return true;
    }
    ++counted;
    countedBytes += bytes;
    return false;
}

size_t LineBudget::close(long atMs, size_t* bytes)
{
    if (!open || atMs - since < windowMs)
        return 0;
    const size_t told = counted;
    if (bytes)
        *bytes = countedBytes;
    open = false;
    counted = 0;
    countedBytes = 0;
    return told;
}
