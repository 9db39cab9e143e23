// The power FIFO's bytes as lines: requests kept whole however they were
// split, every other line named on its own with its whole length, a line
// under way ended by a pause, and never more than a request's bound kept
// of a line that a writer keeps writing.
#include "runinit/requestlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Line = RequestLines::Line;

std::string describe(const std::vector<Line>& lines)
{
    std::string text;
    for (const Line& line : lines)
        text += std::to_string(int(line.kind)) + " " + std::to_string(line.bytes) + " \"" +
                line.text.substr(0, 20) + "\"\n";
    return text;
}

// What FEEDS, each given to the lines in one piece, end; "|" between two
// feeds is a pause that ends a line under way.
std::vector<Line> linesOf(const std::vector<std::string>& feeds)
{
    RequestLines lines;
    std::vector<Line> ended;
    for (const std::string& feed : feeds) {
        const std::vector<Line> some = feed == "|" ? lines.quiet() : lines.feed(feed.data(), feed.size());
        ended.insert(ended.end(), some.begin(), some.end());
    }
    return ended;
}

TEST(RequestLines, EndsEachLineOnItsOwnWithItsWholeLength)
{
    const std::string bound(RequestLines::REQUEST_BYTES, 'r');
    const std::string long10001(10001, 'b');
    const std::string megabyte(1 << 20, 'm');
    const struct {
        const char* what;
        std::vector<std::string> feeds;
        std::vector<Line> lines;
    } cases[] = {
        {"a request", {"reboot /sbin/reboot\n"}, {{Line::Whole, "reboot /sbin/reboot", 19}}},
        {"a request in two writes", {"reb", "oot x\n"}, {{Line::Whole, "reboot x", 8}}},
        {"two lines in one write", {"xyz\npoweroff y\n"}, {{Line::Whole, "xyz", 3}, {Line::Whole, "poweroff y", 10}}},
        {"a line as long as a request may be", {bound + "\n"}, {{Line::Whole, bound, bound.size()}}},
        {"a line one byte longer", {bound + "r\n"}, {{Line::TooLong, bound.substr(0, RequestLines::NAMED_BYTES), bound.size() + 1}}},
        {"10,001 bytes in pieces", {long10001.substr(0, 4096), long10001.substr(4096, 4096), long10001.substr(8192) + "\nreboot z\n"},
         {{Line::TooLong, long10001.substr(0, RequestLines::NAMED_BYTES), 10001}, {Line::Whole, "reboot z", 8}}},
        {"a line cut short", {"abc", "|"}, {{Line::CutShort, "abc", 3}}},
        {"a line after a pause after a line cut short", {"abc", "|", "xyz", "|"},
         {{Line::CutShort, "abc", 3}, {Line::CutShort, "xyz", 3}}},
        {"a megabyte cut short, then a line after a pause", {megabyte, "|", "xyz\n"},
         {{Line::TooLong, megabyte.substr(0, RequestLines::NAMED_BYTES), megabyte.size()}, {Line::Whole, "xyz", 3}}},
        {"a pause with no line under way", {"|", "reboot x\n", "|"}, {{Line::Whole, "reboot x", 8}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Line> lines = linesOf(c.feeds);
        ASSERT_EQ(lines.size(), c.lines.size()) << describe(lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].kind, c.lines[i].kind) << i;
            EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
            EXPECT_EQ(lines[i].bytes, c.lines[i].bytes) << i;
        }
    }
}

// A writer that keeps the FIFO full with no newline costs the run no more
// than a request's bound, however much it writes.
TEST(RequestLines, KeepsNoMoreThanARequestOfALineThatGoesOnAndOn)
{
    RequestLines lines;
    const std::string chunk(65536, 'a');
    size_t most = 0;
    for (int i = 0; i < 160; ++i) {
        ASSERT_TRUE(lines.feed(chunk.data(), chunk.size()).empty());
        most = std::max(most, lines.held());
        EXPECT_TRUE(lines.underWay());
    }
    EXPECT_LE(most, RequestLines::REQUEST_BYTES);
    const std::vector<Line> ended = lines.feed("\n", 1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].kind, Line::TooLong);
    EXPECT_EQ(ended[0].bytes, 160u * chunk.size());
    EXPECT_FALSE(lines.underWay());
    EXPECT_EQ(lines.held(), 0u);
}

} // namespace
