#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// Which notes a folder holds, as the folder operations of every front end select them.
namespace vantorel_core::note_folders {

struct FolderNote {
  std::string id;
  std::string path;
};

// Live notes below the folder (a vault-relative path in NFC, no trailing '/'),
// sub-folders included, in the order the database returns them. Folders compare byte
// for byte: "Docs" holds nothing of "docs", which is another folder here.
Result<std::vector<FolderNote>> notes_below(const db::Pool& pool, std::string_view folder);

}  // namespace vantorel_core::note_folders
