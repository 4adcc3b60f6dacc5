#!/usr/bin/env python3
"""Writes a demo measurement file as the recorder saves one: the description block, the
heading and one line per frame at a 100 ms raster (a minute of a made-up inverter start:
DC voltage, AC power, a temperature, a raw counter, a run flag and a fault bit).

  scripts/make_demo_recording.py OUT.csv [ROWS]
"""
import math
import sys


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) == 3 else 600
    lines = [
        "/*Des_Start",
        "Measure File: " + out,
        "Measured on:15-12-2026 @10:42:07",
        "Map File:demo_firmware.mp",
        "Deg file:demo_firmware.deg",
        "Errors:0 , 0      Duration:%0.2fsec" % (rows * 0.1),
        "Set Rate:100ms       Measured Rate:100ms",
        "",
        "User comment:",
        "Start-up of the demo inverter at full sun",
        "Des_End*/",
        "Time,Udc (adc1),Pac,Temp1,_Heartbeat,_flagRun,B_Fault,",
    ]
    for r in range(rows):
        t = r * 0.1
        running = 5.0 <= t < 48.0
        udc = 380.0 + 40.0 * (1 - math.exp(-t / 4.0)) - (25.0 if running else 0.0)
        udc += 2.5 * math.sin(t * 3.1)
        pac = 0.0
        if running:
            pac = min(2500.0, (t - 5.0) * 180.0) + 60.0 * math.sin(t * 0.9)
        temp = 25.0 + 0.35 * t + 0.8 * math.sin(t * 0.4)
        fault = 1 if 47.5 <= t < 52.0 else 0
        lines.append("%0.02f,%0.1f,%0.0f,%0.2f,%d,%d,%d," % (
            t, udc, pac, temp, r % 256, 1 if running else 0, fault))
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
