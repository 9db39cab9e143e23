/*
 * Gathers a line across feed() calls in pending and bytes, which ended() hands over and resets for
 * the next.
 */
#include "requestlines.h"

#include <algorithm>
#include <cstring>

RequestLines::Line RequestLines::ended(Line::Kind kind)
{
    // Overrides CutShort too; a line of exactly 4096 bytes keeps its kind.
    if (bytes > REQUEST_BYTES)
        kind = Line::TooLong;
    Line line{kind, std::move(pending), bytes};
    // A moved-from string's content is unspecified, so the next line needs this.
    pending.clear();
    bytes = 0;
    return line;
}

std::vector<RequestLines::Line> RequestLines::feed(const char* data, size_t size)
{
    std::vector<Line> lines;
    while (size > 0) {
        const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
        const size_t part = newline ? size_t(newline - data) : size;
        // Kept up to the bound; of a longer line only its start, to name it.
        const size_t keep = bytes + part > REQUEST_BYTES ? NAMED_BYTES : REQUEST_BYTES;
        // With 4000 bytes held and 200 arriving, keep drops to 256 and pending is cut back to
        // that.
        if (pending.size() < keep)
            pending.append(data, std::min(part, keep - pending.size()));
        else if (pending.size() > keep)
            pending.resize(keep);
        bytes += part;
        if (!newline)
            break;
        lines.push_back(ended(Line::Whole));
        data += part + 1;
        size -= part + 1;
    }
    return lines;
}

std::vector<RequestLines::Line> RequestLines::quiet()
{
    std::vector<Line> lines;
    if (underWay())
        lines.push_back(ended(Line::CutShort));
    return lines;
}
