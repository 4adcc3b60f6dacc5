// The data analyzer with a full measurement file of 65,535 rows by 34 columns: reading it with
// the analyzer's reader against pandas.read_csv on the same file (when python3-pandas is
// installed: scripts/setup-deps.sh --bench), and a full-view redraw of the window against the
// redraw of a 1,000-row file. Prints the figures (median of several rounds, milliseconds) and
// both ratios. Times are processor time of this process (and of the Python process), so
// other load on the machine does not blur the comparison.
#include "kamsa/analyzer/analyzer.h"
#include "platform/fakes/scripted_dialogs.h"
#include "ui/kamsa/analyzer/analyzer_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A saved measurement: description, heading, rows at 10 ms with 33 signals (two binary).
void writeFile(const std::string &path, int rows) {
    std::ofstream out(path, std::ios::binary);
    out << "/*Des_Start\nMeasure File: " << path << "\nUser comment:\nbench\nDes_End*/\nTime,";
    for (int c = 1; c < 34; ++c)
        out << (c == 5 ? "_flagRun" : c == 9 ? "B_Fault" : "signal" + std::to_string(c)) << ',';
    out << '\n';
    char buf[64];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(buf, sizeof buf, "%0.2f,", r * 0.01);
        out << buf;
        for (int c = 1; c < 34; ++c) {
            if (c == 5 || c == 9)
                std::snprintf(buf, sizeof buf, "%d,", (r / (50 * c)) % 2);
            else
                std::snprintf(buf, sizeof buf, "%0.2f,", (r % (200 + c)) * 0.37 + c);
            out << buf;
        }
        out << '\n';
    }
}

// Processor milliseconds used by this process so far.
double cpuMs() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// pandas.read_csv of the same file, the heading after the description block; -1 without it.
double pandasMs(const std::string &path, int rounds) {
    const QString script = QString("import sys, time\n"
                                   "import pandas\n"
                                   "skip = 0\n"
                                   "with open(sys.argv[1]) as f:\n"
                                   "    for i, line in enumerate(f):\n"
                                   "        if 'Des_End*/' in line:\n"
                                   "            skip = i + 1\n"
                                   "            break\n"
                                   "best = []\n"
                                   "for _ in range(int(sys.argv[2])):\n"
                                   "    t = time.process_time()\n"
                                   "    pandas.read_csv(sys.argv[1], skiprows=skip)\n"
                                   "    best.append(time.process_time() - t)\n"
                                   "best.sort()\n"
                                   "print(best[len(best) // 2] * 1000.0)\n");
    // Debian's interpreter, where python3-pandas installs.
    const QString python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", script, QString::fromStdString(path), QString::number(rounds)});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double ms = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

struct Window {
    cmn::MessageWindow messages;
    plat::ScriptedDialogs dialogs;
    plat::NoPanels panels;
    kamsa::ana::DataAnalyzer a;
    ui::AnalyzerWindow w;
    Window(const std::string &dir) : a({messages, dialogs, panels, dir}), w(a, dialogs) {
        a.onChange = [this](unsigned what) { w.refresh(what); };
        w.resize(1300, 690);
        w.show();
    }
    // Every signal ticked, then full-view redraws: curves thinned and drawn.
    double redrawMs(const std::string &path, int rounds) {
        a.loadFile(path);
        a.tickgaitems();
        QCoreApplication::processEvents();
        std::vector<double> ms;
        for (int k = 0; k < rounds; ++k) {
            const double t = cpuMs();
            a.gasettingchange();
            w.graphs()->mainGraph()->replot(QCustomPlot::rpImmediateRefresh);
            w.graphs()->digitalGraph()->replot(QCustomPlot::rpImmediateRefresh);
            ms.push_back(cpuMs() - t);
        }
        return median(ms);
    }
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int rounds = 7;
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-analyzer";
    std::filesystem::create_directories(dir);
    const std::string big = (dir / "big.csv").string();
    const std::string small = (dir / "small.csv").string();
    writeFile(big, kamsa::ana::kMaxRows);
    writeFile(small, 1000);
    std::printf("file: %d rows x 34 columns, %.1f MB\n", kamsa::ana::kMaxRows,
                static_cast<double>(std::filesystem::file_size(big)) / 1e6);

    std::vector<double> read;
    for (int k = 0; k < rounds; ++k) {
        const double t = cpuMs();
        const auto d = kamsa::ana::CsvFileRead(big);
        read.push_back(cpuMs() - t);
        if (d.rows != kamsa::ana::kMaxRows) {
            std::fprintf(stderr, "bench_analyzer: read %d rows\n", d.rows);
            return 1;
        }
    }
    const double ours = median(read);
    std::printf("reader: %.1f ms\n", ours);
    const double pandas = pandasMs(big, rounds);
    if (pandas > 0)
        std::printf("pandas.read_csv: %.1f ms\nreader / pandas: %.2f (goal at most 0.5)\n", pandas,
                    ours / pandas);
    else
        std::printf("pandas.read_csv: not available (scripts/setup-deps.sh --bench)\n");

    Window w(dir.string());
    const double small1 = w.redrawMs(small, rounds);
    const double big1 = w.redrawMs(big, rounds);
    std::printf("full-view redraw, 1,000 rows: %.1f ms\nfull-view redraw, %d rows: %.1f ms\n",
                small1, kamsa::ana::kMaxRows, big1);
    std::printf("redraw ratio: %.2f (goal at most 3)\n", big1 / small1);
    std::filesystem::remove_all(dir);
    return 0;
}
