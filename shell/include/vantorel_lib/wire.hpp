/*
 * Maps C++ values to and from JSON through specialisations of one template, each with the same
 * three static functions: desc, write and decode. Containers and records call those functions of
 * their element or member types, so nested values are handled by recursion that is resolved at
 * compile time. Writing streams into a JsonWriter, while decoding reads an already parsed value
 * and returns nothing on success or a reason, which each outer level prefixes with its item or
 * field. Describing fills the RecordCollection passed down the whole walk: records and
 * enumerations are entered there once by name and appear elsewhere as references.
 */
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "vantorel_lib/json_writer.hpp"
#include "vantorel_lib/type_desc.hpp"
#include "vantorel_lib/wire_field.hpp"

// One description per C++ type of the IPC surface: its declared type, how it is
// written as JSON and how it is decoded from JSON. Records give a field table
// (`fields()`), enumerations an `EnumTable`; everything else follows from these, so
// the declaration, the answer and the argument decoding cannot drift apart.
namespace vantorel_lib::wire {

using command_registry::FieldDecl;
using command_registry::RecordCollection;
using command_registry::RecordDecl;
using command_registry::TypeDesc;
using Json = nlohmann::json;

// The value of a command that answers nothing: sent as null.
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

// A record: `kName`, `kDoc` and `static constexpr auto fields()` returning a tuple of Field.
template <class T>
concept Record = requires {
  { T::kName } -> std::convertible_to<std::string_view>;
  { T::kDoc } -> std::convertible_to<std::string_view>;
  T::fields();
};


// An enum without an EnumTable specialisation fails this test, because the primary EnumTable is
// only declared; it then has no Traits either.
template <class E>
concept Enumeration = std::is_enum_v<E> && requires { EnumTable<E>::kVariants; };

// Has no body, so a type that no specialisation covers stops the build instead of getting some
// default encoding.
template <class T>
struct Traits;

// Lets the record decoder tell a field that may be absent from one that must be there.
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

// A failed decode: why, in words that follow "invalid args `key` for command `name`: ".
using DecodeError = std::optional<std::string>;

template <>
struct Traits<std::string> {
  static TypeDesc desc(RecordCollection&) { return TypeDesc::primitive(TypeDesc::Kind::String); }
  static void write(JsonWriter& out, const std::string& value) { out.string(value); }
  static DecodeError decode(const Json& in, std::string& value) {
    if (!in.is_string()) return "expected a string";
    // The type check has to come first: get_ref throws on a value of another type, while a decode
    // reports its failures as text.
    value = in.get_ref<const std::string&>();
    return std::nullopt;
  }
};

template <>
struct Traits<bool> {
  static TypeDesc desc(RecordCollection&) { return TypeDesc::primitive(TypeDesc::Kind::Bool); }
  static void write(JsonWriter& out, bool value) { out.boolean(value); }
  static DecodeError decode(const Json& in, bool& value) {
    if (!in.is_boolean()) return "expected a boolean";
    value = in.get<bool>();
    return std::nullopt;
  }
};

namespace detail {

// Assigns `value` only after the range check, so a refused number leaves it as it was. For
// std::int32_t, 2147483647 passes and 2147483648 gets the range text. A number held as floating
// point, even 1.0, matches neither branch and is refused too.
template <class Int>
DecodeError decode_integer(const Json& in, Int& value) {
  const auto range = [] {
    return "expected an integer from " + std::to_string(std::numeric_limits<Int>::min()) + " to " +
           std::to_string(std::numeric_limits<Int>::max());
  };
  // Must be tested before is_number_integer, which is also true for unsigned values:
  // 18446744073709551615 read as std::int64_t would turn into -1.
  if (in.is_number_unsigned()) {
    const auto v = in.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return range();
    value = static_cast<Int>(v);
    return std::nullopt;
  }
  if (in.is_number_integer()) {
    const auto v = in.get<std::int64_t>();
    // The upper bound is compared unsigned and only for positive values, because the maximum of
    // std::uint64_t cast to std::int64_t would be -1 and refuse everything above it. For an
    // unsigned Int the minimum is 0, so -1 fails the first test.
    if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))) {
      return range();
    }
    value = static_cast<Int>(v);
    return std::nullopt;
  }
  return range();
}

// Whole numbers are accepted as well, so 3 decodes to 3.0. For float the value is read as a double
// and then rounded to float precision.
template <class Float>
DecodeError decode_float(const Json& in, Float& value) {
  if (!in.is_number()) return "expected a number";
  value = static_cast<Float>(in.get<double>());
  return std::nullopt;
}

}  // namespace detail

// The integer types differ only in their Kind and their JsonWriter method, so both must be given
// to match the type; the accepted range follows from the type itself.
#define VANTOREL_WIRE_INTEGER(type, kind_name, writer)                                                   \
  template <>                                                                                           \
  struct Traits<type> {                                                                                 \
    static TypeDesc desc(RecordCollection&) { return TypeDesc::primitive(TypeDesc::Kind::kind_name); } \
    static void write(JsonWriter& out, type value) { out.writer(value); }                               \
    static DecodeError decode(const Json& in, type& value) { return detail::decode_integer(in, value); } \
  };
