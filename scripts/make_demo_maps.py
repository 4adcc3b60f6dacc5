#!/usr/bin/env python3
"""Writes the demo firmware's map files under examples/: one RAM layout in the four map and
symbol file formats the debugger reads, the unit-conversion file beside them and a .deg file.

The variables are made up: the two calibration ranges, scalars of 1, 2 and 4 bytes and three
arrays whose names give their element size, then the calibration variables.

It also writes the calibrator's files of the demo firmware: a folder per variant beside the
map file (the production panel's variant labels) with a "DataSet.txt" and a "variable.umr",
both with their secure footer.
"""
import os
import sys

# name, address, size (bytes); in address order, no gaps.
VARIABLES = [
    ("_nvrange1", 0x0100, 16),
    ("_nvrange2", 0x0110, 16),
    ("_Mode", 0x0120, 1),
    ("_Flags", 0x0121, 1),
    ("_Temp1", 0x0122, 2),
    ("_Udc", 0x0124, 2),
    ("_Pac", 0x0126, 2),
    ("_EnergyTotal", 0x0128, 4),
    ("_OperatingSeconds", 0x012C, 4),
    ("_Adc_uw", 0x0130, 8),
    ("_Buffer_uc", 0x0138, 6),
    ("_Counters_ul", 0x013E, 8),
    ("_Heartbeat", 0x0146, 1),
]

# Calibration variables after the others: name, size, and the variable.umr record
# (datatype, decmin, decmax, phymin, phymax, decpoint, unit, long name).
CALIBRATION = [
    ("_Kp_Iac", 2, (2, 0, 1000, 0, 100, 1, "%", "Current controller proportional gain")),
    ("_Ki_Iac", 2, (2, 0, 10000, 0, 10, 3, "1/s", "Current controller integral gain")),
    ("_Udc_Max", 2, (2, 0, 65535, 0, 655.35, 2, "V", "Highest DC voltage")),
    ("_Energy_Limit", 4, (4, 0, 4294967295, 0, 4294967295, 0, "Wh", "Energy counter limit")),
    ("_Pt1_Wind", 2, (2, 0, 60000, 0, 60, 3, "s", "Wind voltage filter time")),
    ("_Iac_Offset", 1, (1, -128, 127, -12.8, 12.7, 1, "A", "AC current offset")),
    ("_Service_Mode", 1, (1, 0, 255, 0, 255, 0, "", "Service mode")),
    ("_Cosphi_Kap", 1, (1, 0, 100, 0, 1, 2, "", "Capacitive cos phi limit")),
    ("_WindKl_x", 16, (2, 0, 1000, 0, 100, 1, "V", "Wind characteristic voltages")),
    ("_WindKl_y", 16, (2, 0, 5000, 0, 5000, 0, "W", "Wind characteristic powers")),
    ("_Cosphi_x", 12, (2, 0, 1000, 0, 100, 1, "%Pn", "Cos phi characteristic powers")),
    ("_Cosphi_y", 6, (1, -100, 100, -1, 1, 2, "", "Cos phi characteristic values")),
    ("_Derate_x", 8, (2, 0, 1000, -40, 60, 1, "degC", "Derating temperatures")),
    ("_Derate_y", 6, (2, 0, 6000, 0, 600, 1, "V", "Derating DC voltages")),
    ("_Derate_z", 12, (1, 0, 100, 0, 100, 0, "%", "Derating power limits")),
]
_addr = 0x0147
for _name, _size, _ in CALIBRATION:
    VARIABLES.append((_name, _addr, _size))
    _addr += _size
BSS_END = _addr


def mp_file():
    """Newer linker style: the first bss variable sits on the line above __bss_start."""
    out = [
        "Linker map of demo_firmware",
        "",
        "Area                               Addr   Size   Decimal Bytes (Attributes)",
        "--------------------------------   ----   ----   ------- ----- ------------",
        "data                               0100   0047 =     71. bytes (rel,con)",
        "",
        "      Addr  Global Symbol",
        "      ----  --------------------------------",
        "       0060  __data_start",
        "       0100  __data_end",
    ]
    first = VARIABLES[0]
    out.append("       %04X  %s" % (first[1], first[0]))
    out.append("       %04X  __bss_start" % first[1])
    for name, addr, _ in VARIABLES[1:]:
        out.append("       %04X  %s" % (addr, name))
    out.append("       %04X  __bss_end" % BSS_END)
    out.append("       %04X  __heap_start" % BSS_END)
    out.append("")
    return "\r\n".join(out) + "\r\n"


