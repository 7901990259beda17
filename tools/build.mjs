// Configures and builds every C++ target with CMake and Ninja.
//   node tools/build.mjs              release build into build/
//   node tools/build.mjs --sanitize   ASan + UBSan build into build-sanitize/
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const sanitize = process.argv.includes('--sanitize');
const buildDir = join(root, sanitize ? 'build-sanitize' : 'build');

function run(args) {
  const result = spawnSync('cmake', args, { cwd: root, stdio: 'inherit' });
  if (result.error) throw result.error;
  if (result.status !== 0) process.exit(result.status ?? 1);
}

run([
  '-S', root,
  '-B', buildDir,
  '-G', 'Ninja',
  `-DCMAKE_BUILD_TYPE=${sanitize ? 'RelWithDebInfo' : 'Release'}`,
  `-DNUV_SANITIZE=${sanitize ? 'ON' : 'OFF'}`,
]);
run(['--build', buildDir]);
