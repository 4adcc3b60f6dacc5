/*
 * Lays out the calibrator's editing windows as plain data and carries out the group edit on their
 * fields. applyGroupEdit settles which series the answer addresses, then the operator, then the
 * numbers, and checks its reasons for refusal before it touches a field, so a refused answer
 * leaves the window as it was. New values pass through ValueField::set, which limits them, and the
 * counts and range in the result feed limitedText.
 */
#include "calib_windows.h"

#include "line_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kamsa::cal {

const char *const kGroupEditPrompt =
    "Enter the Math function\nOperators:= + - * / and followed by the number\n\nexample:\n=100  "
    "To fill 100\n*2.53 To multiply all by 2.53\n-10   To reduce 10\n+3.2  To add 3.2\n/6.32 To "
    "divide by 6.32\n\nTo change the xgrid in Curve or Map, use the following syntax\nx=1000,2000 "
    " This will put x grid from 1000 to 2000 with uniform distribution\nAlso possible: x=+10    "
    "x=-1.05    x=*2.3     x=/4\n\nTo change the ygrid in Map use the following syntax\ny=1000,"
    "2000  This will put y grid from 1000 to 2000 with uniform distribution\nAlso possible: y=+10 "
    "   y=-1.05    y=*2.3     y=/4";

Position parameterPosition(int index) {
    // Index 50 and above become 49, which is column 9, row 4; a negative index becomes 0.
    index = std::clamp(index, 0, kMaxParameterPositions - 1);
    return {index / kParametersPerColumn, index % kParametersPerColumn};
}

int parameterColumns(int fields) {
    if (fields <= 0)
        return 1;
    // The last field decides: 12 fields end at index 11 in column 2, so there are 3 columns. The
    // clamp keeps the answer at 10 or less.
    return parameterPosition(fields - 1).column + 1;
}

Position mapValuePosition(int k, int ny) {
    // Guards the division below; with ny = 3, element 7 stands in column 2, row 1.
    if (ny <= 0)
        return {k, 0};
    return {k / ny, k % ny};
}

namespace {

std::string sourceText(const char *prefix, const std::string &name, int count) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%d]", count);
    return prefix + name + buf;
}

} // namespace

std::string curveXText(const CalibWindow &w) {
    return sourceText("X=", w.source[1], w.count[1]);
}

std::string curveYText(const CalibWindow &w) {
    return sourceText("Y=", w.source[2], w.count[2]);
}

std::string mapHeaderText(const CalibWindow &w) {
    return sourceText("X=", w.source[1], w.count[1]) + "     " +
           sourceText("Y=", w.source[2], w.count[2]) + "      " +
           sourceText("Z=", w.source[3], w.count[3]);
}

namespace {

enum class Op { None, Add, Multiply, Divide, Fill };

// The numbers of an answer: pieces between ",", "|" or line feeds, each made of its digits,
// points and minus signs; a piece without a digit is no number.
std::vector<double> answerNumbers(std::string_view text) {
    std::vector<double> out;
    std::string piece;
    bool digit = false;
    auto close = [&] {
        if (digit)
            out.push_back(leadingNumber(piece));
        piece.clear();
        digit = false;
    };
    // Characters other than digits, points, minus signs and the separators are skipped without
    // ending the piece, so "1 000" gives 1000 and a plus sign has no effect.
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            piece.push_back(c);
            digit = true;
        } else if (c == '.' || c == '-') {
            piece.push_back(c);
        } else if (c == ',' || c == '|' || c == '\n') {
            close();
        }
    }
    close();
    return out;
}

} // namespace

