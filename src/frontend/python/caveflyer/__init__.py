"""caveflyer as an environment for agents: the standard reset/step interface on the game.

    env = caveflyer.Env()                  # 200 x 320 colour indices, frame skip 4
    obs, info = env.reset(seed=1)
    obs, reward, terminated, truncated, info = env.step(env.action_space.sample())

Everything runs in C++ (the game, frame skip, pooling, the grey picture, the batch); this
package only shapes arrays and spaces. Where Gymnasium is installed, Env is a gymnasium.Env
and VectorEnv a gymnasium.vector.VectorEnv with Gymnasium's spaces; otherwise the package's
own spaces stand in, with the same attributes.
"""
import json
import os
from types import SimpleNamespace

import numpy as np

from . import _caveflyer
from . import rewards as _rewards

try:
    import gymnasium as _gym
    from gymnasium import spaces
    _EnvBase = _gym.Env
    _VectorBase = _gym.vector.VectorEnv
except ImportError:  # the package works without Gymnasium
    _gym = None
    from . import spaces
    _EnvBase = object
    _VectorBase = object

__all__ = ["Env", "VectorEnv", "STATE_FIELDS", "MISSION_BONUS", "spaces", "make_env"]

STATE_FIELDS = tuple(_caveflyer.state_fields)
MISSION_BONUS = _caveflyer.mission_bonus
FIELD = {name: i for i, name in enumerate(STATE_FIELDS)}

_DEFAULTS = dict(observation="indices", cockpit=True, frame_skip=4, sticky_actions=0.0,
                 max_frames=54000, continuous=False, keys=False)


def _options(kwargs):
    unknown = set(kwargs) - set(_DEFAULTS)
    if unknown:
        raise TypeError("unknown option(s): " + ", ".join(sorted(unknown)))
    options = dict(_DEFAULTS)
    options.update(kwargs)
    return options


def _spaces_for(options):
    shape = tuple(_caveflyer.observation_shape(options["observation"], options["cockpit"]))
    observation = spaces.Box(0, 255, shape=shape, dtype=np.uint8)
    if options["continuous"]:
        size = _caveflyer.continuous_action_size(options["keys"])
        low = np.zeros(size, np.float32)
        low[:2] = -1.0
        action = spaces.Box(low, np.ones(size, np.float32), dtype=np.float32)
    else:
        action = spaces.Discrete(_caveflyer.discrete_action_count(options["keys"]))
    return observation, action


def _spec(options):
    if _gym is not None:
        from gymnasium.envs.registration import EnvSpec
        return EnvSpec("caveflyer/Caveflyer-v0", entry_point="caveflyer:Env", kwargs=dict(options),
                       max_episode_steps=None)
    return SimpleNamespace(id="caveflyer/Caveflyer-v0", entry_point="caveflyer:Env", kwargs=dict(options),
                           max_episode_steps=None)


def make_env(**kwargs):
    """A factory for trainers that build environments on their workers."""
    return Env(**kwargs)


def _info(state, seed, crashed=False):
    return {"state": state, "frame": int(state[FIELD["frame"]]),
            "targets_left": int(state[FIELD["targets_left"]]), "seed": int(seed), "crashed": bool(crashed)}


class Env(_EnvBase):
    """One game. Construct it from keyword arguments alone (see _DEFAULTS).

    observation: "indices" (200 x 320 uint8 colour indices), "rgb" (200 x 320 x 3) or "grey"
    (84 x 84); cockpit=False keeps the view's 180 rows above the status line. Actions are a
    Discrete set (stick column and row at 5 positions each, descend/hold/climb, fire; with
    keys=True also terrain following, detail, palette or radar), or with continuous=True a
    Box: stick x and y in -1..1, then descend, climb, fire (and the four keys) pressed from 0.5.
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 30}

    def __init__(self, render_mode=None, reward=None, **kwargs):
        self._options = _options(kwargs)
        # reward: a dict of caveflyer.rewards options; None keeps the game's own reward.
        self._shaper = _rewards.Shaper(**(reward or {}))
        self._game = _caveflyer.Game(**self._options)
        self.observation_space, self.action_space = _spaces_for(self._options)
        self.spec = _spec(dict(self._options, reward=reward) if reward else self._options)
        self.render_mode = render_mode
        self.reward_range = (-1.0, 1.0 + MISSION_BONUS)

    def reset(self, *, seed=None, options=None):
        if _gym is not None:
            super().reset(seed=seed)
        obs, state = self._game.reset(seed)
        self._shaper.reset(state)
        return obs, _info(state, self._game.episode_seed)

    def step(self, action):
        obs, reward, terminated, truncated, state = self._game.step(action)
        reward = self._shaper(reward, state, terminated, truncated)
        return obs, reward, terminated, truncated, _info(state, self._game.episode_seed, self._game.crashed)

    def render(self):
        """The whole screen in colour, 200 x 320 x 3."""
        return self._game.rgb()

    def close(self):
        self._game.close()

    def recording(self):
        """The episode so far as a script: `caveflyer --headless --script FILE` replays it."""
        return self._game.recording()

    def state(self):
        """What `--dump-state` would write now, as a dict."""
        return json.loads(self._game.state_json())

    def screenshot(self):
        """The screen as the runner's PNG screenshot (bytes)."""
        return self._game.screenshot()

    def clone_state(self):
        """The game as it stands (between steps); restore_state brings it back, bit for bit."""
        return self._game.clone()

    def restore_state(self, state):
        self._game.restore(state)
        self._shaper.reset(self._game.state)

    def __getstate__(self):
        raise TypeError("an Env is not copied: build one from its options (env.spec.kwargs) instead")


