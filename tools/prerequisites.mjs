// The Debian packages a build needs, and the one command that installs the
// missing ones. tools/build.mjs checks them before CMake runs, so that a
// fresh machine gets that command instead of a CMake error.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { delimiter, isAbsolute, join } from 'node:path';

// The whole list, in the order of the install command; libgtest-dev only
// builds the tests.
export const packages = [
  'g++',
  'cmake',
  'ninja-build',
  'python3',
  'libabsl-dev',
  'libicu-dev',
  'libgtest-dev',
];

export function installCommand(names) {
  return `apt-get install -y ${names.join(' ')}`;
}

// A probe answers two questions about the machine: is a program on the
// path, and is a Debian package installed (null when there is no dpkg to ask).
export function systemProbe(env = process.env) {
  const dirs = (env.PATH ?? '').split(delimiter).filter(Boolean);
  const dpkg = dirs.some((dir) => existsSync(join(dir, 'dpkg-query')));
  return {
    hasProgram(name) {
      if (isAbsolute(name)) return existsSync(name);
      return dirs.some((dir) => existsSync(join(dir, name)));
    },
    hasPackage(name) {
      if (!dpkg) return null;
      const result = spawnSync('dpkg-query', ['-W', '-f=${Status}', name], { encoding: 'utf8' });
      return result.status === 0 && result.stdout.includes('install ok installed');
    },
  };
}

// The packages of `packages` that the machine lacks, in list order. The
// compilers CMake would use are those of CC and CXX when set; otherwise any
// of the usual names will do.
export function missingPackages(probe, { tests, env = process.env }) {
  const compiler = (variable, names) =>
    env[variable] ? probe.hasProgram(env[variable].split(' ')[0]) : names.some(probe.hasProgram);
  const library = (name) => probe.hasPackage(name) !== false;
  const present = {
    'g++': compiler('CXX', ['c++', 'g++', 'clang++']) && compiler('CC', ['cc', 'gcc', 'clang']),
    cmake: probe.hasProgram('cmake'),
    'ninja-build': probe.hasProgram('ninja'),
    python3: probe.hasProgram('python3'),
    'libabsl-dev': library('libabsl-dev'),
    'libicu-dev': library('libicu-dev'),
    'libgtest-dev': !tests || library('libgtest-dev'),
  };
  return packages.filter((name) => !present[name]);
}

// Installs what is missing when it can (root with apt-get), else stops with
// the command to run. Returns normally once nothing is missing.
export function ensurePrerequisites({ tests }) {
  const probe = systemProbe();
  const missing = missingPackages(probe, { tests });
  if (missing.length === 0) return;
  const command = installCommand(missing);
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  if (!root || !probe.hasProgram('apt-get')) {
    console.error(
      `nuv: missing build prerequisites: ${missing.join(', ')}.\n` +
        `Install them as root with\n\n  apt-get update && ${command}\n\nthen run this again.`,
    );
    process.exit(1);
  }
  console.error(`nuv: installing the missing build prerequisites:\n  ${command}`);
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  for (const args of [['update'], ['install', '-y', ...missing]]) {
    const result = spawnSync('apt-get', args, { stdio: 'inherit', env });
    if (result.status !== 0) {
      console.error(`nuv: \`apt-get ${args.join(' ')}\` failed; run \`${command}\` as root.`);
      process.exit(1);
    }
  }
  const still = missingPackages(systemProbe(), { tests });
  if (still.length > 0) {
    console.error(`nuv: still missing after the install: ${still.join(', ')}.`);
    process.exit(1);
  }
}