VANTOREL_WIRE_INTEGER(std::int32_t, Int32, int32)
VANTOREL_WIRE_INTEGER(std::uint32_t, UInt32, uint32)
VANTOREL_WIRE_INTEGER(std::int64_t, Int64, int64)
VANTOREL_WIRE_INTEGER(std::uint64_t, UInt64, uint64)
#undef VANTOREL_WIRE_INTEGER

template <>
struct Traits<float> {
  static TypeDesc desc(RecordCollection&) { return TypeDesc::primitive(TypeDesc::Kind::Float32); }
  static void write(JsonWriter& out, float value) { out.float32(value); }
  static DecodeError decode(const Json& in, float& value) { return detail::decode_float(in, value); }
};

template <>
struct Traits<double> {
  static TypeDesc desc(RecordCollection&) { return TypeDesc::primitive(TypeDesc::Kind::Float64); }
  static void write(JsonWriter& out, double value) { out.float64(value); }
  static DecodeError decode(const Json& in, double& value) { return detail::decode_float(in, value); }
};

template <>
struct Traits<Unit> {
  static TypeDesc desc(RecordCollection&) { return TypeDesc::primitive(TypeDesc::Kind::Unit); }
  static void write(JsonWriter& out, Unit) { out.null(); }
  static DecodeError decode(const Json& in, Unit&) {
    if (!in.is_null()) return "expected null";
    return std::nullopt;
  }
};

// Null stands for the empty optional in both directions. In a nested optional the two empty states
// therefore merge: a set outer holding an empty inner is written as null and decodes as an empty
// outer.
template <class T>
struct Traits<std::optional<T>> {
  static TypeDesc desc(RecordCollection& records) { return TypeDesc::optional(Traits<T>::desc(records)); }
  static void write(JsonWriter& out, const std::optional<T>& value) {
    if (value) {
      Traits<T>::write(out, *value);
    } else {
      out.null();
    }
  }
  static DecodeError decode(const Json& in, std::optional<T>& value) {
    if (in.is_null()) {
      value.reset();
      return std::nullopt;
    }
    // Decoding into a local keeps the caller's old value when the inner decode fails; T must be
    // default-constructible for this.
    T inner{};
    if (auto error = Traits<T>::decode(in, inner)) return error;
    value = std::move(inner);
    return std::nullopt;
  }
};

template <class T>
struct Traits<std::vector<T>> {
  static constexpr std::size_t kBytesPerItemGuess = Record<T> ? 256 : 16;
  static TypeDesc desc(RecordCollection& records) { return TypeDesc::list(Traits<T>::desc(records)); }
  // Items written before the buffer is sized again from their measured average.
  static constexpr std::size_t kSampleItems = 64;
  static void write(JsonWriter& out, const std::vector<T>& values) {
    // Long lists are the large answers: the buffer is sized once from a guess and once
    // from the first items, never grown by doubling, which would copy the text and touch
    // fresh memory twice its size.
    const std::size_t start = out.text().size();
    // `start` is the text already in the buffer, since a list may sit inside a larger answer. A
    // list of 1000 records asks for 256000 bytes beyond it.
    out.reserve(start + values.size() * kBytesPerItemGuess);
    out.begin_array();
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Runs once, and only for lists of more than 128 items; shorter ones keep the first guess.
      // If the first 64 of 1000 items took 25664 bytes, the average is 401, plus 1 for the lost
      // remainder: 402000 bytes, plus an eighth (50250) as slack for longer items later on.
      if (i == kSampleItems && values.size() > 2 * kSampleItems) {
        const std::size_t per_item = (out.text().size() - start) / kSampleItems + 1;
        out.reserve(start + values.size() * per_item + values.size() * per_item / 8);
      }
      Traits<T>::write(out, values[i]);
    }
    out.end_array();
  }
  // The old content is dropped once the input is known to be an array, so after a failure `values`
  // holds the items before the bad one. Positions count from 0 and nest, as in "item 0: item 3:
  // expected a string".
  static DecodeError decode(const Json& in, std::vector<T>& values) {
    if (!in.is_array()) return "expected an array";
    values.clear();
    values.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
      T item{};
      if (auto error = Traits<T>::decode(in[i], item)) return "item " + std::to_string(i) + ": " + *error;
      values.push_back(std::move(item));
    }
    return std::nullopt;
  }
};

template <>
struct Traits<std::map<std::string, std::string>> {
  using Map = std::map<std::string, std::string>;
  static TypeDesc desc(RecordCollection&) { return TypeDesc::primitive(TypeDesc::Kind::StringMap); }
  static void write(JsonWriter& out, const Map& values) {
    out.begin_object();
    for (const auto& [key, value] : values) {
      // These keys are run-time data, so they go through data_key and not through key, which takes
      // the field names of records. They come out in the map's sorted order.
      out.data_key(key);
      out.string(value);
    }
    out.end_object();
  }
  static DecodeError decode(const Json& in, Map& values) {
    if (!in.is_object()) return "expected an object";
    values.clear();
    for (const auto& [key, value] : in.items()) {
      // Values are not converted: a number or null under a key fails the whole map, with the
      // entries read before it left in `values`.
      if (!value.is_string()) return "key `" + key + "`: expected a string";
      values.emplace(key, value.get<std::string>());
    }
    return std::nullopt;
  }
};

