#include "tests/fuzz/fuzz_sheet.h"

// Any bytes: the PNG reader lists pages or says why not, and each page it lists decodes or is
// refused with a reason.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fenrik::fuzz::Run(data, size, fenrik::ProbePng, fenrik::LoadPng);
}
