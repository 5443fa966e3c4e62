// Note parser step: splitting off the YAML front matter and reading its known keys
#include <set>

#include "parser_internal.hpp"

namespace vantorel_core::parser::detail {

namespace {

bool is_closing_line(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line == "---" || line == "...";
}

const nlohmann::ordered_json* find_key(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_value(const nlohmann::ordered_json& object, const char* key) {
  const nlohmann::ordered_json* value = find_key(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

void add_tag(std::set<std::string>& tags, std::string_view raw) {
  std::string tag = normalize_tag(raw);
  if (!tag.empty()) tags.insert(std::move(tag));
}

std::vector<std::string> read_front_matter_tags(const nlohmann::ordered_json* value) {
  std::set<std::string> tags;
  if (value == nullptr) return {};
  if (value->is_array()) {
    for (const auto& element : *value) {
      if (element.is_string()) add_tag(tags, element.get_ref<const std::string&>());
    }
  } else if (value->is_string()) {
    // A string is a list separated by commas and spaces ("work, idea").
    std::string_view rest = value->get_ref<const std::string&>();
    while (true) {
      const std::size_t cut = rest.find_first_of(", ");
      add_tag(tags, rest.substr(0, cut));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return {tags.begin(), tags.end()};
}

}  // namespace

FrontMatterSplit split_front_matter(std::string_view text) {
  FrontMatterSplit none{false, {}, text};
  if (!text.starts_with("---")) return none;
  const std::size_t first_feed = text.find('\n');
  if (first_feed == std::string_view::npos || first_feed + 1 >= text.size()) return none;

  const std::size_t yaml_start = first_feed + 1;
  for (std::size_t line_start = yaml_start; line_start <= text.size();) {
    const std::size_t feed = text.find('\n', line_start);
    const std::size_t line_end = feed == std::string_view::npos ? text.size() : feed;
    if (is_closing_line(text.substr(line_start, line_end - line_start))) {
      std::string_view yaml = text.substr(yaml_start, line_start - yaml_start);
      while (!yaml.empty() && yaml.back() == '\n') yaml.remove_suffix(1);
      const std::string_view body =
          feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
      return {true, yaml, body};
    }
    if (feed == std::string_view::npos) break;
    line_start = feed + 1;
  }
  return none;
}

void read_front_matter_keys(const nlohmann::ordered_json& object, ParsedNote& note) {
  note.frontmatter_id = string_value(object, "id");
  note.frontmatter_title = string_value(object, "title");
  note.frontmatter_cover = string_value(object, "cover");
  note.frontmatter_tags = read_front_matter_tags(find_key(object, "tags"));
  note.aliases = read_string_list(find_key(object, "aliases"));
  note.cssclasses = read_string_list(find_key(object, "cssclasses"));
  note.created = read_timestamp(find_key(object, "created"));
  note.updated = read_timestamp(find_key(object, "updated"));
}

}  // namespace vantorel_core::parser::detail
