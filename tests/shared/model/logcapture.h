#pragma once

#include <gtest/gtest.h>

#include <string>

// The console log output of `action` (the test main sends log lines to the
// console).
template <class Action>
std::string captureLog(Action action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

inline bool hasLine(const std::string& output, const std::string& level, const std::string& text)
{
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind(level, 0) == 0 && line.find(text) != std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}
