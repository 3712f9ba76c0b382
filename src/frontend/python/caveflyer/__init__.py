"""caveflyer as an environment for agents: the standard reset/step interface on the game.

    env = caveflyer.Env()                  # 200 x 320 colour indices, frame skip 4
    obs, info = env.reset(seed=1)
    obs, reward, terminated, truncated, info = env.step(env.action_space.sample())

Everything runs in C++ (the game, frame skip, pooling, the grey picture, frame stacking, the
batch); this package checks options, shapes arrays and spaces. Where Gymnasium is
installed, Env is a gymnasium.Env and VectorEnv a gymnasium.vector.VectorEnv with
Gymnasium's spaces, and the ids in REGISTERED are registered with it; otherwise the
package's own spaces stand in, with the same attributes, and caveflyer.make takes the ids.
"""
import json
import numbers
import os
import subprocess
import tempfile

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

__all__ = ["Env", "VectorEnv", "FEATURES", "VARIABLES", "MISSION_BONUS", "SEED_SPLITS", "REGISTERED", "spaces",
           "LABEL_NONE", "LABEL_FLOOR", "LABEL_CEILING", "LABEL_NOTHING", "LABEL_TARGET", "DEPTH_MAX",
           "make", "make_env"]

# The derived features of the "state" observation and of info["features"], in order.
FEATURES = tuple(_caveflyer.feature_names)
FEATURE = {name: i for i, name in enumerate(FEATURES)}
# The game's variables in info["state"], under the state dump's names (count: values).
VARIABLES = dict(zip(_caveflyer.variable_names, _caveflyer.variable_counts))
MISSION_BONUS = _caveflyer.mission_bonus
OBSERVATION_KINDS = tuple(_caveflyer.observation_kinds)
# The "labels" codes: what each view pixel shows (LABEL_TARGET + i: target i's square on the
# floor), and the furthest "depth", in the view's steps along the ray.
LABEL_NONE, LABEL_FLOOR, LABEL_CEILING, LABEL_NOTHING, LABEL_TARGET = 0, 1, 2, 3, 16
DEPTH_MAX = 131

# Seeds for a train/test split: an unseeded reset of an environment made with seeds="train"
# (or "test") draws from that range only, so held-out worlds stay unseen in training.
SEED_SPLITS = {"test": range(0, 10_000), "train": range(10_000, 2**31)}

# ---------------------------------------------------------------------------------------
# Options: each name, its default and what it takes. The checks speak of the parameter, what
# it takes and what it got, before the compiled part sees a value.

_DEFAULTS = dict(observation="indices", cockpit=True, frame_skip=4, sticky_actions=0.0,
                 max_frames=54000, continuous=False, keys=False, frame_stack=1, noop_max=0, seeds=None)
_WHOLE = {"frame_skip": (1, 1000), "max_frames": (1, 2**31 - 1), "frame_stack": (1, 64), "noop_max": (0, 100000)}
_FLAGS = ("cockpit", "continuous", "keys")


def _whole(name, value, low, high):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be a whole number from {low} to {high}, got {value!r}")
    if not low <= int(value) <= high:
        raise ValueError(f"{name} must be a whole number from {low} to {high}, got {value!r}")
    return int(value)


def _kinds(value):
    allowed = ", ".join(f'"{k}"' for k in OBSERVATION_KINDS)
    names = [value] if isinstance(value, str) else value
    if isinstance(names, (list, tuple)) and names and all(isinstance(k, str) for k in names):
        for k in names:
            if k not in OBSERVATION_KINDS:
                raise ValueError(f"observation must be one of {allowed}, or a list of them, got {k!r}")
        if len(set(names)) != len(names):
            raise ValueError(f"observation must name each kind once, got {value!r}")
        return value if isinstance(value, str) else tuple(names)
    raise (ValueError if isinstance(names, (list, tuple)) else TypeError)(
        f"observation must be one of {allowed}, or a list of them, got {value!r}")


