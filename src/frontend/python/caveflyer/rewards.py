"""Reward options beside the game's own reward, computed from the state vector alone.

The game's reward (+1 a target destroyed, +1 + MISSION_BONUS for the last one, -1 for a
crash) stays the default. Each option below adds a term; all are off, or at the game's own
size, unless set:

    survival  per game frame flown without crashing (a step of frame skip 4 earns 4 x survival)
    aim       for turning the nearest target toward the centre of the view: aim x (fall
              of its |bearing|) / 900, 900 bearing units being half a turn, so turning from
              behind the craft to dead ahead earns `aim` in all
    approach  for closing in on the nearest target: approach x (change of its distance) /
              65536, that is `approach` for every tile nearer
    sight     per game frame with a target under the gun's sight (the centre pixel)
    hit       the reward for each target destroyed (the game's: 1)
    mission   the bonus on top of the last target's hit that completes the mission
              (the game's: MISSION_BONUS)
    crash     the penalty for a crash (the game's: 1)

aim and approach are differences of a potential (minus the bearing, minus the distance), so
over an episode they add up to where the craft ended against where it began and cannot be
farmed by circling. They are not paid on a step where a target was destroyed, or the game
began or ended: then the nearest target, or the craft, moves for reasons of the game's own.
The terms read only the state the game reports and never change it: a recorded episode
replays exactly.

    shaper = Shaper(aim=1.0, approach=0.5)
    shaper.reset(state)                          # after env.reset
    reward = shaper(reward, state, terminated)   # after each env.step

Shaper works on one state (27 values) or a batch (n x 27) of the VectorEnv alike; in a
batch, a game that ended is taken as reset by its next step (the VectorEnv's autoreset).
"""
import numpy as np

from . import _caveflyer

GAME_MISSION_BONUS = _caveflyer.mission_bonus
_FIELDS = tuple(_caveflyer.feature_names)
_F = {name: i for i, name in enumerate(_FIELDS)}
_SLOTS = 3

DEFAULTS = dict(survival=0.0, aim=0.0, approach=0.0, sight=0.0, hit=1.0, mission=GAME_MISSION_BONUS, crash=1.0)


def state_of(info):
    """The feature vector (or the batch of them) that a step's info carries. The one place
    that knows where it lives: change it here if the module moves it."""
    return np.asarray(info["features"], dtype=np.float64)


def state_field(name):
    """The column of a named value in the state vector."""
    return _F[name]


def nearest(state):
    """Bearing and distance of the nearest target in play, and whether there is one, for a
    state (27 values) or a batch (n x 27)."""
    s = np.atleast_2d(state)
    active = np.stack([s[:, _F[f"target{i}_active"]] > 0 for i in range(_SLOTS)], axis=1)
    distance = np.stack([s[:, _F[f"target{i}_distance"]] for i in range(_SLOTS)], axis=1)
    bearing = np.stack([s[:, _F[f"target{i}_bearing"]] for i in range(_SLOTS)], axis=1)
    masked = np.where(active, distance, np.inf)
    pick = np.argmin(masked, axis=1)
    rows = np.arange(s.shape[0])
    any_active = active.any(axis=1)
    return bearing[rows, pick], np.where(any_active, distance[rows, pick], 0.0), any_active


class Shaper:
    """The shaped reward for a stream of steps of one game or a batch of games."""

    def __init__(self, **options):
        unknown = set(options) - set(DEFAULTS)
        if unknown:
            raise TypeError("unknown reward option(s): " + ", ".join(sorted(unknown)))
        self.options = dict(DEFAULTS)
        self.options.update({k: float(v) for k, v in options.items()})
        self._previous = None

    @property
    def is_game_reward(self):
        return self.options == DEFAULTS

    def reset(self, state):
        """Starts from `state`: after a reset, or a restored saved state."""
        self._previous = np.atleast_2d(np.array(state, dtype=np.float64))
        self._fresh = np.zeros(self._previous.shape[0], bool)

    def forget(self, index=None):
        """After a game (or every game) was restored or reset out of sight: its next step is
        paid the game's reward alone, and starts the terms afresh."""
        if self._previous is not None:
            if index is None:
                self._fresh[:] = True
            else:
                self._fresh[index] = True

    def __call__(self, reward, state, terminated, truncated=None):
        """The reward for the step that led to `state`, from the game's `reward` and
        `terminated` (scalars, or arrays for a batch)."""
        single = np.ndim(reward) == 0
        s = np.atleast_2d(np.asarray(state, dtype=np.float64))
        game = np.atleast_1d(np.asarray(reward, dtype=np.float64))
        ended = np.atleast_1d(np.asarray(terminated, bool))
        stopped = ended if truncated is None else ended | np.atleast_1d(np.asarray(truncated, bool))
        if self._previous is None:
            self.reset(s)
        p = self._previous
        o = self.options
        out = game.copy()
        # A game the VectorEnv reset this step reports reward 0 and its first state.
        restarted = self._fresh.copy()
        left, left_before = s[:, _F["targets_left"]], p[:, _F["targets_left"]]
        hits = np.where(restarted, 0.0, np.maximum(left_before - left, 0.0))
        completed = ended & (left == 0) & ~restarted
        crashed = ended & (left > 0) & ~restarted
        # What the step did in the game, for a trainer's statistics.
        self.hits, self.completed, self.crashed, self.restarted = hits, completed, crashed, restarted
        if not self.is_game_reward:
            # The game's own terms, taken out and put back at the chosen size.
            out += (o["hit"] - 1.0) * hits
            out += (o["mission"] - GAME_MISSION_BONUS) * completed
            out -= (o["crash"] - 1.0) * crashed
            frames = np.where(restarted, 0.0, s[:, _F["frame"]] - p[:, _F["frame"]])
            out += o["survival"] * frames * ~crashed
            out += o["sight"] * s[:, _F["sight_on_target"]] * ~restarted
            if o["aim"] or o["approach"]:
                b0, d0, a0 = nearest(p)
                b1, d1, a1 = nearest(s)
                # A crash spins the craft and puts it back at the start: no potential for that.
                steady = ~restarted & ~ended & (hits == 0) & a0 & a1
                out += np.where(steady, o["aim"] * (np.abs(b0) - np.abs(b1)) / 900.0, 0.0)
                out += np.where(steady, o["approach"] * (d0 - d1) / 65536.0, 0.0)
        self._previous = s
        self._fresh = stopped.copy()
        return float(out[0]) if single else out
