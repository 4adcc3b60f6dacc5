// The sample dataset the calibrator shows on request: one record of each kind with comments
// on the rules, for users who write a dataset by hand.
#pragma once

#include <string>

namespace kamsa::cal {

const char *sampleDatasetText();

} // namespace kamsa::cal
