#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The numbered schema migrations of the vault database, embedded in the program.
// Their SQL texts are checksummed: never edit one that has shipped, add a new one.
namespace vantorel_core::db {

struct Migration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;
};

// All migrations in ascending version.
std::span<const Migration> migrations();

// The name of the bookkeeping table that records applied migrations.
inline constexpr std::string_view kMigrationsTable = "_vantorel_migrations";

}  // namespace vantorel_core::db
