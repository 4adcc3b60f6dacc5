// Key=value settings files: one line per setting, written as "\n<key><value>", read back
// key by key by scanning the whole file from its start. A file opened for reading is taken
// in once, up to kMaxFileBytes (settings files are a few kilobytes; the rest of a larger
// file reads as its end), and only when it is a regular file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cmn {

class NvStore {
public:
    static constexpr size_t kBufferSize = 10000;
    static constexpr size_t kMaxFileBytes = size_t{1} << 20;

    NvStore() = default;
    ~NvStore() { close(); }
    NvStore(const NvStore &) = delete;
    NvStore &operator=(const NvStore &) = delete;

    // Opens `path` as the current settings file: mode "r" to read, "w" to write (the lines
    // are gathered and replace the file as a whole at close()). Returns 0 on success; -1
    // when it cannot be opened or the path names something other than a regular file (a
    // directory, a FIFO, a device).
    int open(const std::string &path, const char *mode);
    // Ends reading or writing. A file being written is written now: 0, or -1 when it could
    // not be (the old file is left as it was, error() says why).
    int close();
    bool isOpen() const { return writing_ || reading_; }
    const std::string &error() const { return error_; }
    const std::string &nvfilename() const { return nvfilename_; }

    // Write routines: each appends one line; all return 0.
    int PUT_NV_INT(const std::string &key, int value);
    int PUT_NV_CHAR(const std::string &key, int8_t value);
    int PUT_NV_DOUBLE(const std::string &key, double value);
    int PUT_NV_STRING(const std::string &key, const std::string &value);

    // Read routines: rewind, then look the key up.
    int GET_NV_INT_ROUTINE(const std::string &key);
    double GET_NV_DOUBLE_ROUTINE(const std::string &key);
    // Copies the value into `destination`, cut to `maxLength` characters; leaves it
    // unchanged when the key is missing or its value empty. Returns 0.
    int GET_NV_STRING(const std::string &key, std::string &destination,
                      size_t maxLength = kBufferSize - 1);

    // The search behind the read routines, from the current file position: 0 found with a
    // value (in value()), 2 found with an empty value, 1 not found.
    int STRING_TO_NEXT_SEARCH_SC(const std::string &key);
    const std::string &value() const { return value_; }

private:
    // The next character of the file being read, EOF at its end.
    int nextChar();

    bool writing_ = false;
    std::string lines_; // the file being written
    std::string error_;
    bool reading_ = false;
    std::string text_; // the file being read, and where the scan stands in it
    size_t pos_ = 0;
    std::string nvfilename_;
    std::string value_;
};

// One key of a settings file and the field of the record `R` that it holds: an integer, a
// real, or a text kept up to `maxLength` characters. A file's writer and its reader walk the
// same table of keys, in its order.
template <class R> struct NvKey {
    const char *key;
    int R::*integer = nullptr;
    double R::*real = nullptr;
    std::string R::*text = nullptr;
    size_t maxLength = NvStore::kBufferSize - 1;

    NvKey(const char *k, int R::*field) : key(k), integer(field) {}
    NvKey(const char *k, double R::*field) : key(k), real(field) {}
    NvKey(const char *k, std::string R::*field, size_t max = NvStore::kBufferSize - 1)
        : key(k), text(field), maxLength(max) {}
};

// Writes one line per key of `keys` with the value of `r`, in table order.
template <class R> void putKeys(NvStore &nv, const R &r, const std::vector<NvKey<R>> &keys) {
    for (const auto &k : keys) {
        if (k.integer)
            nv.PUT_NV_INT(k.key, r.*k.integer);
        else if (k.real)
            nv.PUT_NV_DOUBLE(k.key, r.*k.real);
        else
            nv.PUT_NV_STRING(k.key, (r.*k.text).substr(0, k.maxLength));
    }
}

// Reads every key of `keys` into `r`, in table order: a number whose key is missing reads as
// 0, a text whose key is missing or empty keeps its value.
template <class R> void getKeys(NvStore &nv, R &r, const std::vector<NvKey<R>> &keys) {
    for (const auto &k : keys) {
        if (k.integer)
            r.*k.integer = nv.GET_NV_INT_ROUTINE(k.key);
        else if (k.real)
            r.*k.real = nv.GET_NV_DOUBLE_ROUTINE(k.key);
        else
            nv.GET_NV_STRING(k.key, r.*k.text, k.maxLength);
    }
}

// The file at `path` with the keys of `keys`: 0, or -1 when it cannot be written (`why`,
// when given, then says why; the old file is left as it was).
template <class R>
int writeNvFile(const std::string &path, const R &r, const std::vector<NvKey<R>> &keys,
                std::string *why = nullptr) {
    NvStore nv;
    int result = nv.open(path, "w");
    if (result == 0) {
        putKeys(nv, r, keys);
        result = nv.close();
    }
    if (result != 0 && why)
        *why = nv.error();
    return result;
}

// Reads the file at `path` into `r` (getKeys): 0, or -1 when it cannot be opened (`r` is
// left as it was).
template <class R>
int readNvFile(const std::string &path, R &r, const std::vector<NvKey<R>> &keys) {
    NvStore nv;
    if (nv.open(path, "r") != 0)
        return -1;
    getKeys(nv, r, keys);
    nv.close();
    return 0;
}

// Leading-number parsing of the read routines.
int parseLeadingInt(const std::string &text);
double parseLeadingDouble(const std::string &text);

} // namespace cmn
