// Small helpers the command-line programs share: "--name=value" taken like "--name value",
// and the one-line answer to a bad argument.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cmn {

// One word of a command line: "--com=3" is {"--com", "3"}; "--com" and "file.hex" carry no
// value of their own.
struct OptionWord {
    std::string name;
    std::optional<std::string> value;
};
OptionWord splitOptionWord(const std::string &word);

// Walks the words of a command line, handing out option values whether they are written
// "--name value" or "--name=value".
class ArgReader {
public:
    explicit ArgReader(std::vector<std::string> words) : words_(std::move(words)) {}
    // Moves to the next word; false at the end.
    bool next();
    // The current word's option name (or the whole word when it is no option).
    const std::string &name() const { return current_.name; }
    // The current option's value: its "=value" part, else the next word (consumed).
    std::optional<std::string> value();
    // True when the current word carried "=value" (a switch must not).
    bool hasInlineValue() const { return current_.value.has_value(); }
    // True when the current word looks like an option ("-x", "--name").
    bool isOption() const { return current_.name.size() > 1 && current_.name[0] == '-'; }

private:
    std::vector<std::string> words_;
    size_t index_ = 0;
    OptionWord current_;
};

// The single line a program prints for a bad argument: "bzflash: --com needs a port number
// (see bzflash --help)".
std::string argumentErrorLine(const std::string &program, const std::string &problem);

} // namespace cmn
