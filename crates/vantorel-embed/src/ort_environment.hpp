#pragma once

#include <string>

#include <onnxruntime_cxx_api.h>

#include "vantorel_storage/expected.hpp"

namespace vantorel_embed::detail {

// The process-wide ONNX Runtime environment, created on first use after checking that
// the loaded library provides the API these headers were written for. Its log messages
// go to our log at the matching levels. It lives until the process ends, so no session
// can outlive it. The error text is the reason alone.
vantorel_storage::Expected<Ort::Env*, std::string> ort_environment();

}  // namespace vantorel_embed::detail
