// The mutator of the read_icm_file harness: the lines of its command language
// (fuzz/script_mutator.h), and libFuzzer's byte mutations part of the time.
#include <cstddef>
#include <cstdint>

#include "fuzz/script_mutator.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  using kovra::fuzz::Dialect;
  return kovra::fuzz::MutateScript({Dialect::kIcm, Dialect::kCmd}, data, size, max_size, seed,
                                   LLVMFuzzerMutate);
}
