#include "map_grammars.h"

#include <cstdio>
#include <functional>
#include <string>

namespace kamsa::dbg {

namespace {

// The file as the readers see it: text up to the first NUL.
std::string_view cString(std::string_view text) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Calls `line` for every line of `text` (without its LF and a CR before it), each cut to
// `maxLength` characters; a line feed at the very end opens no further line.
void forEachLine(std::string_view text, size_t maxLength,
                 const std::function<bool(std::string_view)> &line) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view l = text.substr(pos, end - pos);
        if (!l.empty() && l.back() == '\r' && lf != std::string_view::npos)
            l.remove_suffix(1);
        l = cString(l);
        if (l.size() > maxLength)
            l = l.substr(0, maxLength);
        if (!line(l))
            return;
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
}

std::string columns(std::string_view line, size_t from, size_t count) {
    if (from >= line.size())
        return {};
    return std::string(line.substr(from, count));
}

bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

// A decimal number at the start of `text` after blanks; 0 when there is none.
double readDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    double sign = 1;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        sign = text[i++] == '-' ? -1 : 1;
    double value = 0;
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
            value += (text[i] - '0') * scale;
            digits = true;
        }
    }
    return digits ? sign * value : 0;
}

// ICCAVR columns of one line: address 7..10, name 13.. (cut to the longest name kept).
struct IccColumns {
    std::string address, name;
};
IccColumns iccColumns(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return {columns(line, 7, 4), cutName(line.size() > 13 ? line.substr(13) : "")};
}

// The variable on the line directly above the "__bss_start" line at `markerPos`, when it sits
// at the marker's address and is no linker symbol.
bool variableAboveMarker(std::string_view text, size_t markerPos, SymbolRow &row) {
    const size_t lineStart = text.rfind('\n', markerPos);
    if (lineStart == std::string_view::npos || lineStart == 0)
        return false;
    const size_t lineEnd = text.find('\n', markerPos);
    const IccColumns marker = iccColumns(
        text.substr(lineStart + 1,
                    (lineEnd == std::string_view::npos ? text.size() : lineEnd) - lineStart - 1));
    const size_t prevLf = text.rfind('\n', lineStart - 1);
    const size_t prevStart = prevLf == std::string_view::npos ? 0 : prevLf + 1;
    const IccColumns above = iccColumns(text.substr(prevStart, lineStart - prevStart));
    if (above.name.empty() || above.address.empty() || marker.address.empty() ||
        above.name.rfind("__", 0) == 0 || xtoi(above.address) != xtoi(marker.address))
        return false;
    row.name = above.name;
    row.address = above.address;
    return true;
}

// Where the name `name` stands alone on a line (blanks before it, the line's end after it)
// from `from` on.
size_t findName(std::string_view text, std::string_view name, size_t from) {
    for (size_t at = text.find(name, from); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
        const size_t after = at + name.size();
        const bool startsName = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
        const bool endsLine = after == text.size() || text[after] == '\n' || text[after] == '\r' ||
                              text[after] == ' ' || text[after] == '\t';
        if (startsName && endsLine)
            return at;
    }
    return std::string_view::npos;
}

} // namespace

std::string withLineFeeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            out += '\n'; // a lone CR ends a line
        else
            out += text[i];
    }
    return out;
}

GrammarResult parseIccAvrMap(std::string_view raw) {
    GrammarResult result;
    const std::string_view text = cString(raw);
    // The end marker is the "__bss_end" line after the start marker; names that merely end
    // in "ss_end" are variables.
    const size_t s = findName(text, kBssStart, 0);
    const size_t endLine = s == std::string_view::npos ? s : findName(text, kBssEnd, s);
    if (s == std::string_view::npos || endLine == std::string_view::npos)
        return result;
    // The block ends inside the end marker's name, after its "__b" (so the table keeps its
    // last row, "__b" at the end address, which sizes the variable before it).
    const size_t e = endLine + kBssEnd.size() - kBssEndTail.size();
    result.identified = true;

    SymbolRow first;
    if (variableAboveMarker(text, s, first))
        result.rows.push_back(first);

    // The block starts with the line end of the marker line; a CR before an LF is dropped.
    std::string block;
    const std::string_view between = text.substr(s + kBssStart.size(), e - s - kBssStart.size());
    block.reserve(between.size());
    for (size_t i = 0; i < between.size(); ++i)
        if (!(between[i] == '\r' && i + 1 < between.size() && between[i + 1] == '\n'))
            block += between[i];

    std::string address, name;
    size_t column = 0;
    for (size_t i = 1; i <= block.size(); ++i) {
        const char c = i < block.size() ? block[i] : '\0';
        if (c == '\n' || c == '\0') {
            if (i != 1) {
                SymbolRow row;
                row.name = name;
                row.address = address;
                result.rows.push_back(std::move(row));
            }
            address.clear();
            name.clear();
            column = 0;
            continue;
        }
        if (column >= 7 && column <= 10)
            address += c;
        if (column >= 13 && name.size() < kMaxNameLength)
            name += c;
        ++column;
    }
    sizesFromAddressDifferences(result.rows);
    return result;
}

