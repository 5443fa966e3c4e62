// Tests of the command registry: its export, argument names, wire keys and records
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "vantorel_lib/command_registry.hpp"

namespace {

using namespace vantorel_lib::command_registry;

// Pins down what the registry declares about each command: order, arguments, form of the result,
// record types, doc texts and span fields. Each test exports into a RecordCollection of its own;
// export_commands returns the declarations and fills that collection on the way, and record() and
// field_names() then read from it. The rows from command_rows() add the span data. The lists and
// counts here are exact, so adding or changing a command means changing them too.
const std::vector<std::string> kRegistryOrder = {
    "ping", "os_locale", "vault_pick_existing", "vault_create_new", "vault_status", "vault_default_new_path",
    "vault_recent", "vault_auto_open_pending", "vault_close", "notes_scan", "vault_reset_index", "notes_list",
    "query_notes", "vector_map", "notes_paths", "note_read", "note_write", "note_history_list", "note_history_get",
    "note_create", "note_import", "templates_list", "obsidian_templates_folder", "export_write", "export_write_bytes",
    "open_path", "note_backlinks", "note_related", "vault_tags", "search_notes", "graph_data", "obsidian_settings",
    "obsidian_import", "obsidian_theme_css", "obsidian_set_css_theme", "attachment_save", "vault_image_basenames",
    "note_rename", "note_delete", "notes_trash", "sidebar_counts", "note_restore", "note_purge", "note_purge_all",
    "note_set_starred", "note_set_locked", "folder_set_locked", "vault_locks", "vault_folders",
    "vault_obsidian_config", "folder_create", "folder_rename", "folder_delete", "embed_status", "mcp_config",
    "mcp_http_info", "mcp_http_regenerate_token", "mcp_http_autostart_get", "mcp_http_set_autostart",
    "semantic_threshold", "set_semantic_threshold"};

// Searches by the declared name and not by the map key. The result refers into the collection,
// which must outlive it. An unknown name throws, so the test fails there and has no missing record
// to read.
const RecordDecl& record(const RecordCollection& records, const std::string& name) {
  for (const auto& [key, decl] : records) {
    if (decl.name == name) return decl;
  }
  throw std::runtime_error("no record " + name);
}

// Keeps the order of declaration, so comparing the result fixes the order of the fields as well as
// their names.
std::vector<std::string> field_names(const RecordDecl& decl) {
  std::vector<std::string> out;
  for (const auto& f : decl.shape.fields) out.push_back(f.name);
  return out;
}

TEST(CommandRegistryTest, ExportIsStableAndEntersEachRecordOnce) {
  RecordCollection records;
  const auto first = export_commands(records);
  ASSERT_EQ(first.size(), 61u);
  std::vector<std::string> names;
  for (const auto& decl : first) names.push_back(decl.name);
  // Compared as a sequence, so two commands that change places fail even though the set of names
  // is the same.
  EXPECT_EQ(names, kRegistryOrder);
  EXPECT_EQ(records.size(), 28u);
  // With the count of 28, the first and last entry pin the two ends of the collection's order.
  EXPECT_EQ(records.begin()->second.name, "AppearanceSettingsDto");
  EXPECT_EQ(std::prev(records.end())->second.name, "VectorMapPoint");

  // Exports again into the collection that is already filled: a record found there is not entered
  // twice, and the declarations come out equal.
  const auto second = export_commands(records);
  EXPECT_EQ(second, first);
  EXPECT_EQ(records.size(), 28u);
}

TEST(CommandRegistryTest, RunsAndFormsFollowTheCatalogue) {
  RecordCollection records;
  std::set<std::string> sync, plain;
  for (const auto& decl : export_commands(records)) {
    if (!decl.asynchronous) sync.insert(decl.name);
    if (!decl.result.envelope) plain.insert(decl.name);
    if (decl.result.envelope) {
      EXPECT_EQ(decl.result.error, TypeDesc::reference("IpcError")) << decl.name;
    }
    EXPECT_FALSE(decl.deprecated) << decl.name;
  }
  // The only 6 synchronous commands; the other 55 of the 61 are asynchronous.
  EXPECT_EQ(sync, (std::set<std::string>{"ping", "os_locale", "vault_default_new_path", "vault_recent",
                                         "vault_auto_open_pending", "open_path"}));
  // Three of the synchronous commands answer with a bare value. The other 58 commands have an
  // envelope, whose error type was checked in the loop.
  EXPECT_EQ(plain, (std::set<std::string>{"ping", "os_locale", "vault_auto_open_pending"}));
}

TEST(CommandRegistryTest, ArgumentNamesAndWireKeys) {
  RecordCollection records;
  // A set, because a name such as note_path may occur in several commands and is to be listed
  // once.
  std::set<std::string> differing;
  std::map<std::string, std::vector<std::string>> args;
  for (const auto& decl : export_commands(records)) {
    for (const auto& arg : decl.args) {
      // The entry is made only when there is an argument to add, so a command without arguments
      // never gets a key. The contains() checks at the end rely on this.
      args[decl.name].push_back(arg.name);
      if (camel_case(arg.name) != arg.name) differing.insert(arg.name + "=" + camel_case(arg.name));
    }
  }
  // An underscore is dropped and the next letter raised, as in bytes_b64 to bytesB64. Names not
  // listed here, such as sort, have a wire key equal to themselves.
  EXPECT_EQ(differing, (std::set<std::string>{"entry_id=entryId", "relative_path=relativePath", "note_ids=noteIds",
                                              "bytes_b64=bytesB64", "css_theme=cssTheme", "note_path=notePath",
                                              "ext_hint=extHint", "new_relative_path=newRelativePath",
                                              "old_path=oldPath", "new_path=newPath"}));
  EXPECT_EQ(args["attachment_save"], (std::vector<std::string>{"note_path", "filename", "ext_hint", "bytes_b64"}));
  EXPECT_EQ(args["notes_list"], (std::vector<std::string>{"sort", "limit", "offset"}));
  EXPECT_FALSE(args.contains("vault_close"));  // managed state is never an argument
  EXPECT_FALSE(args.contains("vault_auto_open_pending"));
}

TEST(CommandRegistryTest, NoDeclaredTypeIsASixtyFourBitInteger) {
  RecordCollection records;
  const auto decls = export_commands(records);
  // Goes down through element types and fields, adding each field name to the text shown on
  // failure. It is a std::function because a lambda held in an auto variable could not call itself
  // by name.
  std::function<void(const TypeDesc&, const std::string&)> check = [&](const TypeDesc& type, const std::string& where) {
    EXPECT_NE(type.kind, TypeDesc::Kind::Int64) << where;
    EXPECT_NE(type.kind, TypeDesc::Kind::UInt64) << where;
    for (const auto& item : type.items) check(item, where);
    for (const auto& field : type.fields) check(field.type, where + "." + field.name);
  };
  for (const auto& decl : decls) {
    for (const auto& arg : decl.args) check(arg.type, decl.name + "(" + arg.name + ")");
    check(decl.result.value, decl.name);
  }
  // Records are referred to by name elsewhere, so their own fields are walked here. This also
  // covers IpcError, since the loop above looks at the result's value but not at its error type.
  for (const auto& [key, decl] : records) check(decl.shape, decl.name);
}

TEST(CommandRegistryTest, RecordsFollowTheCatalogue) {
  RecordCollection records;
  (void)export_commands(records);
  // Record fields keep their underscores, as in updated_at; only argument names get a separate
  // wire key.
  EXPECT_EQ(field_names(record(records, "NoteSummary")),
            (std::vector<std::string>{"id", "path", "title", "excerpt", "tags", "updated_at", "created_at", "word_count",
                                      "backlink_count", "cover_url", "starred"}));
  EXPECT_EQ(field_names(record(records, "NoteHistoryEntry")), (std::vector<std::string>{"id", "saved_at"}));
  EXPECT_EQ(record(records, "NoteHistoryEntry").doc, "バージョン履歴 1 件 (本文なし、メタのみ)。saved_at は Unix epoch 秒。");
  // Index 5 is updated_at in the list above, so a field inserted before it moves this check to
  // another one.
  EXPECT_EQ(record(records, "NoteSummary").shape.fields[5].doc,
            "Unix epoch milliseconds. JS Number は 2^53 まで安全なので Unix ms timestamp なら f64 で十分。");
  EXPECT_EQ(record(records, "NoteSort").shape.kind, TypeDesc::Kind::Enum);
  // The variants are compared in order; the page's NoteSort type lists them in the same one.
  EXPECT_EQ(record(records, "NoteSort").shape.variants,
            (std::vector<std::string>{"UpdatedDesc", "CreatedDesc", "TitleAsc", "WordCountDesc"}));
  EXPECT_EQ(field_names(record(records, "IpcError")), (std::vector<std::string>{"kind", "message", "retriable"}));
  for (const auto& [key, decl] : records) {
    for (const auto& field : decl.shape.fields) EXPECT_FALSE(field.optional) << decl.name << "." << field.name;
  }
}

TEST(CommandRegistryTest, DocTextsAndSpans) {
  RecordCollection records;
  int documented = 0;
  for (const auto& decl : export_commands(records)) documented += decl.doc.empty() ? 0 : 1;
  // 38 of the 61 commands have a doc text; the other 23 leave it empty.
  EXPECT_EQ(documented, 38);
  const auto rows = command_rows();
  const auto threshold = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.name == "semantic_threshold"; });
  EXPECT_EQ(threshold->doc, "セマンティック検索の類似度しきい値 (0.0〜1.0) を取得する。");

  int spans = 0;
  for (const auto& row : rows) {
    spans += row.span ? 1 : 0;
    for (std::size_t f = 0; f < row.span_field_count; ++f) {
      const auto field = row.span_fields[f];
      // Only the first arg_count names of the array are in use, so the search ends there, and a
      // miss is that position and not the end of the array.
      const bool is_arg = std::find(row.arg_names.begin(), row.arg_names.begin() + row.arg_count, field) !=
                          row.arg_names.begin() + row.arg_count;
      // "app" is the one span field that may be recorded without being an argument of the command.
      EXPECT_TRUE(is_arg || field == "app") << row.name << " records " << field;
      // These names carry text or file bytes passed in by the page, which must not reach the log.
      EXPECT_NE(field, "body");
      EXPECT_NE(field, "content");
      EXPECT_NE(field, "bytes_b64");
    }
  }
  // 32 of the 61 rows open a span; the other 29 have none.
  EXPECT_EQ(spans, 32);
}

}  // namespace
