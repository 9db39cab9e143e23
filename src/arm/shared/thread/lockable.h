#pragma once

namespace thread {

// The lock interface behind class locks and the log set-up's lock.
class Lockable
{
public:
    explicit Lockable(bool flag) : m_flag(flag) {}
    virtual ~Lockable() = 0;

    virtual bool lock() = 0;
    virtual bool tryLock() = 0;
    virtual bool unlock() = 0;

    bool flag() const { return m_flag; }

private:
    bool m_flag;
};

inline Lockable::~Lockable() = default;

} // namespace thread
