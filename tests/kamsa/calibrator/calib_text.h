// Small dataset and variable files written on the spot for the calibrator's tests.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

// A variable.umr record.
inline std::string varRecord(const std::string &name, double datatype, double decmin, double decmax,
                             double phymin, double phymax, double decpoint,
                             const std::string &unit = "V") {
    // A record over 511 characters would be cut and lose its end line. The name goes in twice, so
    // long names count double.
    char buf[512];
    // 17 digits let each double read back unchanged. 4294967295 is written in full, while -12.8
    // appears as -12.800000000000001.
    std::snprintf(buf, sizeof buf,
                  "<start>\n<Variable>= %s\n<Longname>= %s long\n<Datatype>= %.17g\n"
                  "<decmin>= %.17g\n<decmax>= %.17g\n<phymin>= %.17g\n<phymax>= %.17g\n"
                  "<decpoint>= %.17g\n<unit>= %s\n<end>\n",
                  name.c_str(), name.c_str(), datatype, decmin, decmax, phymin, phymax, decpoint,
                  unit.c_str());
    return buf;
}

// A dataset record of a single parameter.
inline std::string paraRecord(const std::string &label, const std::string &source,
                              const std::string &value, const std::string &secure = "0",
                              const std::string &function = "Grid") {
    // The value and the secure level go in as the text given, without a check, so a test can also
    // write a record with a bad value.
    return "<start>\n<Label>= " + label + "\n<LongName>= " + label + " long\n<type>= PARA\n" +
           "<Secure>= " + secure + "\n<function>= " + function + "\n<source1>= " + source +
           "\n<data1>= " + value + "\n<end>\n";
}

inline std::string curveRecord(const std::string &label, const std::string &x,
                               const std::string &xs, const std::string &y, const std::string &ys,
                               const std::string &function = "Wind") {
    // Secure is fixed at 0 here, unlike in the other two records with data. xs and ys are comma
    // lists for the two axes and should hold equally many points, as in "10.0,20.0," with
    // "0,100,".
    return "<start>\n<Label>= " + label + "\n<LongName>= " + label + " long\n<type>= CURVE\n" +
           "<Secure>= 0\n<function>= " + function + "\n<source1>= " + x + "\n<data1>= " + xs +
           "\n<source2>= " + y + "\n<data2>= " + ys + "\n<end>\n";
}

inline std::string mapRecord(const std::string &label, const std::string &x, const std::string &xs,
                             const std::string &y, const std::string &ys, const std::string &z,
                             const std::string &zs, const std::string &secure = "0") {
    // Three pairs of source and data, numbered in the order x, y, z; the function is fixed as
    // Maps.
    return "<start>\n<Label>= " + label + "\n<LongName>= " + label + " long\n<type>= MAP\n" +
           "<Secure>= " + secure + "\n<function>= Maps\n<source1>= " + x + "\n<data1>= " + xs +
           "\n<source2>= " + y + "\n<data2>= " + ys + "\n<source3>= " + z + "\n<data3>= " + zs +
           "\n<end>\n";
}

inline std::string spaceRecord(const std::string &label) {
    // Has no source, data or secure line, so it names no variable of the firmware.
    return "<start>\n<Label>= " + label + "\n<type>= SPACE\n<end>\n";
}

} // namespace testsupport
