#pragma once

#include "kova/kovamessage.h"

#include <QByteArray>

namespace kova {

// The codec over a QByteArray that it reads and changes in place but does not
// own: the serial device's receive buffer when receiving, a fresh array when
// building a frame. One object serves one pass over its buffer.
class KovaMessageArm : public KovaMessage
{
public:
    explicit KovaMessageArm(QByteArray* buffer);
    ~KovaMessageArm() override;

    using KovaMessage::createMessage;

    uint32_t readMessageId() override;
    uint16_t readDataSize() override;
    uint32_t readTransactionId() override;
    const char* getRawData() override;
    // Clears the array unless `append` is non-zero; writes no CRC.
    void createMessage(uint32_t messageId, kova_transaction_id_jt transactionId, const void* payload,
                       uint16_t payloadSize, uint16_t append) override;
    uint16_t calculateCrc(const void* data, uint16_t length) override;
    void appendWord(uint16_t value) override;
    uint16_t getBufferSize() override;
    void removeBytes(uint16_t count) override;
    int16_t findHeaderAt(int index) override;
    // This side of the link looks for no tokens in what it receives.
    int checkControlTokenAt(int offset) override;

    // Positions and sizes are 16-bit; a larger array is worked on through
    // its first MAX_WINDOW bytes, the rest waits for a later pass.
    static constexpr int MAX_WINDOW = 0x7FFF;

private:
    bool isHeaderAt(int position) const;

    QByteArray* m_buffer;
};

} // namespace kova
