#!/usr/bin/env node
// Writes the copy of an OCR model that ONNX Runtime itself lays out for this processor: its
// full graph optimisation, whose blocked-channel (NCHWc) convolutions run the detection and
// recognition models in about two thirds of their time. The engine loads the copy at its own
// fixed level; the runtime does not redo this pass there. The blocks' size follows the
// processor's vector width, so a copy only serves the processor it was made on
// (tools/install-ocr-resources.sh makes it again when that changes).
//
//     NODE_PATH=<onnxruntime-node and onnxruntime-common> optimise-ocr-model.cjs IN.onnx OUT.onnx
'use strict';

const ort = require('onnxruntime-node');

async function main() {
  const [input, output] = process.argv.slice(2);
  if (!input || !output) {
    console.error('usage: optimise-ocr-model.cjs IN.onnx OUT.onnx');
    process.exit(2);
  }
  await ort.InferenceSession.create(input, {
    graphOptimizationLevel: 'all',
    intraOpNumThreads: 1,
    interOpNumThreads: 1,
    optimizedModelFilePath: output,
    // The runtime warns that such a copy is for this machine only, which is why it is made here.
    logSeverityLevel: 3,
  });
}

main().catch((error) => {
  console.error(`optimise-ocr-model: ${error.message}`);
  process.exit(1);
});
