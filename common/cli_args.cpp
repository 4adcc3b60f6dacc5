/*
 * Splits option words and walks a command line: next() sets the current word, and value() may then
 * consume the one after it.
 */
#include "cli_args.h"

namespace cmn {

OptionWord splitOptionWord(const std::string &word) {
    // Splits at the first '=': "--a=b=c" gives "--a" and "b=c", while "-x=1" stays whole.
    if (word.rfind("--", 0) == 0) {
        const auto eq = word.find('=');
        if (eq != std::string::npos)
            return {word.substr(0, eq), word.substr(eq + 1)};
    }
    return {word, std::nullopt};
}

bool ArgReader::next() {
    if (index_ >= words_.size())
        return false;
    current_ = splitOptionWord(words_[index_++]);
    return true;
}

std::optional<std::string> ArgReader::value() {
    if (current_.value)
        return current_.value;
    if (index_ >= words_.size())
        return std::nullopt;
    return words_[index_++];
}

std::string argumentErrorLine(const std::string &program, const std::string &problem) {
    return program + ": " + problem + " (see " + program + " --help)";
}

} // namespace cmn
