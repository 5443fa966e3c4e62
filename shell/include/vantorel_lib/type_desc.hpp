#pragma once

#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

// What the command registry declares about the IPC surface: each command's arguments
// and result, and every named record they reference. The binding generator renders
// the page's typed module from these.
namespace vantorel_lib::command_registry {

struct FieldDecl;

struct TypeDesc {
  enum class Kind {
    String,
    Bool,
    Int32,
    UInt32,
    Int64,   // declared only to be refused by the binding generator
    UInt64,  // idem
    Float32,
    Float64,
    Optional,   // items[0] or null
    List,       // of items[0]
    StringMap,  // string keys to string values
    Unit,
    Reference,  // to the named record `name`
    Record,     // `fields` in order
    Enum,       // `variants` in order, each sent as its name
  };

  Kind kind = Kind::Unit;
  std::string name;
  std::vector<TypeDesc> items;
  std::vector<FieldDecl> fields;
  std::vector<std::string> variants;

  static TypeDesc primitive(Kind kind) { return TypeDesc{kind, {}, {}, {}, {}}; }
  static TypeDesc optional(TypeDesc inner) { return wrap(Kind::Optional, std::move(inner)); }
  static TypeDesc list(TypeDesc inner) { return wrap(Kind::List, std::move(inner)); }
  static TypeDesc reference(std::string name) { return TypeDesc{Kind::Reference, std::move(name), {}, {}, {}}; }

  friend bool operator==(const TypeDesc&, const TypeDesc&) = default;

 private:
  static TypeDesc wrap(Kind kind, TypeDesc inner) {
    TypeDesc out{kind, {}, {}, {}, {}};
    out.items.push_back(std::move(inner));
    return out;
  }
};

struct FieldDecl {
  std::string name;  // snake_case: the JSON key
  TypeDesc type;
  std::string doc;
  bool optional = false;  // may be left out of the object; set on no field of ours

  friend bool operator==(const FieldDecl&, const FieldDecl&) = default;
};

struct RecordDecl {
  std::string name;
  std::string doc;
  std::optional<std::string> deprecated;
  TypeDesc shape;  // Record or Enum

  friend bool operator==(const RecordDecl&, const RecordDecl&) = default;
};

struct ArgDecl {
  std::string name;  // snake_case; sent under its camelCase form
  TypeDesc type;

  friend bool operator==(const ArgDecl&, const ArgDecl&) = default;
};

struct ResultDecl {
  bool envelope = false;  // the value or the error record
  TypeDesc value;
  TypeDesc error;  // a reference to IpcError when `envelope`

  friend bool operator==(const ResultDecl&, const ResultDecl&) = default;
};

struct CommandDecl {
  std::string name;
  std::string doc;
  std::vector<ArgDecl> args;
  ResultDecl result;
  bool asynchronous = true;  // runs as a task rather than during dispatch
  std::optional<std::string> deprecated;

  friend bool operator==(const CommandDecl&, const CommandDecl&) = default;
};

// Every named record the declarations reference, each once, iterated in name order
// (then by type identity, so two types of one name stay apart and show up as a clash).
class RecordCollection {
 public:
  using Key = std::pair<std::string, std::type_index>;

  bool contains(const std::string& name, std::type_index type) const { return records_.contains({name, type}); }
  // Enters the record unless one of the same name and type is already held.
  void insert(std::type_index type, RecordDecl record) {
    Key key{record.name, type};
    records_.try_emplace(std::move(key), std::move(record));
  }
  // Puts the complete declaration in place of the entry made before its fields were known.
  void replace(std::type_index type, RecordDecl record) {
    Key key{record.name, type};
    records_.insert_or_assign(std::move(key), std::move(record));
  }
  std::size_t size() const { return records_.size(); }
  auto begin() const { return records_.begin(); }
  auto end() const { return records_.end(); }

 private:
  std::map<Key, RecordDecl> records_;
};

// "note_ids" → "noteIds": each underscore dropped and the next character upper-cased.
std::string camel_case(std::string_view snake);

}  // namespace vantorel_lib::command_registry
