#!/usr/bin/env bash
# Runs the programs against the device simulator.
#   scripts/demo.sh          Kamsa on a bus of simulated inverters
#   scripts/demo.sh burnix   Burnix in plug-in mode on a simulated control board
#   scripts/demo.sh network  Kamsa's network center and data logger on a bus of five inverters
#   scripts/demo.sh mqtt     the same, publishing to a local mosquitto broker (switch "MQTT" on);
#                            what the broker gets is printed by mosquitto_sub
#   scripts/demo.sh mero     Burnix with a simulated MERO inverter (choose "MERO-Konsole")
#   scripts/demo.sh zilo     the same with a ZILO inverter
#   scripts/demo.sh kuro     Burnix with a simulated KURO inverter (choose "KURO-Konsole")
#   scripts/demo.sh display  Burnix with a simulated display board that talks with its
#                            inverter (choose "Display-Konsole", switch the monitor on)
#   scripts/demo.sh debugger Kamsa with the demo firmware's map file and .deg file loaded
#   scripts/demo.sh inspector Kamsa's frame inspector on a bus with faulty inverters
#   scripts/demo.sh calib    Kamsa's calibrator with the demo firmware's datasets
#   scripts/demo.sh analyzer Kamsa's data analyzer with a recorded measurement
#   scripts/demo.sh station  bzflash flashing three simulated boards at once (no display needed)
# The simulator's pseudo-terminal is registered as COM1 in the demo folder (demo-run/).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
WHAT=${1:-kamsa}

if [ "$WHAT" != station ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display (DISPLAY is not set); run it on a desktop, or under a virtual one: xvfb-run -a scripts/demo.sh $WHAT" >&2
  exit 2
fi

scripts/setup-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
case "$WHAT" in
  burnix) TARGETS="kamsa invsim burnix bzflash" ;;
  mero|zilo|kuro|display) TARGETS="burnix invsim" ;;
  station) TARGETS="invsim bzflash" ;;
  calib) TARGETS="kamsa kamsa-cli invsim" ;;
  mqtt) TARGETS="kamsa kamsa-cli invsim" ;;
  *) TARGETS="kamsa invsim" ;;
esac
cmake --build "$BUILD_DIR" -j "$(nproc 2>/dev/null || echo 2)" --target $TARGETS
BIN="$ROOT/$BUILD_DIR/bin"

DEMO="$ROOT/demo-run"
mkdir -p "$DEMO"
cd "$DEMO"

SIM_PID="" # the simulators started, separated by spaces
cleanup() {
  for pid in $SIM_PID; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
}
trap cleanup EXIT INT TERM

