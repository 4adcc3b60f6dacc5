#include "settings_store.h"

#include "platform/file_guard.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace cmn {

int NvStore::open(const std::string &path, const char *mode) {
    close();
    error_.clear();
    nvfilename_ = path;
    if (mode[0] == 'r') {
        if (plat::readRegularFile(path, kMaxFileBytes, text_) != 0)
            return -1;
        reading_ = true;
        pos_ = 0;
        return 0;
    }
    // Writing into a FIFO would wait for a reader, into a device would never be read back.
    std::error_code ec;
    if (const std::string why = plat::notRegularFileReason(path);
        std::filesystem::exists(path, ec) && !why.empty()) {
        error_ = path + ": " + why;
        return -1;
    }
    writing_ = true;
    lines_.clear();
    return 0;
}

int NvStore::close() {
    int result = 0;
    if (writing_) {
        // Through a temporary file: a program killed meanwhile leaves the old settings.
        error_ = plat::writeFileDurably(nvfilename_, lines_);
        result = error_.empty() ? 0 : -1;
        writing_ = false;
        lines_.clear();
    }
    reading_ = false;
    text_.clear();
    text_.shrink_to_fit();
    pos_ = 0;
    return result;
}

int NvStore::nextChar() {
    if (!reading_ || pos_ >= text_.size())
        return EOF;
    const int c = static_cast<unsigned char>(text_[pos_++]);
    // A 0xFF byte reads as the end of the file: nothing after it is taken as a setting.
    return c == 0xFF ? EOF : c;
}

int NvStore::PUT_NV_INT(const std::string &key, int value) {
    if (writing_)
        lines_ += "\n" + key + std::to_string(value);
    return 0;
}

int NvStore::PUT_NV_CHAR(const std::string &key, int8_t value) {
    if (writing_)
        lines_ += "\n" + key + std::to_string(static_cast<int>(value));
    return 0;
}

int NvStore::PUT_NV_DOUBLE(const std::string &key, double value) {
    if (writing_) {
        char text[400];
        std::snprintf(text, sizeof text, "%0.02f", value);
        lines_ += "\n" + key + text;
    }
    return 0;
}

int NvStore::PUT_NV_STRING(const std::string &key, const std::string &value) {
    if (writing_) {
        // A value cannot hold a line break: it would end the value when read back.
        lines_ += "\n" + key + value.substr(0, value.find_first_of("\r\n"));
    }
    return 0;
}

int NvStore::STRING_TO_NEXT_SEARCH_SC(const std::string &keyIn) {
    value_.clear();
    if (!reading_)
        return 1;
    const std::string key = keyIn.substr(0, kBufferSize - 1);
    size_t matched = 0;
    while (true) {
        int c = nextChar();
        if (matched == key.size()) {
            // c is the first character of the value.
            while (c != EOF && c != '\n') {
                if (value_.size() < kBufferSize - 1)
                    value_.push_back(static_cast<char>(c));
                c = nextChar();
            }
            // A line break written on Windows in text mode ends with CR LF.
            if (c == '\n' && !value_.empty() && value_.back() == '\r')
                value_.pop_back();
            return value_.empty() ? 2 : 0;
        }
        if (c != EOF && static_cast<char>(c) == key[matched])
            ++matched;
        else
            matched = 0; // the mismatching character is not tried as a new start
        if (c == EOF)
            return 1;
    }
}

int parseLeadingInt(const std::string &text) {
    errno = 0;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

double parseLeadingDouble(const std::string &text) {
    return std::strtod(text.c_str(), nullptr);
}

int NvStore::GET_NV_INT_ROUTINE(const std::string &key) {
    if (!reading_)
        return 0;
    pos_ = 0;
    if (STRING_TO_NEXT_SEARCH_SC(key) != 0)
        return 0;
    return parseLeadingInt(value_);
}

double NvStore::GET_NV_DOUBLE_ROUTINE(const std::string &key) {
    if (!reading_)
        return 0.0;
    pos_ = 0;
    if (STRING_TO_NEXT_SEARCH_SC(key) != 0)
        return 0.0;
    return parseLeadingDouble(value_);
}

int NvStore::GET_NV_STRING(const std::string &key, std::string &destination, size_t maxLength) {
    if (!reading_)
        return 0;
    pos_ = 0;
    if (STRING_TO_NEXT_SEARCH_SC(key) == 0)
        destination = value_.substr(0, maxLength);
    return 0;
}

} // namespace cmn
