#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace nivra_test {

// Collects what the code under test logs to the console (the test main
// selects the console appender) between construction and text().
class LogCapture
{
public:
    LogCapture() { ::testing::internal::CaptureStdout(); }
    ~LogCapture() { text(); }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& text()
    {
        if (!m_done) {
            std::cout.flush();
            std::fflush(stdout);
            m_text = ::testing::internal::GetCapturedStdout();
            m_done = true;
        }
        return m_text;
    }

    bool contains(const std::string& part) { return text().find(part) != std::string::npos; }

private:
    bool m_done = false;
    std::string m_text;
};

} // namespace nivra_test
