// The prerequisite check of tools/build.mjs: which Debian packages a machine
// lacks, and the one command that installs them.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';

import { installCommand, missingPackages, packages } from '../tools/prerequisites.mjs';

// A machine with these programs on its path and these packages installed;
// `dpkg: false` is one without dpkg to ask.
function machine({ programs, installed = [], dpkg = true }) {
  return {
    hasProgram: (name) => programs.includes(name),
    hasPackage: (name) => (dpkg ? installed.includes(name) : null),
  };
}

const allPrograms = ['c++', 'cc', 'cmake', 'ninja', 'python3'];
const allLibraries = ['libabsl-dev', 'libicu-dev', 'libgtest-dev'];

test('missing packages, in the order of the install command', () => {
  const cases = [
    { name: 'complete', programs: allPrograms, installed: allLibraries, tests: true, want: [] },
    {
      name: 'fresh machine',
      programs: [],
      installed: [],
      tests: true,
      want: packages,
    },
    {
      name: 'GoogleTest only for the tests',
      programs: allPrograms,
      installed: ['libabsl-dev', 'libicu-dev'],
      tests: false,
      want: [],
    },
    {
      name: 'GoogleTest for the tests',
      programs: allPrograms,
      installed: ['libabsl-dev', 'libicu-dev'],
      tests: true,
      want: ['libgtest-dev'],
    },
    {
      name: 'libraries and ninja',
      programs: ['g++', 'gcc', 'cmake', 'python3'],
      installed: ['libgtest-dev'],
      tests: true,
      want: ['ninja-build', 'libabsl-dev', 'libicu-dev'],
    },
    {
      name: 'clang alone is a compiler',
      programs: ['clang++', 'clang', 'cmake', 'ninja', 'python3'],
      installed: allLibraries,
      tests: true,
      want: [],
    },
    {
      name: 'a C++ compiler without a C compiler',
      programs: ['g++', 'cmake', 'ninja', 'python3'],
      installed: allLibraries,
      tests: false,
      want: ['g++'],
    },
    {
      name: 'without dpkg only programs are checked',
      programs: ['cmake'],
      dpkg: false,
      tests: true,
      want: ['g++', 'ninja-build', 'python3'],
    },
  ];
  for (const c of cases) {
    const probe = machine(c);
    assert.deepEqual(missingPackages(probe, { tests: c.tests, env: {} }), c.want, c.name);
  }
});

test('CC and CXX name the compilers to look for', () => {
  const probe = machine({
    programs: [...allPrograms, '/opt/cc/bin/clang++'],
    installed: allLibraries,
  });
  const check = (env) => missingPackages(probe, { tests: false, env });
  assert.deepEqual(check({ CXX: '/opt/cc/bin/clang++' }), []);
  assert.deepEqual(check({ CXX: 'g++-14' }), ['g++']);
  assert.deepEqual(check({ CC: 'gcc-14' }), ['g++']);
});

test('one apt-get line installs what is missing; the README shows it for every package', () => {
  assert.equal(
    installCommand(['ninja-build', 'libabsl-dev']),
    'apt-get install -y ninja-build libabsl-dev',
  );
  const readme = readFileSync(new URL('../README.md', import.meta.url), 'utf8');
  assert.ok(readme.includes(`apt-get update && ${installCommand(packages)}`));
});
