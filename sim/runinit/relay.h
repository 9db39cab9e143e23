#pragma once

// What a log service runs when its folder cannot be used (runinit relay):
// its service's console output, whole, on the run's output. Its exit
// status.
int relay();
