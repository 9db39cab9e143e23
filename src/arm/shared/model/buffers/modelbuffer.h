#pragma once

#include "model/buffers/modelbufferbase.h"
#include "shared/initsingleton.h"

#include <type_traits>

namespace model {

// The process-wide buffer of one fixed-layout record that travels as its
// raw image in host byte order.
template <class T>
class ModelBuffer : public ModelBufferBase, public shared::InitSingletonT<ModelBuffer<T>>
{
    static_assert(std::is_trivially_copyable<T>::value, "a structure buffer holds a plain record");

public:
    typedef shared::InitSingletonT<ModelBuffer<T>> BASE_InitSingleton_OF_ModelBuffer;
    typedef T DataType;

    ModelBuffer()
        : m_data()
    {
    }
    ~ModelBuffer() override = default;

    const T& getData() const { return m_data; }
    T& getData() { return m_data; }
    // Places contents without signalling (the creator's initial value).
    void setData(const T& data) { m_data = data; }

protected:
    bool isPayloadAcceptable(const ipc::IpcMessage& message) const override
    {
        return hasPayloadSize(message, static_cast<int>(sizeof(T)));
    }

    void updateFromMessage(const ipc::IpcMessage& message) override
    {
        // Snapshots are taken under the class lock from other threads.
        thread::LockGuard guard(BASE_InitSingleton_OF_ModelBuffer::getClassLock());
        message.readRecord(m_data);
    }

private:
    T m_data;
};

} // namespace model
