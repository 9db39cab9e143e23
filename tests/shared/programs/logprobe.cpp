// Logs what its arguments say, then exits: "<logger> <LEVEL> <count> [text]"
// groups, one after another. A group "sleep <ms>" pauses; "filelimit +<n>"
// lets the log file grow by at most n more bytes from then on, as a disk
// that fills up would, and "filelimit off" gives the space back;
// "relink <folder> <target>" moves the folder aside (to <folder>.moved)
// and puts a link to <target> in its place, while the log file is open.
#include "nivra/logging.h"
#include "support/filesizelimit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

rlim_t logFileSize()
{
    const char* dir = std::getenv("LOG4CPLUS_FILE_DIR");
    const std::string path = std::string(dir ? dir : ".") + "/" + nivra::getDefaultLogFileName();
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<rlim_t>(info.st_size) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<nivra_test::FileSizeLimit> fileLimit;
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "filelimit") == 0 && i + 1 < argc) {
            fileLimit.reset();
            if (argv[i + 1][0] == '+')
                fileLimit.emplace(logFileSize() + std::strtoul(argv[i + 1] + 1, nullptr, 10));
            i += 2;
            continue;
        }
        if (std::strcmp(argv[i], "relink") == 0 && i + 2 < argc) {
            const std::string folder = argv[i + 1];
            if (std::rename(folder.c_str(), (folder + ".moved").c_str()) != 0 ||
                ::symlink(argv[i + 2], folder.c_str()) != 0)
                return 3;
            i += 3;
            continue;
        }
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
