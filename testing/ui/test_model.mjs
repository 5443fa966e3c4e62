// The generated stand-in embedding model laid out where the desktop program looks for it from
// its working directory: resources/embeddinggemma/ with model_q4.onnx and a small tokenizer.json.
import { existsSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const TEST_MODEL = fileURLToPath(new URL("../../.deps/test-model/model.onnx", import.meta.url));

// A missing model fails the run under CI=true and skips the test elsewhere.
export function requireTestModel(t) {
  if (existsSync(TEST_MODEL)) return true;
  const message = `test model missing (run scripts/setup): ${TEST_MODEL}`;
  if (process.env.CI === "true") throw new Error(message);
  t.skip(message);
  return false;
}

// A tokenizer definition in the shape of the real one (spaces become "▁", BPE with byte
// fallback, a <bos> template) whose vocabulary is single characters: texts that share
// letters get similar vectors from the stand-in model.
function tokenizerDefinition() {
  const vocab = {};
  let next = 0;
  for (const special of ["<pad>", "<eos>", "<bos>", "<unk>"]) vocab[special] = next++;
  for (let byte = 0; byte < 256; byte++) vocab[`<0x${byte.toString(16).toUpperCase().padStart(2, "0")}>`] = next++;
  vocab["\u2581"] = next++;
  for (const c of "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?'-:|<>#") vocab[c] = next++;
  const added = ["<pad>", "<eos>", "<bos>", "<unk>"].map((content, id) => ({
    id, content, single_word: false, lstrip: false, rstrip: false, normalized: false, special: true,
  }));
  return {
    version: "1.0",
    truncation: null,
    padding: null,
    added_tokens: added,
    normalizer: { type: "Replace", pattern: { String: " " }, content: "\u2581" },
    pre_tokenizer: { type: "Split", pattern: { String: " " }, behavior: "MergedWithPrevious", invert: false },
    post_processor: {
      type: "TemplateProcessing",
      single: [{ SpecialToken: { id: "<bos>", type_id: 0 } }, { Sequence: { id: "A", type_id: 0 } }],
      pair: [],
      special_tokens: { "<bos>": { id: "<bos>", ids: [2], tokens: ["<bos>"] } },
    },
    decoder: null,
    model: {
      type: "BPE", dropout: null, unk_token: "<unk>", continuing_subword_prefix: null, end_of_word_suffix: null,
      fuse_unk: true, byte_fallback: true, ignore_merges: false, vocab, merges: [],
    },
  };
}

// Lays the model out below `folder`, which then serves as the program's working directory.
export function layOutTestModel(folder) {
  const target = join(folder, "resources", "embeddinggemma");
  mkdirSync(target, { recursive: true });
  symlinkSync(TEST_MODEL, join(target, "model_q4.onnx"));
  writeFileSync(join(target, "tokenizer.json"), JSON.stringify(tokenizerDefinition()));
  return folder;
}
