#!/usr/bin/python3
"""Writes a graph-simplified copy of a PP-OCR ONNX model: the same weights, standard ONNX
operators only, and a graph ONNX Runtime runs faster at the engine's fixed optimisation level.

- scalar scale/shift pairs (Mul then Add by constants) and BatchNormalization directly after a
  convolution are folded into its weights and bias;
- a scale/shift pair directly before a convolution without padding is folded into it too (with
  padding the shift would also reach the zero border, so those are left as they are);
- x * Clip(x + 3, 0, 6) / 6 becomes one HardSwish.

HardSwish needs opset 14, so the few operators whose form changed since the models' opset are
rewritten to it; any other operator the tables below do not know stops the script instead of
guessing. The output depends only on the input file and Debian's python3-onnx, so its checksum
can be recorded.

    simplify-ocr-models.py IN.onnx OUT.onnx
"""

import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper

TARGET_OPSET = 14

# Operators whose meaning is the same at every opset from 9 to TARGET_OPSET for the attributes
# these models use.
UNCHANGED = {
    "Add", "AveragePool", "BatchNormalization", "Cast", "Concat", "Conv", "ConvTranspose",
    "Div", "GlobalAveragePool", "HardSigmoid", "HardSwish", "MatMul", "MaxPool", "Mul", "Pow",
    "ReduceMean", "Relu", "Reshape", "Resize", "Shape", "Sigmoid", "Sqrt", "Sub", "Transpose",
}


