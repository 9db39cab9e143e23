#pragma once

// The power FIFO's bytes as lines. A line ends at its newline, or, cut
// short, once the FIFO has stayed empty for a while after it: a writer's
// one write reaches the FIFO without a pause, however long it is, so what
// comes after a pause is a line of its own. At most REQUEST_BYTES of a
// line are kept, whatever keeps coming; a longer line is given with its
// whole length and the start of its text.

#include <cstddef>
#include <string>
#include <vector>

class RequestLines
{
public:
    // No request is longer (the stand-ins write one in a single write,
    // which a FIFO keeps whole up to PIPE_BUF).
    static constexpr size_t REQUEST_BYTES = 4096;
    // What is kept of a line too long to be a request: enough to name it.
    static constexpr size_t NAMED_BYTES = 256;

    struct Line
    {
        enum Kind { Whole, TooLong, CutShort };
        Kind kind;
        // The line without its newline; for one too long, its start.
        std::string text;
        // Its whole length, its newline not counted.
        size_t bytes;
    };

    // BYTES read from the FIFO: the lines they end, in order.
    std::vector<Line> feed(const char* data, size_t bytes);
    // The FIFO stayed empty with a line under way: that line, ended there.
    std::vector<Line> quiet();
    // Whether a line has begun and not ended.
    bool underWay() const { return bytes > 0; }
    // How much of the line under way is kept.
    size_t held() const { return pending.size(); }

private:
    Line ended(Line::Kind kind);

    std::string pending;
    size_t bytes = 0;
};