class VectorEnv(_VectorBase):
    """n games stepped side by side in worker processes (default: one per core, at most n).

    reset(seed=s) seeds game i with s + i (or takes a list of seeds); step(actions) takes the
    n actions stacked. A game that ended is reset at its next step, which ignores its action
    and returns the reset observation with reward 0 (Gymnasium's "next step" autoreset).
    send(actions) / recv() split a step so that the caller can work while the games play.
    """

    def __init__(self, n, workers=None, reward=None, **kwargs):
        self._options = _options(kwargs)
        self._shaper = _rewards.Shaper(**(reward or {}))
        self.num_envs = int(n)
        if workers is None:
            workers = min(self.num_envs, os.cpu_count() or 1)
        self.single_observation_space, self.single_action_space = _spaces_for(self._options)
        shape = self.single_observation_space.shape
        self._shape = list(shape)
        self.observation_space = spaces.Box(0, 255, shape=(self.num_envs,) + shape, dtype=np.uint8)
        if self._options["continuous"]:
            single = self.single_action_space
            self.action_space = spaces.Box(np.tile(single.low, (self.num_envs, 1)),
                                           np.tile(single.high, (self.num_envs, 1)), dtype=np.float32)
        else:
            self.action_space = spaces.MultiDiscrete([self.single_action_space.n] * self.num_envs)
        mode = "next_step"
        if _gym is not None:
            try:
                from gymnasium.vector import AutoresetMode
                mode = AutoresetMode.NEXT_STEP
            except ImportError:
                pass
        self.metadata = {"autoreset_mode": mode, "render_modes": []}
        self.spec = _spec(dict(self._options, reward=reward) if reward else self._options)
        self.render_mode = None
        self.closed = False
        self._pool = _caveflyer.Pool(self.num_envs, int(workers), **self._options)

    @property
    def workers(self):
        return self._pool.workers

    def _seeds(self, seed):
        if seed is None:
            return [None] * self.num_envs
        if isinstance(seed, (list, tuple, np.ndarray)):
            if len(seed) != self.num_envs:
                raise ValueError(f"reset needs {self.num_envs} seeds, got {len(seed)}")
            return list(seed)
        if isinstance(seed, (bool, np.bool_)) or not isinstance(seed, (int, np.integer)):
            raise ValueError("seed must be a whole number, a list of them or None")
        return [int(seed) + i for i in range(self.num_envs)]

    def _results(self):
        obs, rewards, terminated, truncated, states, seeds = self._pool.results(self._shape)
        return obs, rewards, terminated, truncated, {"state": states, "seed": seeds}

    def reset(self, *, seed=None, options=None):
        self._pool.reset(self._seeds(seed))
        obs, _, _, _, info = self._results()
        self._shaper.reset(info["state"])
        return obs, info

    def send(self, actions):
        self._pool.send(np.asarray(actions))

    def recv(self):
        self._pool.recv()
        obs, rewards, terminated, truncated, info = self._results()
        return obs, self._shaper(rewards, info["state"], terminated, truncated), terminated, truncated, info

    def step(self, actions):
        self.send(actions)
        return self.recv()

    def close(self, **kwargs):
        if not self.closed:
            self._pool.close()
        self.closed = True

    def __del__(self):
        pool = getattr(self, "_pool", None)
        if pool is not None:
            pool.close()
