/*
 * replay.cpp: runs the sequence fuzzer's one-input function over every file
 * of the folders (or files) named on the command line, as the tests do with
 * the seed corpus. Built by any compiler, without libFuzzer.
 *
 *   sequence_replay fuzz/seeds
 */
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "sequence.h"

namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    bool ok = ferror(f) == 0;
    fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            fprintf(stderr, "sequence_replay: no file or folder %s\n", argv[i]);
            return 1;
        }
        if (!S_ISDIR(st.st_mode)) {
            files.push_back(argv[i]);
            continue;
        }
        DIR* d = opendir(argv[i]);
        if (d == nullptr)
            return 1;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(std::string(argv[i]) + "/" + e->d_name);
        closedir(d);
    }
    if (files.empty()) {
        fprintf(stderr, "usage: sequence_replay FOLDER|FILE...\n");
        return 1;
    }
    for (const std::string& f : files) {
        std::vector<uint8_t> input;
        if (!ReadFile(f, &input)) {
            fprintf(stderr, "sequence_replay: cannot read %s\n", f.c_str());
            return 1;
        }
        QernSequenceOneInput(input.data(), input.size());
    }
    printf("sequence_replay: %zu inputs replayed\n", files.size());
    return 0;
}
