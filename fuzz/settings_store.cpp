// The key=value settings store on arbitrary files: the first line of the input is the key
// looked up, the rest the file.
#include "common/settings_store.h"
#include "fuzz/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const std::string key(in.until('\n'));
    const std::string path = fuzz::writeFile(in.rest());
    cmn::NvStore store;
    FUZZ_CHECK(store.open(path, "r") == 0);
    (void)store.GET_NV_INT_ROUTINE(key);
    (void)store.GET_NV_DOUBLE_ROUTINE(key);
    std::string text = "unchanged";
    store.GET_NV_STRING(key, text, 40);
    FUZZ_CHECK(text.size() <= 40 || text == "unchanged");
    // Every further occurrence of the key, from the file's start: the scan always ends.
    (void)store.GET_NV_INT_ROUTINE(key);
    for (int i = 0; i < 1000 && store.STRING_TO_NEXT_SEARCH_SC(key) != 1; ++i)
        FUZZ_CHECK(store.value().size() < cmn::NvStore::kBufferSize);
    return 0;
}
