#pragma once

#include <string>

// The naming of write temporaries, shared by the writer and the clean-up.
namespace vantorel_core::note_files::detail {

// A fresh write temporary name: ".vantorel-<id>.tmp".
std::string new_temporary_name();

}  // namespace vantorel_core::note_files::detail
