#!/usr/bin/python3
"""Writes small deterministic ONNX models that stand in for the sentence-embedding model
in tests and benchmarks (the real model files are not part of the repository).

Every model takes int64 `input_ids` and `attention_mask` of shape [batch, sequence] and
gives the float output `sentence_embedding`:

- each token id picks a row of a fixed random table (id modulo the table's height), the
  rows are averaged over the tokens whose mask is 1 and the mean is scaled to unit length,
  so texts that share tokens get similar vectors;
- ids are also looked up in a table of VOCAB entries, so an id at or above VOCAB (for
  example 300000) makes inference fail, as a corrupt input would;
- a sequence whose mask is all 0 gives the zero vector.

Files written into the output folder:
  model.onnx            [batch, 768]
  model_dim512.onnx     [batch, 512]      (wrong width)
  model_one_row.onnx    [1, 768]          (one row whatever the batch)
  model_scalar.onnx     []                (no dimensions at all)

Run with Debian's interpreter, which has python3-onnx (opset 17 at most):
  /usr/bin/python3 testing/make_test_model.py .deps/test-model
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
VOCAB = 262144
TABLE_ROWS = 1024
SEED = 20240611


def build(dim, variant="normal"):
    rng = np.random.default_rng(SEED)
    table = rng.standard_normal((TABLE_ROWS, dim)).astype(np.float32)
    inits = [
        numpy_helper.from_array(table, "table"),
        numpy_helper.from_array(np.array([VOCAB], dtype=np.int64), "vocab_shape"),
        numpy_helper.from_array(np.array(TABLE_ROWS, dtype=np.int64), "rows"),
        numpy_helper.from_array(np.array([1], dtype=np.int64), "axis1"),
        numpy_helper.from_array(np.array([2], dtype=np.int64), "axis2"),
        numpy_helper.from_array(np.array(1e-9, dtype=np.float32), "eps"),
    ]
    nodes = [
        # Fails for ids outside the vocabulary.
        helper.make_node("ConstantOfShape", ["vocab_shape"], ["ones"],
                         value=helper.make_tensor("one", TensorProto.FLOAT, [1], [1.0])),
        helper.make_node("Gather", ["ones", "input_ids"], ["valid"], axis=0),
        helper.make_node("Cast", ["attention_mask"], ["mask_f"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["valid", "mask_f"], ["weight"]),
        # Token vectors from the table.
        helper.make_node("Mod", ["input_ids", "rows"], ["row"], fmod=0),
        helper.make_node("Gather", ["table", "row"], ["token_vectors"], axis=0),
        # Masked mean over the sequence.
        helper.make_node("Unsqueeze", ["weight", "axis2"], ["weight3"]),
        helper.make_node("Mul", ["token_vectors", "weight3"], ["weighted"]),
        helper.make_node("ReduceSum", ["weighted", "axis1"], ["summed"], keepdims=0),
        helper.make_node("ReduceSum", ["weight", "axis1"], ["count"], keepdims=1),
        helper.make_node("Max", ["count", "eps"], ["denominator"]),
        helper.make_node("Div", ["summed", "denominator"], ["mean"]),
        # Unit length (the zero vector stays zero).
        helper.make_node("ReduceL2", ["mean"], ["norm"], axes=[1], keepdims=1),
        helper.make_node("Max", ["norm", "eps"], ["safe_norm"]),
    ]
    if variant == "normal":
        nodes.append(helper.make_node("Div", ["mean", "safe_norm"], ["sentence_embedding"]))
        out_shape = ["batch", dim]
    elif variant == "one_row":
        nodes.append(helper.make_node("Div", ["mean", "safe_norm"], ["unit"]))
        nodes.append(helper.make_node("ReduceMean", ["unit"], ["sentence_embedding"], axes=[0], keepdims=1))
        out_shape = [1, dim]
    elif variant == "scalar":
        nodes.append(helper.make_node("Div", ["mean", "safe_norm"], ["unit"]))
        nodes.append(helper.make_node("ReduceSum", ["unit"], ["sentence_embedding"], keepdims=0))
        out_shape = []
    else:
        raise ValueError(variant)

    graph = helper.make_graph(
        nodes,
        "vantorel_test_embedding",
        [
            helper.make_tensor_value_info("input_ids", TensorProto.INT64, ["batch", "sequence"]),
            helper.make_tensor_value_info("attention_mask", TensorProto.INT64, ["batch", "sequence"]),
        ],
        [helper.make_tensor_value_info("sentence_embedding", TensorProto.FLOAT, out_shape)],
        initializer=inits,
    )
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="vantorel-test-model")
    model.ir_version = 8
    onnx.checker.check_model(model)
    return model


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(".deps", "test-model")
    os.makedirs(out_dir, exist_ok=True)
    for name, dim, variant in [
        ("model.onnx", 768, "normal"),
        ("model_dim512.onnx", 512, "normal"),
        ("model_one_row.onnx", 768, "one_row"),
        ("model_scalar.onnx", 768, "scalar"),
    ]:
        path = os.path.join(out_dir, name)
        tmp = path + ".tmp"
        onnx.save(build(dim, variant), tmp)
        os.replace(tmp, path)
    print("test models written to " + out_dir)


if __name__ == "__main__":
    main()
