// Logs what its arguments say, then exits: "<logger> <LEVEL> <count> [text]"
// groups, one after another. A group "sleep <ms>" pauses.
#include "nivra/logging.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "sleep") == 0 && i + 1 < argc) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[i + 1])));
            i += 2;
            continue;
        }
        if (i + 3 >= argc)
            return 2;
        const std::string logger = std::string(argv[i]) + "_logger";
        const std::string level = argv[i + 1];
        const int count = std::atoi(argv[i + 2]);
        const std::string text = argv[i + 3];
        for (int n = 0; n < count; ++n) {
            if (level == "DEBUG")
                NLOG_DEBUG(logger.c_str(), text << " " << n);
            else if (level == "WARN")
                NLOG_WARN(logger.c_str(), text << " " << n);
            else if (level == "TRACE")
                NLOG_TRACE(logger.c_str(), text << " " << n);
            else
                NLOG_INFO(logger.c_str(), text << " " << n);
        }
        i += 4;
    }
    return 0;
}
