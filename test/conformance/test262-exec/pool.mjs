// A pool of child processes running worker.mjs. Each child runs many cases
// one after another; a case that hangs past its hard limit or crashes the
// process is answered here with the step it was in, and the child is
// replaced. Children are also replaced after a number of cases to keep
// their memory bounded.
import { fork } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const workerFile = path.join(path.dirname(fileURLToPath(import.meta.url)), 'worker.mjs');

const EXEC_ARGV = ['--experimental-vm-modules', '--expose-gc', '--no-warnings'];

class Slot {
  constructor(pool) {
    this.pool = pool;
    this.child = null;
    this.done = 0;
  }

  spawn() {
    this.done = 0;
    this.started = false;
    this.stderr = '';
    const child = fork(workerFile, [], {
      execArgv: EXEC_ARGV,
      env: { ...process.env, ...this.pool.env, NUV_TEST262_EXEC_WORKER: '1' },
      stdio: ['ignore', 'ignore', 'pipe', 'ipc'],
      serialization: 'advanced',
    });
    this.child = child;
    child.stderr.on('data', (chunk) => {
      this.stderr = (this.stderr + chunk).slice(-2000);
    });
    child.on('message', (message) => this.onMessage(child, message));
    child.on('exit', (code, signal) => this.onExit(child, code, signal));
    // A message sent to a child that died a moment earlier fails with EPIPE;
    // its exit event accounts for the case it was running. Any other error
    // ends the child so that the exit event comes.
    child.on('error', () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    });
  }

  onMessage(child, message) {
    if (child !== this.child) return;
    if (message.type === 'ready') {
      this.started = true;
      this.next();
    }
    else if (message.type === 'step' && this.current && message.id === this.current.id) {
      this.current.step = message.step;
    } else if (message.type === 'result' && this.current && message.id === this.current.id) {
      this.finish(message.result);
    }
  }

  onExit(child, code, signal) {
    if (child !== this.child) return;
    this.child = null;
    if (!this.started) {
      this.pool.fail(new Error(`a test262 worker did not start (${signal ?? `exit code ${code}`}):\n${this.stderr}`));
      return;
    }
    if (this.current) {
      const how = this.current.killed
        ? `hung for more than ${this.pool.hardTimeoutMs} ms`
        : `crashed the process (${signal ?? `exit code ${code}`}) ${this.stderr.trim().split('\n').pop() ?? ''}`;
      this.finish({ lost: { step: this.current.step, how: how.trim() } });
    }
    if (this.pool.hasWork()) this.spawn();
    else this.pool.slotClosed();
  }

  finish(result) {
    const { job, timer } = this.current;
    clearTimeout(timer);
    this.current = null;
    this.done++;
    this.pool.onResult(job, result);
    if (!this.child) return; // onExit replaces the process
    if (this.done >= this.pool.recycleAfter) {
      // Replace the process: onExit spawns the next one.
      this.child.send({ type: 'exit' });
      return;
    }
    this.next();
  }

  next() {
    const job = this.pool.take();
    if (!job) {
      const child = this.child;
      this.child = null;
      child.send({ type: 'exit' });
      this.pool.slotClosed();
      return;
    }
    const id = this.pool.nextId++;
    const timer = setTimeout(() => {
      if (!this.current || this.current.id !== id) return;
      this.current.killed = true;
      this.child.kill('SIGKILL');
    }, this.pool.hardTimeoutMs);
    this.current = { id, job, step: 'start', timer, killed: false };
    this.child.send({ type: 'job', id, job });
  }
}

/**
 * Runs every job; `onResult(job, result)` is called once per job. A result
 * is the worker's answer, or `{ lost: { step, how } }` when the process hung
 * or died during that job.
 */
export function runPool(jobs, { workers, hardTimeoutMs, recycleAfter = 2000, env = {}, onResult }) {
  return new Promise((resolve, reject) => {
    let index = 0;
    let open = 0;
    const pool = {
      env,
      hardTimeoutMs,
      recycleAfter,
      nextId: 1,
      onResult,
      fail: (error) => {
        index = jobs.length;
        reject(error);
      },
      hasWork: () => index < jobs.length,
      take: () => (index < jobs.length ? jobs[index++] : null),
      slotClosed: () => {
        if (--open === 0) resolve();
      },
    };
    const count = Math.max(1, Math.min(workers, jobs.length));
    if (jobs.length === 0) {
      resolve();
      return;
    }
    for (let i = 0; i < count; i++) {
      open++;
      new Slot(pool).spawn();
    }
  });
}
