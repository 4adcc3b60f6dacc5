#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fuzz {

namespace {

std::filesystem::path &scratch() {
    static std::filesystem::path path;
    return path;
}

void removeScratch() {
    std::error_code ec;
    if (!scratch().empty())
        std::filesystem::remove_all(scratch(), ec);
}

} // namespace

std::vector<std::string> split(std::string_view bytes, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t at = bytes.find(separator, from);
        parts.emplace_back(bytes.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

std::string scratchDir() {
    if (scratch().empty()) {
        // One folder per process: libFuzzer's -jobs and -fork run several at once. Memory
        // when there is some: a file is written for every input.
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        scratch() = base / ("kamsa-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch());
        std::atexit(removeScratch);
    }
    return scratch().string();
}

std::string writeFile(std::string_view bytes, const std::string &name) {
    const std::string path = scratchDir() + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort(); // the scratch folder is ours: failing here is no finding
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
    return path;
}

} // namespace fuzz