def _options(kwargs):
    unknown = set(kwargs) - set(_DEFAULTS)
    if unknown:
        raise TypeError("unknown option(s): " + ", ".join(sorted(unknown)) +
                        "; the options are " + ", ".join(_DEFAULTS))
    options = dict(_DEFAULTS)
    options.update(kwargs)
    options["observation"] = _kinds(options["observation"])
    for name in _FLAGS:
        if not isinstance(options[name], (bool, np.bool_)):
            raise TypeError(f"{name} must be True or False, got {options[name]!r}")
        options[name] = bool(options[name])
    for name, (low, high) in _WHOLE.items():
        options[name] = _whole(name, options[name], low, high)
    sticky = options["sticky_actions"]
    if isinstance(sticky, (bool, np.bool_)) or not isinstance(sticky, numbers.Real):
        raise TypeError(f"sticky_actions must be a probability from 0 to 1, got {sticky!r}")
    if not 0.0 <= float(sticky) <= 1.0:
        raise ValueError(f"sticky_actions must be a probability from 0 to 1, got {sticky!r}")
    options["sticky_actions"] = float(sticky)
    if options["seeds"] is not None and options["seeds"] not in SEED_SPLITS:
        raise ValueError(f'seeds must be None, "train" or "test", got {options["seeds"]!r}')
    return options


def _compiled(options):
    """The options as the compiled part takes them."""
    out = {k: v for k, v in options.items() if k != "seeds"}
    kinds = options["observation"]
    out["observation"] = [kinds] if isinstance(kinds, str) else list(kinds)
    split = SEED_SPLITS.get(options["seeds"], range(0, 2**31))
    out["seed_first"], out["seed_count"] = split.start, len(split)
    return out


def _kind_space(kind, options):
    shape = tuple(_caveflyer.observation_shape(kind, options["cockpit"]))
    if options["frame_stack"] > 1:
        shape = (options["frame_stack"],) + shape
    if kind == "state":
        return spaces.Box(-np.inf, np.inf, shape=shape, dtype=np.float64)
    if kind == "depth":
        return spaces.Box(0, DEPTH_MAX, shape=shape, dtype=np.uint8)
    if kind == "labels":
        return spaces.Box(0, LABEL_TARGET + 2, shape=shape, dtype=np.uint8)
    return spaces.Box(0, 255, shape=shape, dtype=np.uint8)


def _spaces_for(options):
    kinds = options["observation"]
    if isinstance(kinds, str):
        observation = _kind_space(kinds, options)
    else:
        observation = spaces.Dict({k: _kind_space(k, options) for k in kinds})
    if options["continuous"]:
        size = _caveflyer.continuous_action_size(options["keys"])
        low = np.zeros(size, np.float32)
        low[:2] = -1.0
        action = spaces.Box(low, np.ones(size, np.float32), dtype=np.float32)
    else:
        action = spaces.Discrete(_caveflyer.discrete_action_count(options["keys"]))
    return observation, action


def _observation(kinds, arrays):
    return arrays[0] if isinstance(kinds, str) else dict(zip(kinds, arrays))


def _variables(values):
    """info["state"]: the game's variables by name, from the compiled part's row (or rows)."""
    out, at = {}, 0
    many = values.ndim == 2
    for name, count in VARIABLES.items():
        part = values[..., at:at + count]
        out[name] = part[:, 0] if many and count == 1 else part if count > 1 else float(part[0])
        at += count
    return out


# ---------------------------------------------------------------------------------------
# Ids: each a set of options, registered with Gymnasium when it is there.

REGISTERED = {
    "caveflyer/Hunt-v0": dict(),
    "caveflyer/HuntGrey-v0": dict(observation="grey"),
    "caveflyer/HuntRgb-v0": dict(observation="rgb"),
    "caveflyer/HuntState-v0": dict(observation="state"),
    "caveflyer/HuntNoop-v0": dict(observation="grey", noop_max=30, sticky_actions=0.25),
}


class _Spec:
    """What gymnasium.envs.registration.EnvSpec holds, where Gymnasium is not installed."""

    def __init__(self, id, kwargs):
        self.id, self.entry_point, self.kwargs = id, "caveflyer:Env", dict(kwargs)
        self.max_episode_steps, self.reward_threshold, self.nondeterministic = None, None, False

    def __repr__(self):
        return f"EnvSpec(id={self.id!r}, kwargs={self.kwargs!r})"


def _spec(id, options):
    kwargs = {k: v for k, v in options.items()}
    if _gym is not None:
        from gymnasium.envs.registration import EnvSpec
        return EnvSpec(id, entry_point="caveflyer:Env", kwargs=kwargs)
    return _Spec(id, kwargs)


def _id_of(options):
    for id, given in REGISTERED.items():
        if dict(_DEFAULTS, **given) == options:
            return id
    return "caveflyer/Hunt-v0"


def make(id, **kwargs):
    """The environment of a registered id (see REGISTERED), with options on top."""
    if id not in REGISTERED:
        raise ValueError(f"id must be one of {', '.join(REGISTERED)}, got {id!r}")
    env = Env(**dict(REGISTERED[id], **kwargs))
    env.spec = _spec(id, env._options)
    return env


