#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A small tokenizer definition in the shape of the Gemma3 one (Replace " " -> "▁", Split
// MergedWithPrevious, BPE with byte fallback, <bos> template, added tokens), with a
// vocabulary of single characters and a few whole words. Tests change members of it to
// exercise one component at a time.
namespace tiny {

inline constexpr std::uint32_t kBos = 2;
inline constexpr std::uint32_t kUnk = 3;
// Past the stand-in model's vocabulary: inference fails on it.
inline constexpr std::uint32_t kPoisonId = 300000;

inline nlohmann::json added_token(const std::string& content, std::uint32_t id, bool special) {
  return {{"id", id},        {"content", content}, {"single_word", false}, {"lstrip", false},
          {"rstrip", false}, {"normalized", false}, {"special", special}};
}

inline nlohmann::json definition() {
  nlohmann::json vocab = nlohmann::json::object();
  std::uint32_t next = 0;
  for (const char* special : {"<pad>", "<eos>", "<bos>", "<unk>"}) vocab[special] = next++;
  for (int byte = 0; byte < 256; ++byte) {
    char name[8];
    std::snprintf(name, sizeof name, "<0x%02X>", byte);
    vocab[name] = next++;
  }
  const std::string singles = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?'-:|<>";
  vocab["\u2581"] = next++;
  for (const char c : singles) vocab[std::string(1, c)] = next++;

  // Whole words merged one character at a time: first every word with the word-start
  // marker, then the bare words, so that "▁cat" wins over "▁" + "cat".
  nlohmann::json merges = nlohmann::json::array();
  std::set<std::pair<std::string, std::string>> seen;
  const std::vector<std::string> words = {"the",    "cat",   "sat",  "on",    "mat",  "dog",  "garden",
                                          "rose",   "roses", "prune", "search", "result", "query", "title",
                                          "text",   "none",  "task",  "note",  "hello", "world", "big"};
  for (const bool marked : {true, false}) {
    for (const auto& word : words) {
      std::string built = marked ? "\u2581" : word.substr(0, 1);
      for (std::size_t pos = marked ? 0 : 1; pos < word.size(); ++pos) {
        const std::string part(1, word[pos]);
        if (seen.insert({built, part}).second) {
          merges.push_back({built, part});
          if (!vocab.contains(built + part)) vocab[built + part] = next++;
        }
        built += part;
      }
    }
  }

  nlohmann::json added = nlohmann::json::array();
  added.push_back(added_token("<pad>", 0, true));
  added.push_back(added_token("<eos>", 1, true));
  added.push_back(added_token("<bos>", 2, true));
  added.push_back(added_token("<unk>", 3, true));
  added.push_back(added_token("<poison>", kPoisonId, false));

  return {
      {"version", "1.0"},
      {"truncation", nullptr},
      {"padding", nullptr},
      {"added_tokens", added},
      {"normalizer", {{"type", "Replace"}, {"pattern", {{"String", " "}}}, {"content", "\u2581"}}},
      {"pre_tokenizer",
       {{"type", "Split"}, {"pattern", {{"String", " "}}}, {"behavior", "MergedWithPrevious"}, {"invert", false}}},
      {"post_processor",
       {{"type", "TemplateProcessing"},
        {"single", {{{"SpecialToken", {{"id", "<bos>"}, {"type_id", 0}}}}, {{"Sequence", {{"id", "A"}, {"type_id", 0}}}}}},
        {"pair", nlohmann::json::array()},
        {"special_tokens", {{"<bos>", {{"id", "<bos>"}, {"ids", {kBos}}, {"tokens", {"<bos>"}}}}}}}},
      {"decoder", nullptr},
      {"model",
       {{"type", "BPE"},
        {"dropout", nullptr},
        {"unk_token", "<unk>"},
        {"continuing_subword_prefix", nullptr},
        {"end_of_word_suffix", nullptr},
        {"fuse_unk", true},
        {"byte_fallback", true},
        {"ignore_merges", false},
        {"vocab", vocab},
        {"merges", merges}}},
  };
}

}  // namespace tiny
