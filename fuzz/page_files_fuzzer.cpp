// The program's scheme answers from its embedded Brotli files:
// decompress_brotli on arbitrary streams and sizes (it must refuse
// anything that is not a complete stream of exactly the size given), and
// answer_page_path on arbitrary request paths over the real embedded files
// and over files made from the input.
#include <brotli/decode.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "property_check.hpp"
#include "shell/embedded_files.hpp"
#include "shell/page_files.hpp"

using namespace kelvora;
using namespace kelvora::shell;
using kelvora::fuzz::hex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  FuzzedDataProvider in(data, size);
  const size_t claimed = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 1 << 16)
                                          : in.ConsumeIntegralInRange<size_t>(0, 64);
  const std::string path = in.ConsumeRandomLengthString(64);
  const std::vector<uint8_t> stream = in.ConsumeRemainingBytes<uint8_t>();

  const auto out = decompress_brotli(stream.data(), stream.size(), claimed);
  // The reference: the library's own one-shot decoder with room to spare.
  std::vector<uint8_t> ref(claimed + 4096);
  size_t ref_size = ref.size();
  const bool ref_ok = BrotliDecoderDecompress(stream.size(), stream.data(), &ref_size,
                                              ref.data()) == BROTLI_DECODER_RESULT_SUCCESS;
  FUZZ_CHECK(out.has_value() == (ref_ok && ref_size == claimed),
             "decompress_brotli " + std::string(out ? "accepted" : "refused") + " a stream of " +
                 std::to_string(ref_size) + " bytes claimed as " + std::to_string(claimed) + ": " +
                 hex(std::string(stream.begin(), stream.end())));
  if (out) FUZZ_CHECK(std::equal(out->begin(), out->end(), ref.begin()), "decoded bytes differ");

  const PageAnswer real = answer_page_path(embedded_page_files(), path);
  FUZZ_CHECK(real.status == 200 || real.status == 404, "status " + std::to_string(real.status));
  if (real.status == 200)
    FUZZ_CHECK(!real.content_type.empty(), "no content type for " + hex(path));
  const EmbeddedFile made[] = {{path, stream.data(), stream.size(), claimed}};
  const PageAnswer own = answer_page_path(made, path);
  FUZZ_CHECK((own.status == 200) == out.has_value() || path.empty() || path == "/",
             "answer and decoder disagree");
  (void)content_type_for(path);
  return 0;
}
