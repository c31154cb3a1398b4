// Replays the inputs kept from fuzzing (seeds and the inputs that found
// faults) through the same checks as the fuzz targets.
#ifndef TESTS_UNIT_REPLAY_TEST_H
#define TESTS_UNIT_REPLAY_TEST_H

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every file of the named corpus, seeds and kept regressions alike.
inline std::vector<std::string> corpus_files(const std::string &target)
{
    std::vector<std::string> files;
    for (const char *kind : {"corpus", "regressions"}) {
        std::string dir = std::string(FUZZ_DIR) + "/" + kind + "/" + target;
        if (DIR *d = opendir(dir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    files.push_back(dir + "/" + e->d_name);
            closedir(d);
        }
    }
    return files;
}

inline void replay(const std::string &target, void (*check)(const uint8_t *, size_t))
{
    std::vector<std::string> files = corpus_files(target);
    EXPECT_FALSE(files.empty());
    for (const std::string &f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string data = bytes.str();
        SCOPED_TRACE(f);
        check((const uint8_t *)data.data(), data.size());
    }
}

}  // namespace

#endif