template <Enumeration E>
struct Traits<E> {
  using Table = EnumTable<E>;
  static TypeDesc desc(RecordCollection& records) {
    const std::type_index type(typeid(E));
    const std::string name(Table::kName);
    // One insertion is enough here, unlike for records: variants are plain names, so describing
    // them cannot lead back to this type.
    if (!records.contains(name, type)) {
      TypeDesc shape = TypeDesc::primitive(TypeDesc::Kind::Enum);
      for (std::string_view variant : Table::kVariants) shape.variants.emplace_back(variant);
      records.insert(type, RecordDecl{name, std::string(Table::kDoc), std::nullopt, std::move(shape)});
    }
    return TypeDesc::reference(name);
  }
  // The enumerator's value is the index, so enumerators must run from 0 without gaps in the order
  // of kVariants. Reordering one without the other changes the names sent, and a value past the
  // table reads outside it.
  static void write(JsonWriter& out, E value) { out.string(Table::kVariants[static_cast<std::size_t>(value)]); }
  // Names match exactly, case included. The list of expected names grows during the search, so it
  // is complete by the time either refusal uses it.
  static DecodeError decode(const Json& in, E& value) {
    std::string expected;
    for (std::size_t i = 0; i < Table::kVariants.size(); ++i) {
      if (in.is_string() && in.get_ref<const std::string&>() == Table::kVariants[i]) {
        value = static_cast<E>(i);
        return std::nullopt;
      }
      expected += (i == 0 ? "`" : ", `") + std::string(Table::kVariants[i]) + "`";
    }
    if (!in.is_string()) return "expected a string, one of " + expected;
    return "unknown variant `" + in.get<std::string>() + "`, expected one of " + expected;
  }
};

template <Record R>
struct Traits<R> {
  static TypeDesc desc(RecordCollection& records) {
    const std::type_index type(typeid(R));
    const std::string name(R::kName);
    if (!records.contains(name, type)) {
      // Entered before its fields are described, so a record that refers back to
      // itself ends the walk.
      records.insert(type, RecordDecl{name, std::string(R::kDoc), std::nullopt, TypeDesc::primitive(TypeDesc::Kind::Record)});
      TypeDesc shape = TypeDesc::primitive(TypeDesc::Kind::Record);
      // The comma fold runs left to right, so the described fields keep the order of the table.
      std::apply(
          [&](const auto&... fields) {
            (shape.fields.push_back(FieldDecl{std::string(fields.name), field_desc(records, fields), std::string(fields.doc), false}),
             ...);
          },
          R::fields());
      // Swaps the placeholder for the full shape; until then a nested reference to this record
      // finds an entry without fields.
      records.replace(type, RecordDecl{name, std::string(R::kDoc), std::nullopt, std::move(shape)});
    }
    return TypeDesc::reference(name);
  }

  // Every field in the table is written, in table order; an empty optional appears as null and is
  // not left out.
  static void write(JsonWriter& out, const R& value) {
    out.begin_object();
    std::apply(
        [&](const auto&... fields) {
          ((out.key(fields.name), write_field(out, value, fields)), ...);
        },
        R::fields());
    out.end_object();
  }

  // The first failure skips the remaining fields, but those before it have already been stored in
  // `value`, so a caller should discard it on error. Keys that no field names are ignored.
  static DecodeError decode(const Json& in, R& value) {
    if (!in.is_object()) return "expected an object";
    DecodeError error;
    std::apply([&](const auto&... fields) { ((error ? void() : decode_field(in, value, fields, error)), ...); },
               R::fields());
    return error;
  }

 private:
  template <class T>
  static TypeDesc field_desc(RecordCollection& records, const Field<R, T>&) {
    return Traits<T>::desc(records);
  }
  template <class T>
  static void write_field(JsonWriter& out, const R& value, const Field<R, T>& f) {
    Traits<T>::write(out, value.*(f.member));
  }
  template <class T>
  static void decode_field(const Json& in, R& value, const Field<R, T>& f, DecodeError& error) {
    const auto it = in.find(std::string(f.name));
    if (it == in.end()) {
      // An absent key means the same as null for an optional field and is an error for the others.
      // The test is `if constexpr` because assigning nullopt would not compile for most member
      // types.
      if constexpr (is_optional<T>) {
        value.*(f.member) = std::nullopt;
        return;
      }
      error = "missing field `" + std::string(f.name) + "`";
      return;
    }
    // Each level adds its own prefix, which gives a path such as "field `items`: item 2: field
    // `name`: expected a string".
    if (auto reason = Traits<T>::decode(*it, value.*(f.member))) {
      error = "field `" + std::string(f.name) + "`: " + *reason;
    }
  }
};

// Writes a value of any described type as JSON text.
template <class T>
std::string to_json(const T& value) {
  JsonWriter out;
  Traits<T>::write(out, value);
  return out.take();
}

}  // namespace vantorel_lib::wire