def freescale_file():
    out = [
        "*" * 93,
        "STARTUP SECTION",
        "  Entry point: 0xC000 (_Startup)",
        "*" * 93,
        "OBJECT LIST SORTED BY ADDRESS",
        "     Name                                    Addr   hSize   dSize     Ref    Section   RLIB",
        "     ---------------------------------------------------------------------------------------",
    ]
    for name, addr, size in VARIABLES:
        line = "     " + name
        line = line.ljust(46) + ("%5X" % addr)
        line = line.ljust(55) + ("%6X" % size)
        line = line.ljust(63) + ("%7d" % size)
        line += "       1     .bss"
        out.append(line)
    # Flash objects lie above 0xFFFF and are no RAM variables.
    line = "     _Startup".ljust(46) + "1C000"
    out.append(line.ljust(55) + "    40" + "     64".rjust(15))
    out.append("*" * 93)
    out.append("UNUSED-OBJECTS SECTION")
    return "\r\n".join(out) + "\r\n"


def sym_file():
    out = ["RAM Allocation:"]
    for name, addr, size in VARIABLES:
        field = "%03X" % addr if size == 1 else "%03X-%03X" % (addr, addr + size - 1)
        out.append("%-12s%s" % (field, name))
    out.append("ROM Allocation:")
    out.append("0000  @const_table")
    return "\r\n".join(out) + "\r\n"


def c30_file():
    out = [
        "Program Memory  [Origin = 0x200, Length = 0x2aa00]",
        "",
        "External Symbols in Data Memory (by address):",
    ]
    for name, addr, _ in VARIABLES:
        out.append(("%20s0x%04x" % ("", addr)).ljust(44) + name)
    out.append(("%20s0x%04x" % ("", BSS_END)).ljust(44) + "__bss_end")
    out.append("")
    out.append("External Symbols in Data Memory (by name):")
    for name, addr, _ in sorted(VARIABLES):
        out.append(("%20s0x%04x" % ("", addr)).ljust(44) + name)
    return "\r\n".join(out) + "\r\n"


CONVERSIONS = [
    ("Temp1", "Temperature", 0, 1023, -40, 125, "degC", 1),
    ("Udc", "DC voltage", 0, 65535, 0, 655.35, "V", 2),
    ("Pac", "AC power", 0, 10000, 0, 10, "kW", 3),
]


def conversion_file():
    out = []
    for src, tgt, x1, x2, y1, y2, unit, dec in CONVERSIONS:
        out += ["<start>", "source=" + src, "target=" + tgt, "x1val=%g" % x1, "x2val=%g" % x2,
                "y1val=%g" % y1, "y2val=%g" % y2, "unit=" + unit, "decpoint=%d" % dec, "<end>", ""]
    return "\r\n".join(out)


def deg_file():
    names = ["\033fg0000FFTemperature (Temp1)", "\033fg0000FFDC voltage (Udc)", "_Mode", "_Pac",
             "_EnergyTotal", "_Adc_uw"]
    t = "\n/* Machine Generated file */"
    t += "\n/* Debugger File List: Format v1.1.0 / 18-Jan-2012 */"
    t += "\n/* Load the map file or sym file before using *.Deg file */\n\n"
    for tag, value in (("1", 500), ("2", 1000), ("3", 0), ("3", 1), ("4", 0), ("5", 0)):
        t += "\n\n/*CONST_DEBUGGERPLOT_%s_START*/%d/*CONST_DEBUGGERPLOT_%s_END*/" % (tag, value, tag)
    for k, name in enumerate(names, 1):
        t += "\n\n/*VAR%d_START*/%s/*VAR%d_END*/" % (k, name, k)
    return t


# The secure code of the calibrator's files (kamsa/calibrator/secure_code.h holds the rule):
# an unsigned 32-bit sum from the seed over every byte of the lines from the first "<start>"
# line on, each byte adding (its signed 8-bit value + 257) * (its position in the line + 1),
# up to the first "<SecureFile>=" line. A file without a "<start>" line counts whole.
SECURE_SEED = 0x5A17C3E5


def secure_code(text):
    data = text.encode("latin-1")
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    code_from_start, whole, counting = SECURE_SEED, SECURE_SEED, False
    for line in lines:
        if line.endswith(b"\r"):
            line = line[:-1]
        if b"<securefile>=" in line.lower():
            break
        if not counting and b"<start>" in line.lower():
            counting = True
        term = 0
        for i, b in enumerate(line):
            signed = b - 256 if b >= 128 else b
            term += (signed + 257) * (i + 1)
        if counting:
            code_from_start = (code_from_start + term) & 0xFFFFFFFF
        whole = (whole + term) & 0xFFFFFFFF
    return code_from_start if counting else whole


