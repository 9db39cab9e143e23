#pragma once

namespace meltra {

// Whether emulated probes stand in for the DSP's: switched by the start and
// stop requests, read wherever meltra reports the probes in use. Owned by
// the application object and handed to the components that switch or read
// it; every start of meltra begins with it off. Read and written on the
// event-loop thread only, so not locked.
class ProbeEmulation
{
public:
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

private:
    bool m_active = false;
};

} // namespace meltra