GrammarResult parseFreescaleMap(std::string_view text) {
    GrammarResult result;
    int state = 0;
    const std::string stars(93, '*');
    forEachLine(text, kMapLineLength, [&](std::string_view line) {
        if (line.empty())
            return true;
        if (state >= 1 && state <= 3 && contains(line, stars))
            return false;
        if (contains(line, kFreescaleObjectList)) {
            state = 1;
            result.identified = true;
            return true;
        }
        if (state == 1 || state == 2) { // the column heading and its underline
            ++state;
            return true;
        }
        if (state != 3)
            return true;
        SymbolRow row;
        row.address = columns(line, 46, 5);
        if (xtoi(row.address) >= 0xFFFF)
            return true;
        const size_t five = line.find("     ");
        if (five != std::string_view::npos) {
            const size_t from = five + 5;
            const size_t six = line.find("      ");
            if (six == std::string_view::npos)
                row.name = cutName(line.substr(std::min(from, line.size())));
            else if (six > from)
                row.name = cutName(line.substr(from, six - from));
        }
        row.sizeText = columns(line, 63, 7);
        row.size = readDecimal(row.sizeText);
        row.typeLabel = typeLabelForSize(row.size);
        result.rows.push_back(std::move(row));
        return true;
    });
    return result;
}

GrammarResult parseCcsSym(std::string_view text) {
    GrammarResult result;
    result.identified = true;
    forEachLine(text, kSymLineLength, [&](std::string_view line) {
        if (contains(line, kCcsRomAllocation) || line.size() < 2)
            return false;
        const char f = line[0];
        if (!((f >= '0' && f <= '9') || (f >= 'A' && f <= 'F')))
            return true;
        int state = 0;
        std::string token, name;
        int64_t start = 0;
        double size = 1;
        int bit = kNoBit;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (state == 0) {
                if (c == ' ') {
                    start = xtoi(token);
                    size = 1;
                    state = 2;
                } else if (c == '-') {
                    start = xtoi(token);
                    token.clear();
                    state = 1;
                } else if (c == '.') {
                    start = xtoi(token);
                    size = kBitSize;
                    // The bit number is the next character's value above '0', kept in a byte.
                    const char b = i + 1 < line.size() ? line[i + 1] : '\0';
                    bit = static_cast<uint8_t>(b - '0');
                    ++i;
                    state = 2;
                } else {
                    token += c;
                }
            } else if (state == 1) {
                if (c == ' ') {
                    size = static_cast<double>(static_cast<int64_t>(xtoi(token)) + 1 - start);
                    state = 2;
                } else {
                    token += c;
                }
            } else if (c == ' ') {
                name.clear();
            } else if (name.size() < kMaxNameLength) {
                name += c;
            }
        }
        // A line that ends inside its address field: the field as far as it goes.
        if (state == 0) {
            start = xtoi(token);
            size = 1;
        } else if (state == 1) {
            size = static_cast<double>(static_cast<int64_t>(xtoi(token)) + 1 - start);
        }
        SymbolRow row;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(start));
        row.address = buf;
        row.name = name;
        row.size = size;
        row.sizeText = formatSize(size);
        row.bit = bit;
        row.typeLabel = typeLabelForSize(size);
        result.rows.push_back(std::move(row));
        return true;
    });
    return result;
}

GrammarResult parseC30Map(std::string_view text) {
    GrammarResult result;
    forEachLine(text, kMapLineLength, [&](std::string_view line) {
        if (line.empty())
            return true;
        if (contains(line, kC30ByName))
            return false;
        if (contains(line, kC30ByAddress)) {
            result.identified = true;
            return true;
        }
        if (!result.identified)
            return true;
        SymbolRow row;
        row.address = columns(line, 22, 4);
        row.name = cutName(line.size() > 45 ? line.substr(45) : "");
        result.rows.push_back(std::move(row));
        return true;
    });
    sizesFromAddressDifferences(result.rows);
    return result;
}

GrammarResult parseMap(MapGrammar grammar, std::string_view raw) {
    const std::string text = withLineFeeds(raw);
    switch (grammar) {
    case MapGrammar::IccAvr:
        return parseIccAvrMap(text);
    case MapGrammar::Freescale:
        return parseFreescaleMap(text);
    case MapGrammar::Ccs:
        return parseCcsSym(text);
    case MapGrammar::C30:
        return parseC30Map(text);
    }
    return {};
}

const char *grammarName(MapGrammar grammar) {
    switch (grammar) {
    case MapGrammar::IccAvr:
        return "iccavr";
    case MapGrammar::Freescale:
        return "freescale";
    case MapGrammar::Ccs:
        return "ccs";
    case MapGrammar::C30:
        return "c30";
    }
    return "";
}

} // namespace kamsa::dbg
