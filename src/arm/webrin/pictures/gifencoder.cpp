/*
 * Builds a GIF in memory: header and palette, one image block, then LZW data that holds only
 * literal, clear and end codes. encode() hands each code to BitWriter, which packs it into bytes,
 * and then cuts the packed bytes into length-prefixed blocks.
 */
#include "webrin/pictures/gifencoder.h"

#include <QImage>
#include <QVector>

namespace webrin {

namespace {

// Palette indices 0 to 255 are the literals, so the clear code is 256, the end code 257 and the
// first free table entry 258. The 249 entries that 250 literals add end at 506, which still fits
// nine bits.
const int MIN_CODE_SIZE = 8;
const int CLEAR_CODE = 1 << MIN_CODE_SIZE;
const int END_CODE = CLEAR_CODE + 1;
const int CODE_BITS = MIN_CODE_SIZE + 1;
// Literals between two clear codes: each one after the first adds a table
// entry, and the table must stay below 512 entries for nine-bit codes.
const int LITERALS_PER_TABLE = 250;

void appendLittleEndian16(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

// Packs codes with the lowest bit first. Writing 256 and then 1 gives the bytes 0x00 and 0x03 and
// leaves two bits waiting.
class BitWriter
{
public:
    // At most seven bits wait between calls, so the accumulator never holds more than 16.
    void write(int code)
    {
        m_accumulator |= static_cast<quint32>(code) << m_bits;
        m_bits += CODE_BITS;
        while (m_bits >= 8) {
            m_bytes.append(static_cast<char>(m_accumulator & 0xff));
            m_accumulator >>= 8;
            m_bits -= 8;
        }
    }
    // Pads the last byte with zero bits. Call it once, after the end code: a second call would
    // append the waiting bits again.
    QByteArray finish()
    {
        if (m_bits > 0)
            m_bytes.append(static_cast<char>(m_accumulator & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_accumulator = 0;
    int m_bits = 0;
};

} // namespace

QByteArray GifEncoder::encode(const QImage& image)
{
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QVector<QRgb> palette = indexed.colorTable();
    // The header announces 256 entries, so a shorter colour table is filled up; no pixel refers to
    // the added ones.
    palette.resize(256);

    QByteArray out("GIF89a");
    appendLittleEndian16(out, indexed.width());
    appendLittleEndian16(out, indexed.height());
    out.append(static_cast<char>(0xf7)); // global colour table of 256 entries
    out.append('\0');                    // background colour index
    out.append('\0');                    // square pixels
    for (QRgb colour : palette) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }

    out.append(',');
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, indexed.width());
    appendLittleEndian16(out, indexed.height());
    out.append('\0'); // no local colour table, not interlaced
    out.append(static_cast<char>(MIN_CODE_SIZE));

    BitWriter bits;
    // Starting at the limit makes the first pixel write a clear code before its literal.
    int sinceClear = LITERALS_PER_TABLE;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == LITERALS_PER_TABLE) {
                bits.write(CLEAR_CODE);
                sinceClear = 0;
            }
            bits.write(line[x]);
            ++sinceClear;
        }
    }
    bits.write(END_CODE);
    const QByteArray data = bits.finish();
    // A block's length must fit one byte: 600 bytes go out as 255, 255 and 90.
    for (int offset = 0; offset < data.size(); offset += 255) {
        const int length = qMin(255, data.size() - offset);
        out.append(static_cast<char>(length));
        out.append(data.mid(offset, length));
    }
    out.append('\0'); // end of the image data
    out.append(';');  // trailer
    return out;
}

} // namespace webrin
