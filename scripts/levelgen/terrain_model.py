"""The ground the game builds from a Terrain component's fields, predicted here so the level
generator can stand houses, cars and markers on it.

The game computes its heights in single precision; these are the same formulas in double
precision, which agree to well under a centimetre for the levels we make. A unit test loads the
generated level in the game and checks that what stands on the ground really does."""

import math

MASK = 0xFFFFFFFF


def _hash(x, z, seed):
    h = ((x & MASK) * 374761393 + (z & MASK) * 668265263 + (seed & MASK) * 2246822519) & MASK
    h = ((h ^ (h >> 13)) * 1274126177) & MASK
    return h ^ (h >> 16)


def _lattice(x, z, seed):
    return float(_hash(x, z, seed) & 0xFFFFFF) / float(0xFFFFFF)


def _smooth(t):
    return t * t * (3 - 2 * t)


def _lerp(a, b, t):
    return a + (b - a) * t


def noise(x, z, seed, octaves, roughness):
    """Fractal value noise in [0, 1]."""
    total_sum, amplitude, total, frequency = 0.0, 1.0, 0.0, 1.0
    for o in range(max(1, octaves)):
        fx, fz = x * frequency, z * frequency
        ix, iz = math.floor(fx), math.floor(fz)
        tx, tz = _smooth(fx - ix), _smooth(fz - iz)
        s = seed + o * 101
        a, b = _lattice(ix, iz, s), _lattice(ix + 1, iz, s)
        c, d = _lattice(ix, iz + 1, s), _lattice(ix + 1, iz + 1, s)
        total_sum += amplitude * _lerp(_lerp(a, b, tx), _lerp(c, d, tx), tz)
        total += amplitude
        amplitude *= roughness
        frequency *= 2
    return total_sum / total if total > 0 else 0.0


class TerrainModel:
    """Heights of a noise terrain (no height map) in its own space: x and z from its corner,
    heights from 0 to size_y."""

    def __init__(self, size_x, size_y, size_z, resolution, seed, octaves, roughness,
                 falloff, flats):
        self.size = (size_x, size_y, size_z)
        self.n = min(max(resolution, 2), 1025)
        self.seed, self.octaves, self.roughness = seed, octaves, roughness
        self.falloff = falloff
        self.flats = list(flats)  # (centre x, centre z, radius, height)
        self._grid = {}

    def natural(self, u, v):
        """Height at grid fractions (u, v) before the flats level it."""
        height = noise(u * 4, v * 4, self.seed, self.octaves, self.roughness) * self.size[1]
        if self.falloff > 0:
            du, dv = u * 2 - 1, v * 2 - 1
            radial = math.sqrt(du * du + dv * dv)
            band = min(max(self.falloff, 0.01), 1.0)
            t = min(max((1 - radial) / band, 0.0), 1.0)
            height *= t * t * (3 - 2 * t)
        return height

    def natural_at(self, x, z):
        return min(max(self.natural(x / self.size[0], z / self.size[2]), 0.0), self.size[1])

    def _point(self, i, j):
        key = (i, j)
        if key not in self._grid:
            u, v = i / (self.n - 1), j / (self.n - 1)
            height = self.natural(u, v)
            for cx, cz, radius, flat_height in self.flats:
                d = math.hypot(u * self.size[0] - cx, v * self.size[2] - cz)
                blend = min(max((d - radius) / max(0.01, radius * 0.8), 0.0), 1.0)
                blend = blend * blend * (3 - 2 * blend)
                height = _lerp(flat_height, height, blend)
            self._grid[key] = min(max(height, 0.0), max(0.0, self.size[1]))
        return self._grid[key]

    def height(self, x, z):
        """Surface height at (x, z) from the corner, on the grid's triangles as the game has
        them; 0 outside."""
        sx, _, sz = self.size
        if x < 0 or z < 0 or x > sx or z > sz:
            return 0.0
        n = self.n
        fx, fz = x / sx * (n - 1), z / sz * (n - 1)
        i, j = min(int(fx), n - 2), min(int(fz), n - 2)
        tx, tz = fx - i, fz - j
        at = self._point
        if tx >= tz:
            return (at(i, j) + (at(i + 1, j) - at(i, j)) * tx
                    + (at(i + 1, j + 1) - at(i + 1, j)) * tz)
        return at(i, j) + (at(i, j + 1) - at(i, j)) * tz + (at(i + 1, j + 1) - at(i, j + 1)) * tx
