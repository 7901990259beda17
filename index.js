'use strict';
// The package entry: loads the native module that `npm install` builds into
// build/nuv.node. Assigning each export by name keeps named imports working
// from ES modules (`import { transformSync } from '@nuv-project/transform'`).
const path = require('node:path');

// NUV_BINDING_PATH loads another build of the module instead, for local
// development runs (for example a separate CMake build directory).
const modulePath = process.env.NUV_BINDING_PATH
  ? path.resolve(process.env.NUV_BINDING_PATH)
  : path.join(__dirname, 'build', 'nuv.node');

let binding;
try {
  binding = require(modulePath);
} catch (cause) {
  throw new Error(
    `Cannot load the nuv native module from ${modulePath}; run \`npm install\` to build it.`,
    { cause },
  );
}

exports.transform = binding.transform;
exports.transformSync = binding.transformSync;
exports.TransformTask = binding.TransformTask;
exports.Severity = binding.Severity;
