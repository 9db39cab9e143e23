#pragma once

#include <fstream>
#include <string>

namespace hal {

// One GPIO line through sysfs ("/sys/class/gpio"). Creating the object
// touches nothing but the export and unexport files; the line is exported
// and configured on its first use and unexported when the object goes.
// Not thread-safe: one thread uses a line at a time.
class Gpio
{
public:
    enum Edge { EDGE_NONE = 0, EDGE_RISING = 1, EDGE_FALLING = 2, EDGE_BOTH = 3 };
    enum WaitResult { WAIT_EDGE = 0, WAIT_TIMEOUT = 1, WAIT_ERROR = 2, WAIT_STOPPED = 3 };

    static const char* const GPIO_BASE_PATH;

    Gpio(int number, int output, int activeLow);
    ~Gpio();

    Gpio(const Gpio&) = delete;
    Gpio& operator=(const Gpio&) = delete;

    void configure();
    // The line's level, or -1 when the value file cannot be read.
    int getValue();
    void setValue(int level);
    void toggle();
    // Waits for an edge of the given kind on an input line; a WaitResult.
    // The wait ends with WAIT_STOPPED as soon as `stopDescriptor` is
    // readable (-1: none), so a thread that waits here can be asked to end.
    int waitForEdge(int edge, int timeoutSeconds, int stopDescriptor = -1);
    void release();

private:
    void writeLevel(int level);

    std::ofstream m_exportFile;
    std::ofstream m_unexportFile;
    std::string m_number;
    std::string m_pathPrefix;
    std::fstream m_valueFile;
    std::fstream m_activeLowFile;
    std::fstream m_directionFile;
    int m_output;
    int m_activeLow;
    bool m_configured;
};

// Waits on an opened value descriptor of a line for the edge that the line's
// "edge" file selects; `initial` is what was read from it just before. A
// WaitResult. On sysfs this is ppoll for POLLPRI; a file elsewhere (the
// off-device tree) never signals an edge, so its content is read again at
// each write to it (or a new file moved into its place) that inotify
// reports, and a test or a person "moves" the line by writing the file; an
// unchanged file costs no processor time while it waits. Ends with
// WAIT_STOPPED once `stopDescriptor` is readable (-1: none).
int waitForValueEdge(int fd, int edge, const std::string& initial, int timeoutSeconds, int stopDescriptor = -1);

} // namespace hal
