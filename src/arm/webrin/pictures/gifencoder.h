#pragma once

#include <QByteArray>

class QImage;

namespace webrin {

// Writes an image as a GIF file (Qt reads GIF but cannot write it). The
// image is reduced to a palette of at most 256 colours; the LZW stream
// restarts its table often enough that every code stays nine bits wide,
// which keeps the encoder trivial at the cost of size, fine for small
// pictures.
class GifEncoder
{
public:
    static QByteArray encode(const QImage& image);
};

} // namespace webrin