def make_env(**kwargs):
    """A factory for trainers that build environments on their workers."""
    return Env(**kwargs)


if _gym is not None:
    for _id, _kwargs in REGISTERED.items():
        if _id not in _gym.registry:
            _gym.register(id=_id, entry_point="caveflyer:Env", kwargs=_kwargs)


# ---------------------------------------------------------------------------------------
# One game.

class _WorkerGame:
    """The compiled Game's interface over a game in a worker process of its own (a vector of
    one): what Env(worker=True) plays, so that Envs in several threads play at once."""

    def __init__(self, **options):
        self._pool = _caveflyer.Pool(1, 1, 1, **options)
        self._last = None  # the last results (None after a restore, until the next step)
        self._started = False

    def _take(self, results):
        self._last, self._started = results, True
        arrays, rewards, terminated, truncated, features, variables = results[:6]
        return [a[0] for a in arrays], float(rewards[0]), bool(terminated[0]), bool(truncated[0]), features[0], \
            variables[0]

    def reset(self, seed=None):
        arrays, _, _, _, features, variables = self._take(self._pool.reset([seed]))
        return arrays, features, variables

    def step(self, action):
        if not self._started:
            self._pool.fetch(0, "g")  # a closed game's error first
            raise RuntimeError("step before reset")
        self._pool.send(np.asarray([action]), None, True)
        return self._take(self._pool.recv())

    def close(self):
        self._pool.close()

    @property
    def closed(self):
        return self._pool.closed

    def recording(self):
        return self._pool.fetch(0, "g").decode()

    def state_json(self):
        return self._pool.fetch(0, "j").decode()

    def screenshot(self):
        return self._pool.fetch(0, "p")

    def rgb(self):
        return np.frombuffer(self._pool.fetch(0, "b"), np.uint8).reshape(200, 320, 3).copy()

    def clone(self):
        return self._pool.save(0)

    def restore(self, state):
        self._pool.restore(0, state)
        self._last, self._started = None, True

    def _field(self, index):
        if self._pool.closed:
            self._pool.fetch(0, "g")  # raises the vector's own error
        return 0 if self._last is None else self._last[index][0]

    @property
    def episode_seed(self):
        return int(self._field(7))

    @property
    def crashed(self):
        return bool(self._field(6))

    @property
    def noops(self):
        return int(self._field(10))


def _info(game, features, variables, crashed=False):
    return {"state": _variables(variables), "features": features,
            "frame": int(features[FEATURE["frame"]]), "targets_left": int(features[FEATURE["targets_left"]]),
            "seed": int(game.episode_seed), "crashed": bool(crashed), "noops": int(game.noops)}