GroupEditResult applyGroupEdit(CalibWindow &window, std::string_view answer) {
    GroupEditResult r;
    std::string lower(answer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool hasThird = window.seriesCount(3) > 0;
    // An answer that holds both markers goes to the x grid, since "x=" is looked for first.
    size_t marker = lower.find("x=");
    bool throughMarker = false;
    if (marker != std::string::npos) {
        r.series = 1;
        throughMarker = true;
    } else {
        marker = lower.find("y=");
        r.series = marker != std::string::npos || !hasThird ? 2 : 3;
        // Marks an answer for a grid, where a bare number is refused below. In a window without a
        // third series "y=" addresses the curve's own values, so "y=5" fills them with 5.
        throughMarker = marker != std::string::npos && hasThird;
    }
    // What follows the series marker holds the operation.
    const std::string rest = marker == std::string::npos ? lower : lower.substr(marker + 2);

    Op op = Op::None;
    if (rest.find('=') != std::string::npos) {
        op = Op::Fill;
    } else {
        // Each test overrides the one before: "*-2" is first taken as Add, then as Multiply, and
        // the number keeps its minus, so the values are multiplied by -2.
        if (rest.find('+') != std::string::npos)
            op = Op::Add;
        if (rest.find('-') != std::string::npos)
            op = Op::Add; // the minus stays with the number
        if (rest.find('*') != std::string::npos)
            op = Op::Multiply;
        if (rest.find('/') != std::string::npos || rest.find('%') != std::string::npos)
            op = Op::Divide;
    }
    // For a fill, the text before the equals sign is dropped, so digits there cannot count as the
    // number.
    const std::vector<double> numbers =
        answerNumbers(op == Op::Fill ? std::string_view(rest).substr(rest.find('=') + 1) : rest);
    const int count = window.seriesCount(r.series);

    if (numbers.empty()) {
        r.why = "The answer holds no number: nothing was changed.";
        return r;
    }
    if (count == 0) {
        r.why = "The window has no values to change.";
        return r;
    }
    // Two numbers take precedence over the operator, and a third or later one is ignored. Over 4
    // elements, 1000 and 2000 give 1000, 1333.3, 1666.7 and 2000; a single element is refused
    // because count - 1 would be zero.
    if (numbers.size() >= 2) {
        if (count < 2) {
            r.why = "Two numbers spread a series over its elements, but this series has only "
                    "one: nothing was changed.";
            return r;
        }
        const double a = numbers[0], b = numbers[1];
        int i = 0;
        for (auto &f : window.fields)
            if (f.series == r.series) {
                r.limited += f.set(a + i * (b - a) / (count - 1)) ? 1 : 0;
                r.min = f.min;
                r.max = f.max;
                ++i;
            }
        r.values = i;
        r.changed = true;
        return r;
    }
    const double a = numbers[0];
    // Checked ahead of the loop, so no field has changed when the answer is refused.
    if (op == Op::Divide && a == 0) {
        r.why = "Division by zero: nothing was changed.";
        return r;
    }
    // Filling a grid with one number would give all its points the same value. "x==5" still does
    // so, as its second equals sign selects Fill.
    if (op == Op::None && throughMarker) {
        r.why = "A single number for the grid needs an operator (x=+10, x=*2, ...): nothing was "
                "changed.";
        return r;
    }
    for (auto &f : window.fields) {
        if (f.series != r.series)
            continue;
        double v = a;
        switch (op) {
        case Op::Add:
            v = f.value + a;
            break;
        case Op::Multiply:
            v = f.value * a;
            break;
        case Op::Divide:
            v = f.value / a;
            break;
        case Op::Fill:
        case Op::None:
            break;
        }
        r.limited += f.set(v) ? 1 : 0;
        r.min = f.min;
        r.max = f.max;
        ++r.values;
    }
    r.changed = true;
    return r;
}

std::string limitedText(const GroupEditResult &r) {
    if (r.limited == 0)
        return {};
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d of %d values limited to %g..%g", r.limited, r.values, r.min,
                  r.max);
    return buf;
}

std::string detailsText(const Variable_Details &d, int index, double increment, int startAddress,
                        int size) {
    const int width = d.width();
    // With a start of 0x100 and width 2, index 3 gives 0x106, and the last line shows 0x106 -
    // 0x107.
    const int element = startAddress + index * width;
    // The names are counted once and the unit twice, as they appear in the format; the fixed part
    // is for the rest. snprintf cuts off what would not fit.
    std::vector<char> buf(1024 + d.name.size() + d.longName.size() + 2 * d.unit.size());
    std::snprintf(buf.data(), buf.size(),
                  "From Variable.umr file:\n--------------------------\n\nVariable Name: "
                  "%s\nLong Name: %s\nData Type: %s\nGrid Index(for Curve&Map): %d (from "
                  "0)\nDecimal Range: %0.0f to %0.0f\t\t\nPhysical Range: %0.3f to %0.3f "
                  "%s\nPrecision: %0.0f \nResolution(Perbit value): %0.6f %s \n\n\nFrom *.m(a)p "
                  "file:\n----------------------\n\nVariable start Address: 0x%x \nVariable "
                  "size: %d\t\t\n\nAddress: 0x%x - 0x%x",
                  d.name.c_str(), d.longName.c_str(), d.datatypeName().c_str(), index, d.decmin,
                  d.decmax, d.phymin, d.phymax, d.unit.c_str(), d.decpoint, increment,
                  d.unit.c_str(), static_cast<unsigned>(startAddress), size,
                  static_cast<unsigned>(element), static_cast<unsigned>(element + width - 1));
    return buf.data();
}

} // namespace kamsa::cal
