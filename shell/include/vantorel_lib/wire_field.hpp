#pragma once

#include <string_view>

// What a record or enumeration states about itself for the wire: a record's field
// table rows (the JSON key, the member, its doc text) and an enumeration's variant names.
namespace vantorel_lib::wire {

template <class R, class T>
struct Field {
  std::string_view name;
  T R::*member;
  std::string_view doc;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view name, T R::*member, std::string_view doc = {}) {
  return Field<R, T>{name, member, doc};
}

// An enumeration of unit variants sent by name: specialise with kName, kDoc, kVariants
// (names in declared order, indexed by the enumerator's value).
template <class E>
struct EnumTable;

}  // namespace vantorel_lib::wire
