#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The folders of a vault with what kind of files lie in or below each, read in one walk
// that takes each entry's type from the directory listing itself.
namespace vantorel_core::folder_tree {

struct Folder {
  std::string rel;     // vault-relative, "/"-separated, NFC; empty for the vault itself
  std::size_t parent;  // index of the enclosing folder
  bool holds_markdown = false;
  bool holds_other = false;
};

// The vault folder first, then every folder below it, parents before their children.
// Folders whose name begins with "." are neither listed nor entered, nor is a folder
// whose name is not UTF-8 (its text would name another folder). Links are neither
// followed nor counted; what cannot be read is passed over. Files directly in the vault
// folder mark nothing.
std::vector<Folder> walk(const std::filesystem::path& root);

}  // namespace vantorel_core::folder_tree
