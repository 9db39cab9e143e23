#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

using Environment = std::map<std::string, std::string>;

Environment currentEnvironment()
{
    Environment variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::string::size_type equals = text.find('=');
        if (equals == std::string::npos)
            variables[text] = std::string();
        else
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

// "TZ: "UTC" instead of unset; ..." for every variable that differs.
std::string environmentChanges(const Environment& before, const Environment& after)
{
    const auto quoted = [](const Environment& variables, const std::string& name) {
        const auto found = variables.find(name);
        return found == variables.end() ? std::string("unset") : '"' + found->second + '"';
    };
    std::map<std::string, bool> names;
    for (const auto& variable : before)
        names[variable.first] = true;
    for (const auto& variable : after)
        names[variable.first] = true;
    std::string changes;
    for (const auto& name : names) {
        const std::string was = quoted(before, name.first);
        const std::string now = quoted(after, name.first);
        if (was == now)
            continue;
        if (!changes.empty())
            changes += "; ";
        changes += name.first + ": " + now + " instead of " + was;
    }
    return changes;
}

// Fails a test, or a test suite's set-up and tear-down, that leaves an
// environment variable changed: every later test of the program would run
// with it, and whether they pass would depend on their order. A change
// meant for a whole suite is made in its SetUpTestSuite() and given back in
// its TearDownTestSuite().
class EnvironmentGuard : public ::testing::EmptyTestEventListener
{
public:
    void OnTestSuiteStart(const ::testing::TestSuite&) override { m_beforeSuite = currentEnvironment(); }
    void OnTestStart(const ::testing::TestInfo&) override { m_beforeTest = currentEnvironment(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::string changes = environmentChanges(m_beforeTest, currentEnvironment());
        EXPECT_TRUE(changes.empty()) << "the test left the environment changed: " << changes;
    }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override
    {
        const std::string changes = environmentChanges(m_beforeSuite, currentEnvironment());
        EXPECT_TRUE(changes.empty()) << "the test suite left the environment changed: " << changes;
    }

private:
    Environment m_beforeSuite;
    Environment m_beforeTest;
};

// Why a skipped test was skipped: the message of its GTEST_SKIP, or of its
// suite's when the suite's set-up skipped it.
std::string skipReason(const ::testing::TestResult& result)
{
    for (int i = 0; i < result.total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped()) {
            std::string reason = part.message();
            for (char& c : reason) {
                if (c == '\n')
                    c = ' ';
            }
            return reason.empty() ? std::string("no reason given") : reason;
        }
    }
    return std::string();
}

// A program run whole passes with its skipped tests unnamed in the suite's
// result: each one goes, with its reason, to the file NIVRA_SKIPPED_TESTS
// names, one line "Suite.Test: reason" each, for the runner to report.
class SkipRecorder : public ::testing::EmptyTestEventListener
{
public:
    explicit SkipRecorder(std::string path) : m_path(std::move(path)) { }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!test.result()->Skipped())
            return;
        std::string reason = skipReason(*test.result());
        if (reason.empty()) {
            const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
            if (suite)
                reason = skipReason(suite->ad_hoc_test_result());
        }
        if (reason.empty())
            reason = "no reason given";
        if (FILE* file = std::fopen(m_path.c_str(), "a")) {
            std::fprintf(file, "%s.%s: %s\n", test.test_suite_name(), test.name(), reason.c_str());
            std::fclose(file);
        }
    }

private:
    std::string m_path;
};

} // namespace

int main(int argc, char** argv)
{
    // Set for the whole program, before the first test, on purpose.
    // Widgets must never need a display in the suite.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Tests read their own log output; keep the console quiet unless asked.
    setenv("LOG4CPLUS_APPENDER", "CONSOLE", 0);
    // The logging library starts threads of its own, so forked death-test
    // children must start from scratch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // Listeners hear a test's end in the opposite order: the guard's
    // verdict comes before a skip is recorded.
    if (const char* skipped = std::getenv("NIVRA_SKIPPED_TESTS"))
        listeners.Append(new SkipRecorder(skipped));
    listeners.Append(new EnvironmentGuard);
    return RUN_ALL_TESTS();
}
