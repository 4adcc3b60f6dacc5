// The calibrator's files: a dataset file read as text and from a path, its secure code, the
// number lists of its data lines, and a variable file looked up by a name from the input.
#include "fuzz/support/fuzz_input.h"
#include "kamsa/calibrator/dataset.h"
#include "kamsa/calibrator/line_rules.h"
#include "kamsa/calibrator/secure_code.h"
#include "kamsa/calibrator/variable_file.h"

using namespace kamsa::cal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const unsigned which = in.pick(3);
    const std::string name(in.until('\n'));
    const std::string_view text = in.rest();

    if (which == 0) {
        (void)readDatasetText(text);
        const std::string path = fuzz::writeFile(text, "DataSet.txt");
        (void)readDatasetFile(path);
        (void)computeSecureCodeOfText(text);
        (void)compute_securefile_code(path);
    } else if (which == 1) {
        const auto numbers = parseNumberList(text);
        (void)numbers;
        (void)dataNumbers(std::string(text));
        (void)leadingNumber(text);
    } else {
        const std::string path = fuzz::writeFile(text, "variable.umr");
        (void)Read_Variable_File(path, name);
    }
    return 0;
}