def with_footer(text):
    c = secure_code(text)
    derived = [c, (c + 0x2F1D) & 0xFFFFFFFF, (c + 0x6A09E667) & 0xFFFFFFFF, c // 7,
               (c + 0xBB67AE85) & 0xFFFFFFFF, (c // 7 + 0x3C6EF372) & 0xFFFFFFFF]
    return text + "\r\n<SecureFile>=" + ",".join(str(v) for v in derived) + "\r\n"


def num(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def variable_file():
    out = ["Variable file of demo_firmware", "", "One record per calibration variable.", ""]
    for name, _, (dt, dmin, dmax, pmin, pmax, dp, unit, long_name) in CALIBRATION:
        out += ["<start>", "<Variable>= " + name, "<Longname>= " + long_name,
                "<Datatype>= %d" % dt, "<decmin>= " + num(dmin), "<decmax>= " + num(dmax),
                "<phymin>= " + num(pmin), "<phymax>= " + num(pmax), "<decpoint>= %d" % dp,
                "<unit>= " + unit, "<end>", ""]
    return with_footer("\r\n".join(out))


def values(vals, dp):
    return "".join(("%." + str(dp) + "f,") % v for v in vals)


# The variants of the demo bus's devices (type 1 class 5, type 2 class 6, type 3 class 5)
# and one more solar class; each gets values of its own.
VARIANTS = [("005_70V", 1.0), ("006_48V", 1.2), ("005_48V", 0.8), ("003_35V", 0.9)]


def dataset_file(variant, k):
    def rec(label, long_name, kind, secure, function, *sources):
        r = ["<start>", "<Label>= " + label]
        if kind != "SPACE":
            r += ["<LongName>= " + long_name]
        r += ["<type>= " + kind]
        if kind != "SPACE":
            r += ["<Secure>= %s" % secure, "<function>= " + function]
            for i, (src, data) in enumerate(sources, 1):
                r += ["<source%d>= %s" % (i, src), "<data%d>= %s" % (i, data)]
        return r + ["<end>", ""]

    wind_x = [10 + 10 * i for i in range(8)]
    wind_y = [round(min(5000, 0.9 * k * (x - 10) ** 2)) for x in wind_x]
    out = ["DataSet of demo_firmware, variant " + variant,
           "Written by scripts/make_demo_maps.py", ""]
    out += rec("KP_CURRENT", "Current controller proportional gain", "PARA", 0, "Current control",
               ("_Kp_Iac", "%.1f" % (12.5 * k)))
    out += rec("KI_CURRENT", "Current controller integral gain", "PARA", 1, "Current control",
               ("_Ki_Iac", "%.3f" % (0.85 * k)))
    out += rec("IAC_OFFSET", "AC current offset", "PARA", 0, "Current control",
               ("_Iac_Offset", "%.1f" % (-0.4 * k)))
    out += rec("SPACE_1", "", "SPACE", 0, "")
    out += rec("UDC_MAX", "Highest DC voltage", "PARA", 2, "Grid", ("_Udc_Max", "%.2f" % (95.0 * k)))
    out += rec("ENERGY_LIMIT", "Energy counter limit", "PARA", 0, "Grid",
               ("_Energy_Limit", "4000000000"))
    out += rec("D_COSPHIKAP", "Capacitive cos phi limit", "PARA", 0, "Grid",
               ("_Cosphi_Kap", "0.90"))
    out += rec("D_COSPHISOL_KL", "Cos phi over power", "CURVE", 0, "Grid",
               ("_Cosphi_x", values([0, 20, 40, 60, 80, 100], 1)),
               ("_Cosphi_y", values([1, 1, 1, 0.98, 0.95, 0.9], 2)))
    out += rec("SERVICE_MODE", "Service mode (factory only)", "PARA", 9, "Service",
               ("_Service_Mode", "0"))
    out += rec("SPACE_2", "", "SPACE", 0, "")
    out += rec("Z_PT1WINDUSOL", "Wind voltage filter time", "PARA", 0, "Wind",
               ("_Pt1_Wind", "%.3f" % (2.5 * k)))
    out += rec("U_WIND_KL", "Wind characteristic: power over voltage", "CURVE", 1, "Wind",
               ("_WindKl_x", values(wind_x, 1)), ("_WindKl_y", values(wind_y, 0)))
    out += rec("P_DERATING_KF", "Power derating over temperature and DC voltage", "MAP", 2,
               "Derating", ("_Derate_x", values([20, 40, 50, 60], 1)),
               ("_Derate_y", values([100, 300, 500], 1)),
               ("_Derate_z", values([100, 100, 100, 100, 100, 90, 90, 80, 70, 60, 50, 40], 0)))
    return with_footer("\r\n".join(out))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    files = {
        "demo_firmware.mp": mp_file(),
        "demo_firmware.map": freescale_file(),
        "demo_firmware.sym": sym_file(),
        "demo_firmware_c30.map": c30_file(),
        "umrechnung.txt": conversion_file(),
        "demo_firmware.deg": deg_file(),
    }
    for name, text in files.items():
        with open(os.path.join(root, name), "w", newline="") as f:
            f.write(text)
    for k, (variant, factor) in enumerate(VARIANTS):
        folder = os.path.join(root, variant)
        os.makedirs(folder, exist_ok=True)
        for name, text in (("DataSet.txt", dataset_file(variant, factor)),
                           ("variable.umr", variable_file())):
            with open(os.path.join(folder, name), "w", newline="", encoding="latin-1") as f:
                f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