class Env(_EnvBase):
    """One game. Construct it from keyword arguments alone (see _DEFAULTS).

    observation: "indices" (200 x 320 uint8 colour indices), "rgb" (200 x 320 x 3), "grey"
    (84 x 84), "state" (the derived FEATURES as float64, no pixels), "depth" (200 x 320: the
    ray step 1..131 that painted each view pixel, 0 for none), "labels" (200 x 320: LABEL_*
    codes, what each pixel shows), or a list of kinds for a
    dictionary observation; cockpit=False keeps the view's 180 rows above the status line;
    frame_stack=n gives each kind's last n observations, oldest first. Actions are a
    Discrete set (stick column and row at 5 positions each, descend/hold/climb, fire; with
    keys=True also terrain following, detail, palette or radar), or with continuous=True a
    Box: stick x and y in -1..1, then descend, climb, fire (and the four keys) pressed from 0.5.
    noop_max=N starts each episode with 0..N centred-stick frames, the count drawn from the
    episode's seed; seeds="train" or "test" keeps unseeded resets inside SEED_SPLITS.
    render_mode: None, "rgb_array" (render() returns the screen) or "human" (the game's own
    window replays the episode so far). worker=True plays the game in a worker process of its
    own, so that Envs in several threads play at once (each step then costs a hand-over).
    """

    metadata = {"render_modes": ["rgb_array", "human"], "render_fps": 30}

    def __init__(self, render_mode=None, worker=False, reward=None, **kwargs):
        if render_mode is not None and not (isinstance(render_mode, str) and render_mode in self.metadata["render_modes"]):
            raise ValueError("render_mode must be None or one of " +
                             ", ".join(f'"{m}"' for m in self.metadata["render_modes"]) + f", got {render_mode!r}")
        if not isinstance(worker, (bool, np.bool_)):
            raise TypeError(f"worker must be True or False, got {worker!r}")
        self._options = _options(kwargs)
        self._kinds = self._options["observation"]
        self._game = (_WorkerGame if worker else _caveflyer.Game)(**_compiled(self._options))
        # reward: a dict of caveflyer.rewards options; None keeps the game's own reward.
        self._shaper = _rewards.Shaper(**(reward or {}))
        self.observation_space, self.action_space = _spaces_for(self._options)
        self.spec = _spec(_id_of(self._options), dict(self._options, reward=reward) if reward else self._options)
        self.render_mode = render_mode
        self.reward_range = (-1.0, 1.0 + MISSION_BONUS)
        self._viewer = None
        if _gym is None:
            self._np_random, self._np_random_seed = None, None

    if _gym is None:
        @property
        def unwrapped(self):
            return self

        @property
        def np_random(self):
            """The environment's own generator (seeded by reset(seed=...)), for agents' use."""
            if self._np_random is None:
                self._np_random = np.random.default_rng()
                self._np_random_seed = -1
            return self._np_random

        @np_random.setter
        def np_random(self, value):
            self._np_random = value

        @property
        def np_random_seed(self):
            self.np_random
            return self._np_random_seed

        def __enter__(self):
            return self

        def __exit__(self, *args):
            self.close()
            return False

    def reset(self, *, seed=None, options=None):
        if _gym is not None:
            super().reset(seed=seed)
        elif seed is not None and not isinstance(seed, (bool, np.bool_)) and isinstance(seed, numbers.Integral) \
                and seed >= 0:
            self._np_random, self._np_random_seed = np.random.default_rng(seed), int(seed)
        arrays, features, variables = self._game.reset(seed)
        self._shaper.reset(features)
        return _observation(self._kinds, arrays), _info(self._game, features, variables)

    def step(self, action):
        arrays, reward, terminated, truncated, features, variables = self._game.step(action)
        reward = self._shaper(reward, features, terminated, truncated)
        return (_observation(self._kinds, arrays), reward, terminated, truncated,
                _info(self._game, features, variables, self._game.crashed))

    def render(self):
        """None without a render mode; the whole screen in colour (200 x 320 x 3) for
        "rgb_array"; for "human", the game's own window replaying the episode so far."""
        if self.render_mode is None:
            return None
        if self.render_mode == "rgb_array":
            return self._game.rgb()
        self._show()
        return None

    def _show(self):
        """The episode so far in the game's window: the program replays the recording."""
        if self._viewer is not None and self._viewer.poll() is None:
            return
        binary = os.environ.get("CAVEFLYER_BINARY") or "caveflyer"
        script = tempfile.NamedTemporaryFile("w", suffix=".txt", prefix="caveflyer-", delete=False)
        script.write(self._game.recording())
        script.close()
        self._viewer = subprocess.Popen([binary, "--script", script.name], stdout=subprocess.DEVNULL)

    def close(self):
        if self._viewer is not None and self._viewer.poll() is None:
            self._viewer.terminate()
            self._viewer.wait()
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
        """The game as it stands (between steps): a value that pickles and copies, and that
        restore_state brings back bit for bit, here or in another process."""
        return self._game.clone()

    def restore_state(self, state):
        self._game.restore(state)
        self._shaper.forget()

    def __getstate__(self):
        raise TypeError("an Env is not copied: build one from its options (env.spec.kwargs) instead")


# ---------------------------------------------------------------------------------------
# Many games.