case "$WHAT" in
  kamsa)
    # Three inverters on COM1: a solar (ID 1), a wind (ID 2) and a battery type (ID 3).
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1,2,3 </dev/null &
    SIM_PID=$!
    sleep 0.5
    # A first start gets settings that keep the search short (IDs 0..10, 0.05 s each) and
    # print every frame on this terminal; Kamsa tries COM1 first and connects at once.
    if [ ! -f Kamsa.log ]; then
      printf '%s' \
        $'\nB_mpfileloaded=0\nmpfilename_cb=\nB_degfileloaded=0\ndegfilename_cb=' \
        $'\nTxshow=1\nDispRate=0.50\nB_gafileloaded=0\ngafile_cb=\ncomport=1\nnetwrokid=0' \
        $'\nmaxnetwrokid=10\ntype=0\nvolt=0\npnom=0\npgen=0\npred=0\nphase=0\nEna_Secure=0' \
        $'\nBZ_Filepath='"$BIN/burnix" \
        $'\nB_datalogger=0\ndataloggermeasrate=60.00\ncontout=0.05\ndataloggerfilename_cb=' \
        $'\nAutosave=0\nStopsearch=0' > Kamsa.log
    fi
    "$BIN/kamsa"
    ;;
  inspector)
    # Four inverters on COM1, three of them faulty: 2 answers with a wrong CRC, 3 answers
    # 0.15 s late, 4 answers from address 9. The search waits 0.2 s per address, so it
    # finds 1 and 3; the link's own 0.1 s wait then misses 3's answers.
    mkdir -p inspector
    cd inspector
    "$BIN/invsim" --workdir "$DEMO/inspector" --com 1 --ids 1-4 --fault 2:crc \
      --fault 3:late=0.15 --fault 4:from=9 </dev/null &
    SIM_PID=$!
    sleep 0.5
    if [ ! -f Kamsa.log ]; then
      printf '%s' $'\ncomport=1\nnetwrokid=0\nmaxnetwrokid=6\ncontout=0.2\nStopsearch=0' \
        > Kamsa.log
    fi
    echo "demo: Link menu > Frame inspector; tick 'Cyclic reading' in the production panel, and"
    echo "      choose device 3 in the main window: its late answers show as 'nothing' (the wait"
    echo "      ended first) and 'count' (a late answer and the retry's answer in one read)"
    "$BIN/kamsa"
    ;;
  network)
    # Five inverters on COM1 (solar, wind, battery, solar, wind), each with its own serial
    # number and values. A folder of its own, so that the logger setting stays here.
    mkdir -p network
    cd network
    "$BIN/invsim" --workdir "$DEMO/network" --com 1 --ids 1-5 </dev/null &
    SIM_PID=$!
    sleep 0.5
    # The search covers IDs 0..6 (all devices: the network center needs them all) and the
    # data logger is on, with a line after every update.
    if [ ! -f Kamsa.log ]; then
      printf '%s' \
        $'\nB_mpfileloaded=0\nmpfilename_cb=\nB_degfileloaded=0\ndegfilename_cb=' \
        $'\nTxshow=0\nDispRate=0.50\nB_gafileloaded=0\ngafile_cb=\ncomport=1\nnetwrokid=0' \
        $'\nmaxnetwrokid=6\ntype=0\nvolt=0\npnom=0\npgen=0\npred=0\nphase=0\nEna_Secure=0' \
        $'\nBZ_Filepath='"$BIN/burnix" \
        $'\nB_datalogger=1\ndataloggermeasrate=0.00\ncontout=0.05\ndataloggerfilename_cb=' \
        $'\nAutosave=0\nStopsearch=0' > Kamsa.log
    fi
    echo "demo: click 'Network Center' in Kamsa's main window; the logger writes $DEMO/network/datalogger_MM_YYYY.csv"
    "$BIN/kamsa"
    ;;
  mqtt)
    # A broker of the demo's own on 127.0.0.1 (port MQTT_PORT, default 18830), five inverters,
    # and mqtt.cfg naming the broker; mosquitto_sub prints every message the broker gets.
    BROKER=$(command -v mosquitto || echo /usr/sbin/mosquitto)
    if [ ! -x "$BROKER" ] || ! command -v mosquitto_sub >/dev/null; then
      echo "demo: mosquitto and mosquitto_sub are missing (scripts/setup-deps.sh installs them)" >&2
      exit 1
    fi
    PORT=${MQTT_PORT:-18830}
    mkdir -p mqtt
    cd mqtt
    DEMO="$DEMO/mqtt"
    {
      echo "listener $PORT 127.0.0.1"
      echo "allow_anonymous true"
      echo "persistence false"
      [ "$(id -u)" = 0 ] && echo "user root"
    } > mosquitto.conf
    "$BROKER" -c "$DEMO/mosquitto.conf" >mosquitto.log 2>&1 &
    SIM_PID="$SIM_PID $!"
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1-5 </dev/null &
    SIM_PID="$SIM_PID $!"
    sleep 0.5
    printf '# the demo broker\nbroker=mqtt://127.0.0.1:%s\nstation=demo\n' "$PORT" > mqtt.cfg
    if [ ! -f Kamsa.log ]; then
      printf '%s' \
        $'\ncomport=1\nnetwrokid=0\nmaxnetwrokid=6\nB_datalogger=1\ndataloggermeasrate=0.00' \
        $'\ncontout=0.05\nStopsearch=0' > Kamsa.log
    fi
    mosquitto_sub -h 127.0.0.1 -p "$PORT" -t 'kamsa/#' -v &
    SIM_PID="$SIM_PID $!"
    echo "demo: click 'Network Center', then tick 'MQTT'; every update is printed below as the"
    echo "      broker on 127.0.0.1:$PORT gets it (kamsa-cli network --com 1 --seconds 10 --mqtt"
    echo "      in $DEMO does the same without a window)"
    "$BIN/kamsa"
    ;;
  burnix)
    if [ ! -x "$BIN/burnix" ]; then
      echo "demo: burnix is not built yet" >&2
      exit 1
    fi
    # A control board with network ID 1 and a display board; their flash images land in
    # demo-run/ after every page.
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1 --display \
      --flash-out "$DEMO/flash_control_board.bin" --flash-out "display:$DEMO/flash_display_board.bin" \
      </dev/null &
    SIM_PID=$!
    sleep 0.5
    # What Kamsa writes before it starts Burnix as its plug-in: the port and the device.
    printf '\nbzcomport=1\ndeviceaddr=1' > BZplugin.log
    echo "demo: choose the board in Burnix, then load $ROOT/examples/demo_control_board.hex"
    echo "      (control board) or demo_display_board.hex (display board). The display board's"
    echo "      port is not taken from BZplugin.log: set the COM-Port field of its panel to 1."
    "$BIN/burnix"
    ;;
  mero|zilo)
    # A MERO (or ZILO) inverter on COM2. The console tries the port of its settings file
    # first, so a first start gets one that names COM2 (and keeps the range table's
    # defaults); the help topics come with the program.
    "$BIN/invsim" --workdir "$DEMO" --com 2 --ids 1 --"$WHAT" </dev/null &
    SIM_PID=$!
    sleep 0.5
    SETTINGS=$( [ "$WHAT" = zilo ] && echo Zilocon.log || echo Merocon.log )
    [ -f "$SETTINGS" ] || printf '\nEna_Summerzeit=1\nCOMnumber=2' > "$SETTINGS"
    [ -f helpfile.txt ] || cp "$ROOT/config/helpfile.txt" .
    echo "demo: choose '$( [ "$WHAT" = zilo ] && echo ZILO || echo MERO )-Konsole' on the start panel"
    "$BIN/burnix"
    ;;
  kuro)
    # A KURO inverter on COM18, where the KURO console's port search begins.
    "$BIN/invsim" --workdir "$DEMO" --com 18 --ids 1 --kuro </dev/null &
    SIM_PID=$!
    sleep 0.5
    [ -f helpfile.txt ] || cp "$ROOT/config/helpfile.txt" .
    echo "demo: choose 'KURO-Konsole' on the start panel"
    "$BIN/burnix"
    ;;
  display)
    # A display board on COM1 (the display console searches from COM0) that talks with its
    # inverter every second; its flash image lands in demo-run/ after every page.
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1 --display-traffic 1.0 \
      --flash-out "display:$DEMO/flash_display_board.bin" </dev/null &
    SIM_PID=$!
    sleep 0.5
    echo "demo: choose 'Display-Konsole' on the start panel; 'Monitor ein' shows the traffic"
    echo "demo: (the device-value write needs the calibration code as Ena_Calibration= in Merocon.log)"
    "$BIN/burnix"
    ;;
  debugger)
    # A folder of its own, so that the settings and the .deg file stay here.
    mkdir -p debugger
    cd debugger
    DEMO="$DEMO/debugger"
    # Two inverters whose RAM is laid out from the demo firmware's map file.
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1,2 --map "$ROOT/examples/demo_firmware.mp" \
      </dev/null &
    SIM_PID=$!
    sleep 0.5
    # The demo firmware's files are copied so that saving the .deg file leaves examples/ alone.
    for f in demo_firmware.mp demo_firmware.map demo_firmware.sym demo_firmware_c30.map \
             umrechnung.txt demo_firmware.deg; do
      cp "$ROOT/examples/$f" "$DEMO/$f"
    done
    # Settings of a session that had the map file and the .deg file loaded: Kamsa reads both
    # again at start. The search is kept short (IDs 0..5).
    printf '%s' \
      $'\nB_mpfileloaded=1\nmpfilename_cb='"$DEMO/demo_firmware.mp" \
      $'\nB_degfileloaded=1\ndegfilename_cb='"$DEMO/demo_firmware.deg" \
      $'\nTxshow=0\nDispRate=0.50\nB_gafileloaded=0\ngafile_cb=\ncomport=1\nnetwrokid=0' \
      $'\nmaxnetwrokid=5\ntype=0\nvolt=0\npnom=0\npgen=0\npred=0\nphase=0\nEna_Secure=0' \
      $'\nBZ_Filepath='"$BIN/burnix" \
      $'\nB_datalogger=0\ndataloggermeasrate=60.00\ncontout=0.05\ndataloggerfilename_cb=' \
      $'\nAutosave=0\nStopsearch=0' > Kamsa.log
    # Measure options: a 100 ms raster, recordings saved through the save window.
    [ -f MesoptHandle.hdl ] || printf 'MeasureRate=100\nSaveMode=2\nSeparator=1\n' > MesoptHandle.hdl
    echo "demo: press 'Debugger' in Kamsa's main window; the other map formats of the same firmware are in $DEMO"
    echo "demo: 'Start' (F9) on the debugger's measurement bar streams the list from the simulated"
    echo "      inverter; the watch window and Measure > Graph show it live; 'Stop' offers the recording"
    echo "      for saving, and Measure > View last measurement file opens it in the text editor"
    "$BIN/kamsa"
    ;;
  calib)
    # A folder of its own: saving a dataset changes the copies here, not examples/.
    mkdir -p calib
    cd calib
    DEMO="$DEMO/calib"
    # A solar inverter (ID 1, variant 005_70V) and a wind inverter (ID 2, variant 006_48V),
    # their RAM laid out from the demo firmware's map file.
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1,2 --map "$ROOT/examples/demo_firmware.mp" \
      </dev/null &
    SIM_PID=$!
    sleep 0.5
    cp "$ROOT/examples/demo_firmware.mp" "$ROOT/examples/umrechnung.txt" "$DEMO/"
    for v in "$ROOT"/examples/*/; do
      [ -f "$v/DataSet.txt" ] || continue
      mkdir -p "$DEMO/$(basename "$v")"
      cp "$v/DataSet.txt" "$v/variable.umr" "$DEMO/$(basename "$v")/"
    done
    # Settings of a session that had the map file loaded: connecting reads the device's
    # configuration, which loads the dataset of its variant. The search is kept short.
    printf '%s' \
      $'\nB_mpfileloaded=1\nmpfilename_cb='"$DEMO/demo_firmware.mp" \
      $'\nB_degfileloaded=0\ndegfilename_cb=' \
      $'\nTxshow=0\nDispRate=0.50\nB_gafileloaded=0\ngafile_cb=\ncomport=1\nnetwrokid=0' \
      $'\nmaxnetwrokid=5\ntype=0\nvolt=0\npnom=0\npgen=0\npred=0\nphase=0\nEna_Secure=0' \
      $'\nBZ_Filepath='"$BIN/burnix" \
      $'\nB_datalogger=0\ndataloggermeasrate=60.00\ncontout=0.05\ndataloggerfilename_cb=' \
      $'\nAutosave=0\nStopsearch=0' > Kamsa.log
    # The bulk round trip from the command line first (the map file from the settings, the
    # dataset of the variant the device reports): write all, read all back, compare.
    for op in "write-all --yes" read-all compare; do
      # shellcheck disable=SC2086
      "$BIN/kamsa-cli" calib --com 1 --id 1 $op | tail -n 1 || echo "demo: calib $op failed"
    done
    echo "demo: the read-back dataset (SOL...txt) is in $DEMO/005_70V, comparefile.txt in $DEMO"
    echo "demo: press 'Calibrator' in Kamsa's main window; pick a PARA line to read or write it."
    echo "      Tick D_COSPHISOL_KL and P_DERATING_KF, 'Transfer ticked' opens the curve and map"
    echo "      windows; Ctrl+A in one asks for a group edit (*1.1, y=+10, x=0,100 ...) and writes"
    echo "      it to the device. 'Write all', 'Read all' and 'Compare' work on the whole dataset;"
    echo "      Compare opens comparefile.txt (\"Dataset and HWdata are same!\") in the text editor."
    "$BIN/kamsa"
    ;;
  analyzer)
    # A folder of its own with a recording of a minute at 100 ms, and the settings of a
    # session that had it open in the data analyzer: the analyzer shows it when opened.
    mkdir -p analyzer
    cd analyzer
    DEMO="$DEMO/analyzer"
    "$BIN/invsim" --workdir "$DEMO" --com 1 --ids 1 </dev/null &
    SIM_PID=$!
    python3 "$ROOT/scripts/make_demo_recording.py" "$DEMO/demo_recording.csv"
    printf '%s' \
      $'\nB_mpfileloaded=0\nmpfilename_cb=\nB_degfileloaded=0\ndegfilename_cb=' \
      $'\nTxshow=0\nDispRate=0.50\nB_gafileloaded=1\ngafile_cb='"$DEMO/demo_recording.csv" \
      $'\ncomport=1\nnetwrokid=0\nmaxnetwrokid=5\ntype=0\nvolt=0\npnom=0\npgen=0\npred=0' \
      $'\nphase=0\nEna_Secure=0\nBZ_Filepath='"$BIN/burnix" \
      $'\nB_datalogger=0\ndataloggermeasrate=60.00\ncontout=0.05\ndataloggerfilename_cb=' \
      $'\nAutosave=0\nStopsearch=0' > Kamsa.log
    echo "demo: press 'Data Analyzer' in Kamsa's main window: drag the green and yellow cursors,"
    echo "      'Zoom in' between them, tick signals in the table; the run flag and the fault bit"
    echo "      are drawn in the digital graph below"
    "$BIN/kamsa"
    ;;
  station)
    # Three control boards (ID 1) on COM3..COM5, one simulator each with wire timing; the
    # board on COM4 answers page 3 with a wrong echo. A folder of its own for the results.
    mkdir -p station
    cd station
    DEMO="$DEMO/station"
    for com in 3 4 5; do
      fault=()
      [ "$com" = 4 ] && fault=(--boot-fault 1:echo@3)
      "$BIN/invsim" --workdir "$DEMO" --com "$com" --ids 1 "${fault[@]}" </dev/null &
      SIM_PID="$SIM_PID $!"
    done
    sleep 0.5
    status=0
    "$BIN/bzflash" --com 3-5 --target qpx --json results.json \
      "$ROOT/examples/demo_control_board.hex" || status=$?
    echo "demo: bzflash exited with $status (1: a board failed, here the one on COM4 as told);"
    echo "      the results of every board are in $DEMO/results.json"
    ;;
  *)
    echo "usage: scripts/demo.sh [kamsa|burnix|network|mqtt|mero|zilo|kuro|display|debugger|inspector|calib|analyzer|station]" >&2
    exit 2
    ;;
esac
