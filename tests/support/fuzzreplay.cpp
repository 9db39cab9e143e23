// Replays stored fuzz inputs through a fuzz entry point, so that every input
// that once found a fault stays a regression test in the normal build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    // What an entry point writes below the root (its log, a session) goes
    // to a root of the replay's own, never to one the caller's environment
    // names.
    char pattern[] = "/tmp/nvfr.XXXXXX";
    const char* root = ::mkdtemp(pattern);
    if (!root) {
        std::perror("mkdtemp");
        return 1;
    }
    ::setenv("NIVRA_ROOT", root, 1);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argv[i]);
        }
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::filesystem::remove_all(root);
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
