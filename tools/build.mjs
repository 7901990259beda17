// Checks the prerequisites, then configures and builds with CMake and Ninja.
//   node tools/build.mjs              the module into build/ (npm install); a
//                                     build directory whose tests are on
//                                     keeps building them
//   node tools/build.mjs --tests      the same with every test target (npm test)
//   node tools/build.mjs --sanitize   ASan + UBSan build of the tests into
//                                     build-sanitize/
//   node tools/build.mjs --sanitize=thread
//                                     ThreadSanitizer build with clang of the
//                                     tests that run threads (ctest label
//                                     `threads`) into build-tsan/
// NUV_WERROR=ON in the environment turns compiler warnings into errors (CI).
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { ensurePrerequisites, installCommand, systemProbe } from './prerequisites.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const thread = process.argv.includes('--sanitize=thread');
const sanitize = thread || process.argv.includes('--sanitize');
const buildDir = join(root, thread ? 'build-tsan' : sanitize ? 'build-sanitize' : 'build');

function cachedTests() {
  try {
    return /^NUV_BUILD_TESTS:BOOL=ON$/m.test(readFileSync(join(buildDir, 'CMakeCache.txt'), 'utf8'));
  } catch {
    return false;
  }
}

const tests = sanitize || process.argv.includes('--tests') || cachedTests();
ensurePrerequisites({ tests });

// The ThreadSanitizer build uses clang and its sanitizer runtime, which CI
// installs for the clang build anyway.
if (thread && !systemProbe().hasProgram('clang++')) {
  console.error(
    'nuv: the ThreadSanitizer build needs clang++ with its sanitizer runtime; install them as ' +
      `root with\n\n  apt-get update && ${installCommand(['clang', 'libclang-rt-14-dev'])}\n`,
  );
  process.exit(1);
}
const env = thread ? { ...process.env, CC: 'clang', CXX: 'clang++' } : process.env;

function run(args) {
  const result = spawnSync('cmake', args, { cwd: root, stdio: 'inherit', env });
  if (result.error) throw result.error;
  if (result.status !== 0) process.exit(result.status ?? 1);
}

const configure = [
  '-S', root,
  '-B', buildDir,
  '-G', 'Ninja',
  `-DCMAKE_BUILD_TYPE=${sanitize ? 'RelWithDebInfo' : 'Release'}`,
  `-DNUV_SANITIZE=${thread ? 'thread' : sanitize ? 'ON' : 'OFF'}`,
];
if (tests) configure.push('-DNUV_BUILD_TESTS=ON');
if (process.env.NUV_WERROR) configure.push(`-DNUV_WERROR=${process.env.NUV_WERROR}`);
run(configure);
// The ThreadSanitizer build makes only the tests that run threads.
run(['--build', buildDir, ...(thread ? ['--target', 'nuv_thread_tests'] : [])]);

// CMake only warns when it cannot find the host's Node-API headers.
if (!sanitize && !existsSync(join(buildDir, 'nuv.node'))) {
  console.error(
    'nuv: build/nuv.node was not built: node_api.h was not found (see the CMake warning above).',
  );
  process.exit(1);
}
