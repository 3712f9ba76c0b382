"""Play on a Dask cluster: episodes for datasets and evaluations of a policy over many seeds.

    from caveflyer import cluster
    with cluster.connect("tcp://10.0.0.1:8786") as client:      # None: a local cluster
        print(cluster.evaluate(client, "pilot", range(1, 101), dict(frame_skip=4, max_frames=9000)))

A game is one per process (its variables are the process's), so each of a worker's threads
plays its episode in a process of its own, kept for the next episode: a worker of 4 threads
plays 4 games at once. A task is one whole episode and keeps nothing on the worker: when a
worker dies, the scheduler gives its episodes to another, which plays them again from their
seeds to the same result.
"""
import io
import json
import os
import pickle
import subprocess
import sys
import threading

import numpy as np

# Where the environment and the policies act; everything else is bookkeeping.
ENV_DEFAULTS = dict(observation="grey", cockpit=True, frame_skip=4, max_frames=9000)
POLICIES = ("random", "pilot")  # or a directory holding a trained policy.pt


def connect(scheduler=None, workers=None, threads=4):
    """A dask.distributed Client on the scheduler at `scheduler`, or on a new local cluster of
    `workers` processes (default: the cores / threads) with `threads` threads each."""
    from dask.distributed import Client, LocalCluster
    if scheduler:
        return Client(scheduler)
    workers = workers or max(1, (os.cpu_count() or 1) // threads)
    return Client(LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True,
                               dashboard_address=":0"))


# --- one episode, in a process of its own ---------------------------------------------------

_policy_cache = {}


def _actor(env, policy, blob, seed):
    """agent(obs, info) -> action for one game."""
    if policy == "random":
        rng = np.random.default_rng(seed)
        return lambda obs, info: int(rng.integers(env.action_space.n))
    if policy == "pilot":
        from .pilot import Pilot
        return Pilot(env)
    import torch
    from . import train
    key = hash(blob)
    if key not in _policy_cache:
        torch.set_num_threads(1)
        saved = torch.load(io.BytesIO(blob), map_location="cpu", weights_only=False)
        net = train.Policy(saved["options"]["observation"], saved["options"]["hidden"])
        net.load_state_dict(saved["model"])
        net.eval()
        _policy_cache.clear()
        _policy_cache[key] = (net, saved["options"])
    net, options = _policy_cache[key]
    torch.manual_seed(seed)
    return lambda obs, info: int(train.policy_actor(net, options)(obs[None], _batch(info))[0])


def _batch(info):
    """One game's info as a batch of one, as the VectorEnv's."""
    return {k: (v[None] if isinstance(v, np.ndarray) else v) for k, v in info.items()}


def play(seed, env_options, policy="random", blob=None, arrays=True, chunk=256):
    """Plays the episode of `seed`; returns its figures, its recording and final state dump,
    and with `arrays` the HDF5 file of its observations, actions, rewards, endings and states
    (as bytes, for the caller to write where it keeps them)."""
    import caveflyer
    from . import rewards
    env = caveflyer.Env(**env_options)
    try:
        obs, info = env.reset(seed=int(seed))
        agent = _actor(env, policy, blob, int(seed))
        observations, states = [obs], [rewards.state_of(info)]
        actions, rewards_, terminated_, truncated_ = [], [], [], []
        shaper = rewards.Shaper()
        shaper.reset(states[0])
        targets = 0
        while True:
            action = agent(obs, info)
            obs, reward, terminated, truncated, info = env.step(action)
            shaper(reward, rewards.state_of(info), terminated, truncated)
            targets += int(shaper.hits[0])
            actions.append(action)
            rewards_.append(reward)
            terminated_.append(terminated)
            truncated_.append(truncated)
            if arrays:
                observations.append(obs)
            states.append(rewards.state_of(info))
            if terminated or truncated:
                break
        result = dict(seed=int(seed), steps=len(actions), frames=int(info["frame"]), ret=float(sum(rewards_)),
                      targets=targets, mission_completed=bool(terminated and not info["crashed"]),
                      crashed=bool(info["crashed"]), truncated=bool(truncated),
                      recording=env.recording(), final_state=json.dumps(env.state(), indent=1))
        if arrays:
            result["hdf5"] = _hdf5(dict(observations=np.stack(observations), actions=np.asarray(actions, np.int64),
                                        rewards=np.asarray(rewards_, np.float64),
                                        terminated=np.asarray(terminated_, bool),
                                        truncated=np.asarray(truncated_, bool), states=np.stack(states)),
                                   dict(seed=int(seed), policy=str(policy), **{k: str(v) for k, v in env_options.items()}),
                                   chunk)
        return result
    finally:
        env.close()


def _hdf5(data, attrs, chunk):
    import h5py
    buffer = io.BytesIO()
    with h5py.File(buffer, "w") as f:
        for name, array in data.items():
            chunks = (min(chunk, len(array)),) + array.shape[1:] if len(array) else None
            f.create_dataset(name, data=array, chunks=chunks, compression="gzip", compression_opts=1,
                             shuffle=array.dtype.itemsize > 1)
        f.attrs.update(attrs)
    return buffer.getvalue()