class Graph:
    """The model's graph with constants as initializers and each value's consumers known."""

    def __init__(self, model):
        self.model = model
        self.graph = model.graph
        self.constants = {init.name: numpy_helper.to_array(init) for init in self.graph.initializer}
        nodes = []
        for node in self.graph.node:
            if node.op_type == "Constant" and len(node.attribute) == 1 and node.attribute[0].name == "value":
                self.constants[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
            else:
                nodes.append(node)
        self.nodes = nodes
        self.serial = 0

    def consumers(self, name):
        users = [n for n in self.nodes if name in n.input]
        if any(o.name == name for o in self.graph.output):
            users.append(None)
        return users

    def only_consumer(self, name):
        users = self.consumers(name)
        return users[0] if len(users) == 1 else None

    def producer(self, name):
        for node in self.nodes:
            if name in node.output:
                return node
        return None

    def scalar(self, name):
        value = self.constants.get(name)
        if value is None or value.size != 1 or value.dtype != np.float32:
            return None
        return float(value.reshape(()))

    def other_input(self, node, name):
        """The constant scalar input of a binary node whose other input is `name`."""
        if len(node.input) != 2 or name not in node.input:
            return None
        other = node.input[1] if node.input[0] == name else node.input[0]
        return self.scalar(other)

    def add_constant(self, array, hint):
        self.serial += 1
        name = f"simplified.{hint}.{self.serial}"
        self.constants[name] = array
        return name

    def remove(self, *nodes):
        for node in nodes:
            self.nodes.remove(node)

    def write(self, path):
        used = {name for node in self.nodes for name in node.input}
        del self.graph.node[:]
        self.graph.node.extend(self.nodes)
        del self.graph.initializer[:]
        for name in sorted(self.constants):
            if name in used:
                self.graph.initializer.append(numpy_helper.from_array(self.constants[name], name))
        del self.graph.value_info[:]
        for opset in self.model.opset_import:
            if opset.domain in ("", "ai.onnx"):
                opset.version = TARGET_OPSET
        onnx.checker.check_model(self.model)
        with open(path, "wb") as out:
            out.write(self.model.SerializeToString(deterministic=True))


def conv_weights(g, conv):
    weight = g.constants.get(conv.input[1])
    bias = g.constants.get(conv.input[2]) if len(conv.input) > 2 and conv.input[2] else None
    if weight is None or (len(conv.input) > 2 and conv.input[2] and bias is None):
        return None
    if bias is None:
        bias = np.zeros(weight.shape[0], dtype=np.float32)
    return weight.astype(np.float32), bias.astype(np.float32)


def set_conv_weights(g, conv, weight, bias):
    conv.input[1] = g.add_constant(weight.astype(np.float32), "weight")
    if len(conv.input) > 2:
        conv.input[2] = g.add_constant(bias.astype(np.float32), "bias")
    else:
        conv.input.append(g.add_constant(bias.astype(np.float32), "bias"))


def scale_shift_after(g, name):
    """The Mul (and optional Add) by constant scalars that alone read `name`: (scale, shift,
    nodes, output), or None."""
    mul = g.only_consumer(name)
    if mul is None or mul.op_type != "Mul":
        return None
    scale = g.other_input(mul, name)
    if scale is None:
        return None
    add = g.only_consumer(mul.output[0])
    if add is not None and add.op_type == "Add":
        shift = g.other_input(add, mul.output[0])
        if shift is not None:
            return scale, shift, [mul, add], add.output[0]
    return scale, 0.0, [mul], mul.output[0]


def fold_after_conv(g):
    folded = 0
    for conv in [n for n in g.nodes if n.op_type == "Conv"]:
        while True:
            weights = conv_weights(g, conv)
            if weights is None:
                break
            weight, bias = weights
            follower = g.only_consumer(conv.output[0])
            if follower is not None and follower.op_type == "BatchNormalization" and len(follower.output) == 1:
                params = [g.constants.get(x) for x in follower.input[1:5]]
                if any(p is None for p in params):
                    break
                gamma, beta, mean, var = (p.astype(np.float64) for p in params)
                epsilon = next((a.f for a in follower.attribute if a.name == "epsilon"), 1e-5)
                k = gamma / np.sqrt(var + epsilon)
                weight = weight * k.reshape(-1, *([1] * (weight.ndim - 1)))
                bias = (bias - mean) * k + beta
                output, nodes = follower.output[0], [follower]
            else:
                pair = scale_shift_after(g, conv.output[0])
                if pair is None:
                    break
                scale, shift, nodes, output = pair
                weight = weight.astype(np.float64) * scale
                bias = bias.astype(np.float64) * scale + shift
            set_conv_weights(g, conv, weight, bias)
            g.remove(*nodes)
            conv.output[0] = output
            folded += 1
    return folded


def fold_before_conv(g):
    folded = 0
    for mul in [n for n in g.nodes if n.op_type == "Mul"]:
        if mul not in g.nodes:
            continue
        source = next((x for x in mul.input if x not in g.constants), None)
        if source is None or g.other_input(mul, source) is None:
            continue
        pair = scale_shift_after(g, source) if g.only_consumer(source) is mul else None
        if pair is None:
            continue
        scale, shift, nodes, output = pair
        conv = g.only_consumer(output)
        if conv is None or conv.op_type != "Conv" or conv.input[0] != output:
            continue
        pads = next((list(a.ints) for a in conv.attribute if a.name == "pads"), [])
        auto_pad = next((a.s for a in conv.attribute if a.name == "auto_pad"), b"NOTSET")
        if any(pads) or auto_pad not in (b"NOTSET", b"VALID"):
            continue
        weights = conv_weights(g, conv)
        if weights is None:
            continue
        weight, bias = (w.astype(np.float64) for w in weights)
        bias = bias + shift * weight.reshape(weight.shape[0], -1).sum(axis=1)
        weight = weight * scale
        set_conv_weights(g, conv, weight, bias)
        conv.input[0] = source
        g.remove(*nodes)
        folded += 1
    return folded


def clip_bounds(g, clip):
    low = next((a.f for a in clip.attribute if a.name == "min"), None)
    high = next((a.f for a in clip.attribute if a.name == "max"), None)
    if len(clip.input) > 1 and clip.input[1]:
        low = g.scalar(clip.input[1])
    if len(clip.input) > 2 and clip.input[2]:
        high = g.scalar(clip.input[2])
    return low, high


def fuse_hard_swish(g):
    fused = 0
    for add in [n for n in g.nodes if n.op_type == "Add"]:
        if add not in g.nodes:
            continue
        source = next((x for x in add.input if x not in g.constants), None)
        if source is None or g.other_input(add, source) != 3.0:
            continue
        clip = g.only_consumer(add.output[0])
        if clip is None or clip.op_type != "Clip" or clip_bounds(g, clip) != (0.0, 6.0):
            continue
        mul = g.only_consumer(clip.output[0])
        if mul is None or mul.op_type != "Mul" or sorted(mul.input) != sorted([source, clip.output[0]]):
            continue
        div = g.only_consumer(mul.output[0])
        if div is None or div.op_type != "Div" or div.input[0] != mul.output[0] or g.scalar(div.input[1]) != 6.0:
            continue
        position = g.nodes.index(add)
        g.remove(add, clip, mul, div)
        g.nodes.insert(position, helper.make_node("HardSwish", [source], [div.output[0]], name=div.output[0]))
        fused += 1
    return fused


def take_attribute(node, name):
    for attribute in node.attribute:
        if attribute.name == name:
            value = helper.get_attribute_value(attribute)
            node.attribute.remove(attribute)
            return value
    return None


def upgrade_operators(g, version):
    """Rewrites the operators whose inputs changed form before TARGET_OPSET."""
    for node in g.nodes:
        op = node.op_type
        if op == "Clip" and version < 11:
            low, high = take_attribute(node, "min"), take_attribute(node, "max")
            del node.input[1:]
            node.input.append(g.add_constant(np.array(low, np.float32), "min") if low is not None else "")
            if high is not None:
                node.input.append(g.add_constant(np.array(high, np.float32), "max"))
        elif op == "Slice" and version < 10:
            for key in ("starts", "ends", "axes", "steps"):
                values = take_attribute(node, key)
                if values is not None:
                    node.input.append(g.add_constant(np.array(values, np.int64), key))
                elif key in ("starts", "ends"):
                    raise SystemExit(f"Slice without {key}")
        elif op in ("Squeeze", "Unsqueeze") and version < 13:
            axes = take_attribute(node, "axes")
            if axes is not None:
                node.input.append(g.add_constant(np.array(axes, np.int64), "axes"))
        elif op == "Softmax" and version < 13:
            # Before opset 13 Softmax flattened from `axis` on; both forms agree when `axis` is
            # the last one, which holds for the attention scores and the class scores here.
            pass
        elif op == "Clip" or op == "Slice" or op in ("Squeeze", "Unsqueeze", "Softmax"):
            pass
        elif op not in UNCHANGED:
            raise SystemExit(f"operator {op} is not known to keep its meaning at opset {TARGET_OPSET}")


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: simplify-ocr-models.py IN.onnx OUT.onnx")
    model = onnx.load(sys.argv[1])
    version = next(o.version for o in model.opset_import if o.domain in ("", "ai.onnx"))
    g = Graph(model)
    upgrade_operators(g, version)
    after = fold_after_conv(g)
    before = fold_before_conv(g)
    swish = fuse_hard_swish(g)
    g.write(sys.argv[2])
    print(f"{sys.argv[2]}: {after} folded after convolutions, {before} before, {swish} HardSwish")


if __name__ == "__main__":
    main()
