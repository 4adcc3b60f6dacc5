#!/usr/bin/env python3
"""Writes the demo firmware's map files under examples/: one RAM layout in the four map and
symbol file formats the debugger reads, the unit-conversion file beside them and a .deg file.

The variables are made up: the two calibration ranges, scalars of 1, 2 and 4 bytes and three
arrays whose names give their element size.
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
BSS_END = 0x0147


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
    return 0


if __name__ == "__main__":
    sys.exit(main())