class VectorEnv(_VectorBase):
    """num_envs games stepped side by side in worker processes (default: one per core, at
    most num_envs).

    reset(seed=s) seeds game i with s + i (or takes a list of seeds); step(actions) takes the
    actions stacked. A game that ended is reset at its next step, which ignores its action
    and returns the reset observation with reward 0 (Gymnasium's "next step" autoreset).

    With batch_size=k (less than num_envs) the games run on their own: send(actions,
    env_ids) hands games their actions, and recv() returns the first k games to finish,
    each with its id in info["env_id"]; send them their next actions by those ids. No
    game waits for the slowest. With the batch the whole vector, send/recv split a step.
    """

    def __init__(self, num_envs, workers=None, batch_size=None, reward=None, **kwargs):
        self._options = _options(kwargs)
        self._kinds = self._options["observation"]
        self.num_envs = _whole("num_envs", num_envs, 1, 100000)
        self._shaper = _rewards.Shaper(**(reward or {}))
        if reward and batch_size not in (None, self.num_envs):
            raise ValueError("reward options need the whole vector each step: leave batch_size out")
        if workers is None:
            workers = min(self.num_envs, os.cpu_count() or 1)
        workers = _whole("workers", workers, 1, 100000)
        self.batch_size = self.num_envs if batch_size is None else _whole("batch_size", batch_size, 1, self.num_envs)
        self.single_observation_space, self.single_action_space = _spaces_for(self._options)
        self.observation_space = _batched(self.single_observation_space, self.batch_size)
        if self._options["continuous"]:
            single = self.single_action_space
            self.action_space = spaces.Box(np.tile(single.low, (self.batch_size, 1)),
                                           np.tile(single.high, (self.batch_size, 1)), dtype=np.float32)
        else:
            self.action_space = spaces.MultiDiscrete([self.single_action_space.n] * self.batch_size)
        mode = "next_step"
        if _gym is not None:
            try:
                from gymnasium.vector import AutoresetMode
                mode = AutoresetMode.NEXT_STEP
            except ImportError:
                pass
        self.metadata = {"autoreset_mode": mode, "render_modes": []}
        self.spec = _spec(_id_of(self._options), dict(self._options, reward=reward) if reward else self._options)
        self.render_mode = None
        self._pool = None
        self._pool = _caveflyer.Pool(self.num_envs, workers, self.batch_size, **_compiled(self._options))

    @property
    def closed(self):
        return self._pool is None or self._pool.closed

    @property
    def unwrapped(self):
        return self

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()
        return False

    @property
    def workers(self):
        return self._pool.workers

    def _seeds(self, seed, count):
        if seed is None:
            return [None] * count
        if isinstance(seed, (list, tuple, np.ndarray)):
            if len(seed) != count:
                raise ValueError(f"seed must be a whole number, a list of {count} or None, got a list of {len(seed)}")
            return list(seed)
        if isinstance(seed, (bool, np.bool_)) or not isinstance(seed, numbers.Integral):
            raise ValueError(f"seed must be a whole number, a list of {count} or None, got {seed!r}")
        return [int(seed) + i for i in range(count)]

    def _results(self, results):
        arrays, rewards, terminated, truncated, features, variables, crashed, seeds, frames, ids, noops = results
        info = {"state": _variables(variables), "features": features,
                "frame": features[:, FEATURE["frame"]].astype(np.int64),
                "targets_left": features[:, FEATURE["targets_left"]].astype(np.int64),
                "seed": seeds, "crashed": crashed, "noops": noops, "env_id": ids}
        # Gymnasium's masks: every game reports every key.
        for key in list(info):
            info["_" + key] = np.ones(len(ids), bool)
        return _observation(self._kinds, arrays), rewards, terminated, truncated, info

    def reset(self, *, seed=None, options=None):
        """Resets every game and returns all num_envs of them, in id order."""
        obs, _, _, _, info = self._results(self._pool.reset(self._seeds(seed, self.num_envs)))
        self._shaper.reset(info["features"])
        return obs, info

    def async_reset(self, seed=None):
        """Resets every game without waiting: recv() returns them as they come."""
        self._pool.send_reset(self._seeds(seed, self.num_envs), None)
        self._shaper.forget()

    def send(self, actions, env_ids=None):
        self._pool.send(np.asarray(actions), None if env_ids is None else np.asarray(env_ids))

    def recv(self):
        obs, rewards, terminated, truncated, info = self._results(self._pool.recv())
        if self.batch_size == self.num_envs:
            rewards = self._shaper(rewards, info["features"], terminated, truncated)
        return obs, rewards, terminated, truncated, info

    def step(self, actions):
        if self.batch_size != self.num_envs:
            raise RuntimeError("step() plays the whole vector: with a batch_size use send(actions, env_ids) and recv()")
        self.send(actions)
        return self.recv()

    def clone_state(self, env_id):
        """Game env_id's state (nothing under way): restore_state(env_id, state) brings it back,
        in this vector, another one or an Env of the same options."""
        return self._pool.save(_whole("env_id", env_id, 0, self.num_envs - 1))

    def restore_state(self, env_id, state):
        self._pool.restore(_whole("env_id", env_id, 0, self.num_envs - 1), state)
        self._shaper.forget(env_id)

    def close(self, **kwargs):
        if self._pool is not None:
            self._pool.close()

    def __del__(self):
        pool = getattr(self, "_pool", None)
        if pool is not None:
            pool.close()


def _batched(space, n):
    if isinstance(space, spaces.Dict):
        return spaces.Dict({k: _batched(s, n) for k, s in space.spaces.items()})
    return spaces.Box(np.broadcast_to(space.low, (n,) + space.shape), np.broadcast_to(space.high, (n,) + space.shape),
                      dtype=space.dtype)
