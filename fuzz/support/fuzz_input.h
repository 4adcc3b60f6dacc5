// What every fuzz target shares: taking the fuzzer's bytes apart, putting them into a file
// for readers that take a path, and a bus device that answers with given bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Each target defines this; libFuzzer calls it, and so does the corpus runner of the plain
// build.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A property every input must keep; a violation is a finding like a crash.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// Takes the input apart from its front: control bytes first, the rest as the payload.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    // The next byte (0 once the input is used up).
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // The next byte as a number in 0..n-1 (n > 0).
    unsigned pick(unsigned n) { return byte() % n; }
    bool flag() { return (byte() & 1) != 0; }
    // Up to `n` bytes.
    std::string_view take(size_t n) {
        const size_t k = n < size_ - pos_ ? n : size_ - pos_;
        std::string_view s(reinterpret_cast<const char *>(data_ + pos_), k);
        pos_ += k;
        return s;
    }
    // Everything up to the next `separator` (dropped) or the end.
    std::string_view until(char separator) {
        const std::string_view r(reinterpret_cast<const char *>(data_ + pos_), size_ - pos_);
        const size_t at = r.find(separator);
        if (at == std::string_view::npos) {
            pos_ = size_;
            return r;
        }
        pos_ += at + 1;
        return r.substr(0, at);
    }
    std::string_view rest() {
        std::string_view s(reinterpret_cast<const char *>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return s;
    }
    bool empty() const { return pos_ >= size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// `bytes` split at every `separator`.
std::vector<std::string> split(std::string_view bytes, char separator);

// Writes `bytes` to `name` in this process's scratch folder (made on first use, removed at
// exit) and returns its path. The same name is overwritten by the next input.
std::string writeFile(std::string_view bytes, const std::string &name = "input");
// The scratch folder.
std::string scratchDir();

} // namespace fuzz
