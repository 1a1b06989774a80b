// Host-only encoder of the general method: its model driven by the range
// encoder, so that prediction code exists once.
#include <memory>

#include "cmp/encode_methods.h"
#include "cmp/model_general.h"
#include "cmp/range_encoder.h"

void cmp_encode_general(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  auto general = std::make_unique<general_model>();
  std::vector<uint8_t> window(WINDOW_SIZE);
  general_init(general.get(), window.data());
  range_encoder rc;
  rc.out = out;
  for (size_t i = 0; i < size; i++) general_code_byte(general.get(), rc, data[i]);
  rc.finish();
}
