#pragma once

#include "model/buffers/modelbufferbase.h"
#include "nivra/datastreamversion.h"
#include "shared/initsingleton.h"

#include <QByteArray>
#include <QDataStream>

namespace model {

// The process-wide buffer of one object that travels as its data-stream
// image. A payload the object's reader cannot take is reported by that
// reader; the buffer still signals with what the reader left.
template <class T>
class ModelClassBuffer : public ModelBufferBase, public shared::InitSingletonT<ModelClassBuffer<T>>
{
public:
    typedef shared::InitSingletonT<ModelClassBuffer<T>> BASE_InitSingleton_OF_ModelClassBuffer;
    typedef T DataType;

    ModelClassBuffer() = default;
    ~ModelClassBuffer() override = default;

    const T& getData() const { return m_data; }
    // GUI code changes the held object in place ahead of the serving
    // program (and marks the local change).
    T& getData() { return m_data; }

protected:
    void updateFromMessage(const ipc::IpcMessage& message) override
    {
        const QByteArray payload = message.getPayload();
        QDataStream stream(payload);
        stream.setVersion(nivra::DATA_STREAM_VERSION);
        thread::LockGuard guard(BASE_InitSingleton_OF_ModelClassBuffer::getClassLock());
        stream >> m_data;
    }

private:
    T m_data;
};

} // namespace model
