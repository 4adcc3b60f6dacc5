// seccode: the secure code of dataset and variable files, computed as the calibrator's load
// checks it, against the first number of each file's footer.
#include "kamsa/calibrator/secure_code.h"
#include "session.h"

#include <cstdio>

namespace kamsa::cli {

namespace {

// Goes through all the files even after one has failed, so a single run reports on each of them.
// `status` is only ever overwritten by a failure: a good file after a bad one does not turn the
// exit code back to success.
int runSeccode(Session &s) {
    auto files = nlohmann::ordered_json::array();
    int status = kExitOk;
    for (const std::string &path : s.args().positionals()) {
        const cal::SecureCodeResult r = cal::compute_securefile_code(path);
        nlohmann::ordered_json f = {{"file", path}};
        // An unreadable file has no code to show, so its entry carries just the name and
        // "verified" false, without the "code" and "footer" keys.
        if (!r.opened) {
            f["verified"] = false;
            files.push_back(f);
            status = s.fail(path + ": cannot be read" + whyUnreadable(path));
            continue;
        }
        f["code"] = r.code;
        // Null marks a file without a footer, which keeps it apart from a footer whose first
        // number is 0.
        f["footer"] = r.hasFooter ? nlohmann::ordered_json(r.footerFirst) : nullptr;
        f["verified"] = r.matches();
        files.push_back(f);
        const std::string code = std::to_string(r.code);
        if (r.matches()) {
            s.print(path + ": secure code ok (" + code + ")");
        } else if (!r.hasFooter) {
            s.print(path + ": no secure footer (code " + code + ")");
            status = s.fail(path + ": no secure footer");
        } else {
            // footerFirst is a floating-point number and is printed without decimals, so that
            // 1234.0 reads "1234" next to the file's code. snprintf cuts anything longer than 39
            // characters.
            char footer[40];
            std::snprintf(footer, sizeof footer, "%.0f", r.footerFirst);
            s.print(path + ": SecCode Error (footer " + footer + ", code " + code + ")");
            status =
                s.fail(path + ": the footer's code " + footer + " is not the file's code " + code);
        }
    }
    // Stored after the loop, when the array holds one entry for each path in the order given.
    s.result()["files"] = files;
    return status;
}

} // namespace

const Subcommand &seccodeSubcommand() {
    static const Subcommand command{
        "seccode",
        "verify the secure codes of dataset and variable files",
        "Computes the secure code of each FILE (a DataSet.txt or a variable.umr) as the\n"
        "calibrator's load does and compares it with the first number of the file's\n"
        "\"<SecureFile>=\" footer. A file without a footer, with a wrong code, or that cannot\n"
        "be read is a failure.",
        {},
        {{"FILE", "a dataset or variable file (more may follow)", true, true}},
        {"seccode 005_70V/DataSet.txt 005_70V/variable.umr"},
        runSeccode};
    return command;
}

} // namespace kamsa::cli
