#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/parser.hpp"

// A note's relations in the index: outgoing links and embeds, tags, aliases and block
// anchors, and the resolution of link texts to note ids. These steps take no lock of
// their own; writers call them under the vault's IndexLock.
namespace vantorel_core::indexer {

// Writes the note's links (unresolved), tags, aliases and block anchors. Links and tags
// are added (the caller deletes the old ones first); aliases and anchors are replaced.
Result<void> insert_links_and_tags(db::Connection& conn, std::string_view note_id, const parser::ParsedNote& note);
Result<void> insert_links_and_tags(const db::Pool& pool, std::string_view note_id, const parser::ParsedNote& note);

// The part of a link text that names a note: before the first "#" or "^", trimmed.
std::string_view link_name(std::string_view target_text);

// The note one link text names, by database lookups in a fixed order (exact path,
// path without extension, file name, front-matter id, title, alias).
Result<std::optional<std::string>> resolve_one_target(db::Connection& conn, std::string_view target_text);
Result<std::optional<std::string>> resolve_one_target(const db::Pool& pool, std::string_view target_text);

// Resolves every unresolved link of the vault from in-memory tables of the live notes
// and all aliases.
Result<void> resolve_link_targets(db::Connection& conn);
Result<void> resolve_link_targets(const db::Pool& pool);

// Resolves the note's own unresolved links and the unresolved links of any note whose
// text may name it (by path, stem, file name, front-matter id, title or alias).
Result<void> resolve_link_targets_for_note(db::Connection& conn, std::string_view note_id, std::string_view rel_path);
Result<void> resolve_link_targets_for_note(const db::Pool& pool, std::string_view note_id, std::string_view rel_path);

}  // namespace vantorel_core::indexer
