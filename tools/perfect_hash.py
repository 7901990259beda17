"""Perfect-hash search for small static string sets.

The runtime side is lib/nuv_syntax/perfect_hash/perfect_hash.h; both must
compute the same function:

  key  = b[0] | b[1] << 8 | b[n-2] << 16 | b[n-1] << 24 | n << 32   (n >= 2)
  h    = key * seed                         (mod 2^64)
  slot = ((h >> (64 - B - S)) & (2^S - 1)) ^ displacement[h >> (64 - B)]

The top B bits choose a bucket and the next S bits a base slot; each bucket
has one XOR displacement, found here, that moves all its keys onto free
slots. A lookup is then one multiply, one displacement load and one key
comparison. The search is deterministic, so regenerating gives the same
tables byte for byte.
"""

from dataclasses import dataclass

MASK64 = (1 << 64) - 1
# Attempts per (slot bits, bucket bits) pair before trying a larger shape.
ATTEMPTS = 64


@dataclass
class Table:
    seed: int
    bucket_bits: int
    slot_bits: int
    displacement: list  # one per bucket
    slots: list  # key index per slot, or None when unused


def key_of(name: bytes) -> int:
    n = len(name)
    assert n >= 2, name
    return name[0] | name[1] << 8 | name[n - 2] << 16 | name[n - 1] << 24 | n << 32


def _splitmix64(state: int):
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK64
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        yield z ^ (z >> 31)


def _try(keys, seed, bucket_bits, slot_bits):
    mask = (1 << slot_bits) - 1
    buckets = [[] for _ in range(1 << bucket_bits)]
    for index, key in enumerate(keys):
        h = (key * seed) & MASK64
        base = (h >> (64 - bucket_bits - slot_bits)) & mask
        buckets[h >> (64 - bucket_bits)].append((base, index))
    slots = [None] * (1 << slot_bits)
    displacement = [0] * len(buckets)
    # Largest buckets first, while the table is emptiest.
    order = sorted(range(len(buckets)), key=lambda b: (-len(buckets[b]), b))
    for b in order:
        members = buckets[b]
        if not members:
            break
        if len({base for base, _ in members}) != len(members):
            return None  # no displacement can separate equal bases
        for d in range(1 << slot_bits):
            if all(slots[base ^ d] is None for base, _ in members):
                for base, index in members:
                    slots[base ^ d] = index
                displacement[b] = d
                break
        else:
            return None
    return Table(seed, bucket_bits, slot_bits, displacement, slots)


def build(names, max_load=1.0):
    """Finds the smallest table (then the fewest buckets) for `names`: the
    first power of two that holds them at `max_load`, or a larger one."""
    keys = [key_of(name) for name in names]
    if len(set(keys)) != len(keys):
        raise ValueError("two names share first two bytes, last two bytes and length")
    slot_bits = 1
    while (1 << slot_bits) * max_load < len(names):
        slot_bits += 1
    while slot_bits <= 16:
        for bucket_bits in range(1, slot_bits + 1):
            seeds = _splitmix64(slot_bits << 8 | bucket_bits)
            for _ in range(ATTEMPTS):
                table = _try(keys, next(seeds) | 1, bucket_bits, slot_bits)
                if table:
                    return table
        slot_bits += 1
    raise ValueError("no perfect hash found")


def lookup(table: Table, name: bytes):
    """The runtime lookup, for the generator's self-check."""
    if len(name) < 2:
        return None
    h = (key_of(name) * table.seed) & MASK64
    base = (h >> (64 - table.bucket_bits - table.slot_bits)) & ((1 << table.slot_bits) - 1)
    return table.slots[base ^ table.displacement[h >> (64 - table.bucket_bits)]]
