// Intel HEX files as the flash programmer reads them.
#include "burnix/flash/hex_reader.h"
#include "fuzz/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz::writeFile({reinterpret_cast<const char *>(data), size});
    static bz::FlashImage image;
    size_t lines = 0;
    const bz::HexReadResult r = bz::readHexFile(path, image, [&](const std::string &) { ++lines; });
    FUZZ_CHECK(r.result == 0 || r.result == 1);
    // A read that ends well stored data; one that fails says why.
    FUZZ_CHECK(r.result != 0 || r.byteTotal > 0);
    FUZZ_CHECK(r.result != 1 || !r.error.empty());
    FUZZ_CHECK(lines >= 2);
    return 0;
}