# --- the task a Dask worker runs --------------------------------------------------------------

_local = threading.local()


class GameProcess:
    """A process of its own for this thread's games (a Dask worker's processes may not start
    children of the multiprocessing kind): `python3 -m caveflyer.cluster --serve`, which
    plays each episode it is sent on its standard input and answers on its standard output."""

    def __init__(self):
        # The package this process imported, wherever it was found.
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in (here, os.environ.get("PYTHONPATH")) if p))
        self.process = subprocess.Popen([sys.executable, "-m", "caveflyer.cluster", "--serve"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

    def call(self, *args):
        pickle.dump(args, self.process.stdin)
        self.process.stdin.flush()
        ok, value = pickle.load(self.process.stdout)
        if not ok:
            raise RuntimeError(value)
        return value

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def serve():
    """The game process's loop: reads play()'s arguments, writes its result, until its input ends."""
    out = os.fdopen(os.dup(1), "wb")
    os.dup2(2, 1)  # a stray print must not land among the answers
    source = sys.stdin.buffer
    while True:
        try:
            args = pickle.load(source)
        except EOFError:
            return
        try:
            answer = (True, play(*args))
        except Exception as error:  # handed to the task, which fails as Dask tasks do
            answer = (False, f"{type(error).__name__}: {error}")
        pickle.dump(answer, out)
        out.flush()


def episode_task(seed, env_options, policy="random", blob=None, arrays=True, chunk=256):
    """play() in this worker thread's game process."""
    game = getattr(_local, "game", None)
    if game is None or game.process.poll() is not None:
        game = _local.game = GameProcess()
    try:
        return game.call(seed, env_options, policy, blob, arrays, chunk)
    except (EOFError, BrokenPipeError, pickle.UnpicklingError):
        _local.game = None
        raise


def policy_blob(policy):
    """What a task needs of a policy: the name of a built-in one, or a policy.pt's bytes."""
    if policy in POLICIES:
        return policy, None
    path = os.path.join(policy, "policy.pt") if os.path.isdir(policy) else policy
    if not os.path.exists(path):
        raise SystemExit(f"no policy: {policy!r} is neither random, pilot nor a directory with a policy.pt")
    with open(path, "rb") as f:
        return "trained", f.read()


def env_options_for(policy_options=None, **overrides):
    """The environment a policy plays in: a trained one's frame skip and observation."""
    options = dict(ENV_DEFAULTS)
    if policy_options:
        from . import train
        options.update(frame_skip=policy_options["frame_skip"])
        if policy_options["observation"] != "state":  # the picture the network reads
            options.update(train.observation_options(policy_options["observation"]))
    options.update({k: v for k, v in overrides.items() if v is not None})
    return options


def evaluate(scheduler, policy, seeds, options, policy_object=None):
    """Plays one episode for each seed on the cluster (a Client, an address, or None for a
    local cluster) with `policy`: "random", "pilot", a directory, or "policy" for the torch
    module `policy_object`. Returns the summary the trainer writes to eval.json."""
    from . import train
    if policy == "policy":
        import torch
        buffer = io.BytesIO()
        torch.save(dict(model=policy_object.state_dict(), options=options), buffer)
        kind, blob = "trained", buffer.getvalue()
    else:
        kind, blob = policy_blob(policy)
    env_options = dict(frame_skip=options["frame_skip"], max_frames=options["max_frames"],
                       **train.observation_options(options["observation"]))
    own = not hasattr(scheduler, "submit")
    client = connect(scheduler) if own else scheduler
    try:
        futures = [client.submit(episode_task, int(s), env_options, kind, blob, False, pure=False) for s in seeds]
        results = client.gather(futures)
    finally:
        if own:
            client.close()
    episodes = [dict(seed=r["seed"], ret=r["ret"], targets=r["targets"], mission_completed=r["mission_completed"],
                     frames=r["frames"]) for r in results]
    return train.summary(episodes)


def main(argv=None):
    import argparse
    parser = argparse.ArgumentParser(description="Evaluates a policy over many seeds on a Dask cluster.")
    parser.add_argument("policy", help="random, pilot or a directory holding a policy.pt")
    parser.add_argument("--scheduler", default=None, help="the scheduler's address; none starts a local cluster")
    parser.add_argument("--seeds", default="1:33", help="first:end, the end not included")
    parser.add_argument("--frame-skip", type=int, default=4)
    parser.add_argument("--max-frames", type=int, default=54000)
    args = parser.parse_args(argv)
    first, end = (int(v) for v in args.seeds.split(":"))
    options = dict(frame_skip=args.frame_skip, max_frames=args.max_frames, observation="state")
    if args.policy not in POLICIES:
        from . import train
        saved = train.load(args.policy)[1]
        options.update(frame_skip=saved["frame_skip"], observation=saved["observation"])
    result = evaluate(args.scheduler, args.policy, range(first, end), options)
    print(json.dumps({k: v for k, v in result.items() if k != "per_episode"}, indent=1))


if __name__ == "__main__":
    # Through the package's module, not __main__: Dask sends the tasks' functions by name.
    from caveflyer import cluster
    if sys.argv[1:] == ["--serve"]:
        cluster.serve()
    else:
        cluster.main()
