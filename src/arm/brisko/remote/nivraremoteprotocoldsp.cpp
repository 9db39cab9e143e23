// The commands that read and write the DSP side through meltra: live
// measurement, measurement function, calibration factors, probes and the
// device constants.
#include "brisko/remote/nivraremoteprotocol.h"

#include "brisko/remote/remoteexchange.h"
#include "hal/nivra/hwabstractionlayer.h"
#include "kova/kovastructures.h"

#include <vector>

namespace remote {

namespace {

struct Field
{
    size_t offset;
    char letter; // the argument letter: u, U, i or f
};

// The measurement function as QF prints it and SF takes it: neither the
// time stamp nor the unused tail.
const std::vector<Field>& dspConfigFields()
{
    static const std::vector<Field> fields = [] {
        std::vector<Field> f = {{98, 'u'}, {8, 'u'}, {10, 'u'}, {12, 'U'}, {16, 'U'}};
        for (size_t offset = 20; offset <= 30; offset += 2)
            f.push_back({offset, 'u'});
        for (size_t offset = 32; offset <= 76; offset += 4)
            f.push_back({offset, 'f'});
        for (size_t offset = 80; offset <= 90; offset += 2)
            f.push_back({offset, 'i'});
        for (size_t offset = 92; offset <= 96; offset += 2)
            f.push_back({offset, 'u'});
        return f;
    }();
    return fields;
}

template <class Record> void appendField(const Record& record, const Field& field, QByteArray& reply)
{
    switch (field.letter) {
    case 'u':
        RemoteProtocol::appendReplyData(quint32(fieldAt<quint16>(record, field.offset)), reply);
        break;
    case 'U':
        RemoteProtocol::appendReplyData(fieldAt<quint32>(record, field.offset), reply);
        break;
    case 'i':
        RemoteProtocol::appendReplyData(qint32(fieldAt<qint16>(record, field.offset)), reply);
        break;
    default:
        RemoteProtocol::appendReplyData(fieldAt<float>(record, field.offset), reply);
        break;
    }
}

template <class Record> void takeArgument(const QStringList& arguments, int index, const Field& field, Record& record)
{
    switch (field.letter) {
    case 'u': {
        quint16 value = 0;
        RemoteProtocol::getArgument(arguments, index, value);
        setFieldAt(record, field.offset, value);
        break;
    }
    case 'U': {
        quint32 value = 0;
        RemoteProtocol::getArgument(arguments, index, value);
        setFieldAt(record, field.offset, value);
        break;
    }
    case 'i': {
        qint16 value = 0;
        RemoteProtocol::getArgument(arguments, index, value);
        setFieldAt(record, field.offset, value);
        break;
    }
    default: {
        float value = 0;
        RemoteProtocol::getArgument(arguments, index, value);
        setFieldAt(record, field.offset, value);
        break;
    }
    }
}

constexpr int CALIBRATION_FLOATS = 29;
constexpr size_t CALIBRATION_TEXT_OFFSET = 212;
constexpr size_t CALIBRATION_TEXT_SIZE = 10;

// Writes to the calibration memory are possible only while the line is on;
// it goes off again on every path, also when the exchange throws.
class CalibrationWriteEnable
{
public:
    CalibrationWriteEnable() { hal::HwAbstractionLayer::getInstance()->setCalibrationWriteEnable(1); }
    ~CalibrationWriteEnable() { off(); }
    void off()
    {
        if (m_on)
            hal::HwAbstractionLayer::getInstance()->setCalibrationWriteEnable(0);
        m_on = false;
    }

private:
    bool m_on = true;
};

// Sends a write of protected data and takes its 4-byte result. The write
// enable is off before the result is looked at.
template <class Request, class Result>
ACK_CODE writeProtected(ipc::IpcClient* meltra, ipc::IPC_MSG id, const Request& request, CalibrationWriteEnable& enable,
                        QByteArray& reply)
{
    const ACK_CODE status = exchange(meltra, id, request) ? ACK_OK : ACK_FAILED;
    enable.off();
    Result result;
    if (!meltra || !meltra->getSynchronousResponseData(result))
        return ACK_FAILED;
    RemoteProtocol::appendReplyData(qint32(result.status), reply);
    return status;
}

} // namespace

ACK_CODE NivraRemoteProtocol::command_QM(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    kova::KOVA_METERS_ENERGY record;
    if (!fetch(meltra, ipc::IPC_MSG_GET_MEASUREMENT, record))
        return ACK_FAILED;
    appendReplyData(record.timestamp, reply);
    for (size_t offset = 8; offset < sizeof(record); offset += 4)
        appendReplyData(fieldAt<float>(record, offset), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_QF(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    kova::KOVA_DSP_CONFIG config;
    if (!fetch(meltra, ipc::IPC_MSG_GET_DSP_CONFIG, config))
        return ACK_FAILED;
    for (const Field& field : dspConfigFields())
        appendField(config, field, reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_SF(QStringList arguments, QByteArray&, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    // The time stamp and the unused bytes go back as meltra holds them.
    kova::KOVA_DSP_CONFIG config;
    if (!fetch(meltra, ipc::IPC_MSG_GET_DSP_CONFIG, config))
        return ACK_FAILED;
    const std::vector<Field>& fields = dspConfigFields();
    for (size_t k = 0; k < fields.size(); ++k)
        takeArgument(arguments, int(k), fields[k], config);
    return exchange(meltra, ipc::IPC_MSG_SET_DSP_CONFIG, config) ? ACK_OK : ACK_FAILED;
}

ACK_CODE NivraRemoteProtocol::command_QC(QStringList arguments, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    kova::KOVA_REQ_GET_CALIBRATION_FACTORS request;
    request.readMode = 0;
    getArgument(arguments, 0, request.readMode);
    kova::KOVA_RES_GET_CALIBRATION_FACTORS response;
    if (!fetch(meltra, ipc::IPC_MSG_GET_CALIBRATION_FACTORS, request, response))
        return ACK_FAILED;
    appendReplyData(qint32(response.status), reply);
    appendReplyData(fieldAt<quint32>(response.factors, 0), reply);
    for (int k = 0; k < CALIBRATION_FLOATS; ++k)
        appendReplyData(fieldAt<float>(response.factors, 4 + 4 * size_t(k)), reply);
    appendReplyData(textField(reinterpret_cast<const char*>(response.factors.raw212), CALIBRATION_TEXT_SIZE), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_SC(QStringList arguments, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    CalibrationWriteEnable enable;
    kova::KOVA_REQ_SET_CALIBRATION_FACTORS request;
    std::memset(&request, 0, sizeof(request));
    getArgument(arguments, 0, request.writeMode);
    quint32 word0 = 0;
    getArgument(arguments, 1, word0);
    setFieldAt(request.factors, 0, word0);
    for (int k = 0; k < CALIBRATION_FLOATS; ++k) {
        float value = 0;
        getArgument(arguments, 2 + k, value);
        setFieldAt(request.factors, 4 + 4 * size_t(k), value);
    }
    QString text;
    getArgument(arguments, 31, text);
    // Ten characters fill the field; the DSP takes it without a terminator.
    const QByteArray bytes = text.toLatin1().left(int(CALIBRATION_TEXT_SIZE));
    std::memcpy(request.factors.raw212, bytes.constData(), size_t(bytes.size()));
    static_assert(offsetof(kova::KOVA_CALIBRATION_FACTORS, raw212) == CALIBRATION_TEXT_OFFSET, "text field");
    return writeProtected<kova::KOVA_REQ_SET_CALIBRATION_FACTORS, kova::KOVA_RES_SET_CALIBRATION_FACTORS>(
        meltra, ipc::IPC_MSG_SET_CALIBRATION_FACTORS, request, enable, reply);
}

ACK_CODE NivraRemoteProtocol::command_QP(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    kova::KOVA_DSP_PROBE_CONFIG config;
    if (!fetch(meltra, ipc::IPC_MSG_GET_DSP_PROBE_INFO, config))
        return ACK_FAILED;
    for (int k = 0; k < 3; ++k) {
        const kova::KOVA_DSP_PROBE& probe = config.probe[k];
        appendReplyData(textField(probe.model, sizeof(probe.model)), reply);
        appendReplyData(quint32(probe.serial), reply);
        appendReplyData(qint32(probe.type), reply);
        appendReplyData(quint32(probe.status), reply);
        appendReplyData(probe.range, reply);
    }
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_EP(QStringList arguments, QByteArray&, RemoteProtocol*, ipc::IpcClient*,
                                         ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    quint16 mode = 0;
    getArgument(arguments, 0, mode);
    if (!meltra || mode > 1)
        return ACK_FAILED;
    const ipc::IPC_MSG id = mode == 1 ? ipc::IPC_MSG_START_PROBE_EMULATION : ipc::IPC_MSG_STOP_PROBE_EMULATION;
    return meltra->postRequest(id) ? ACK_OK : ACK_FAILED;
}

ACK_CODE NivraRemoteProtocol::command_QHW(QStringList, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                          ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    kova::KOVA_RES_GET_DEVICE_INFO info;
    if (!fetch(meltra, ipc::IPC_MSG_GET_DEVICE_INFO, info))
        return ACK_FAILED;
    appendReplyData(qint32(info.status), reply);
    appendReplyData(quint32(info.word0), reply);
    appendReplyData(quint32(info.serialNumber), reply);
    appendReplyData(quint32(info.word8), reply);
    appendReplyData(quint32(info.word10), reply);
    return ACK_OK;
}

ACK_CODE NivraRemoteProtocol::command_SHW(QStringList arguments, QByteArray& reply, RemoteProtocol*, ipc::IpcClient*,
                                          ipc::IpcClient* meltra, ipc::IpcClient*, ipc::IpcClient*)
{
    CalibrationWriteEnable enable;
    kova::KOVA_REQ_SET_DEVICE_INFO request;
    std::memset(&request, 0, sizeof(request));
    getArgument(arguments, 0, request.word0);
    getArgument(arguments, 1, request.serialNumber);
    getArgument(arguments, 2, request.word8);
    getArgument(arguments, 3, request.word10);
    return writeProtected<kova::KOVA_REQ_SET_DEVICE_INFO, kova::KOVA_RES_SET_DEVICE_INFO>(
        meltra, ipc::IPC_MSG_SET_DEVICE_INFO, request, enable, reply);
}

} // namespace remote
