"""Episodes played on a Dask cluster, written as a dataset:

    python3 -m caveflyer.dataset --seeds 1:101 --policy pilot --out data/pilot
    python3 -m caveflyer.dataset --scheduler tcp://10.0.0.1:8786 --seeds 1:10001 --policy runs/baseline --out data/ppo

Without --scheduler a local cluster starts on this machine. OUT then holds, for each seed,

    episodes/seed_000001.h5     observations (steps + 1, from the reset on), actions, rewards,
                                terminated, truncated (steps) and states (steps + 1), chunked
                                and compressed (gzip, so any HDF5 reader opens them)
    episodes/seed_000001.txt    its recording: `caveflyer --headless --script` replays it
    episodes/seed_000001.json   the final --dump-state of that replay

and manifest.json, which lists every finished episode (seed, steps, frames, return, targets,
how it ended, and the three paths relative to OUT) with the options that made them.

HDF5 (h5py) rather than zarr: an episode is one file, written under a temporary name and
renamed when whole, so a reader never meets half an episode, and a directory of a few large
files copies and syncs better than zarr's file per chunk.

Nothing is lost. A task is one episode; a worker that dies costs only the episodes it was
playing, which the scheduler gives to another worker. The manifest is rewritten (renamed
into place) after each episode, so a run stopped at any point and started again with the
same arguments keeps what it listed and plays the rest. Two runs into one OUT refuse: the
first holds OUT/.lock (flock), which the system releases however the run ends.
"""
import argparse
import fcntl
import json
import os
import sys
import time

from . import cluster

MANIFEST = "manifest.json"


def parse_seeds(text):
    """first:end (the end not included), or one seed."""
    if ":" in text:
        first, end = (int(v) for v in text.split(":"))
    else:
        first = int(text)
        end = first + 1
    if end <= first:
        raise argparse.ArgumentTypeError(f"--seeds {text}: the end must be above the first seed")
    return range(first, end)


class Busy(RuntimeError):
    pass


def lock(out):
    """Holds OUT/.lock for as long as the returned file stays open."""
    path = os.path.join(out, ".lock")
    handle = open(path, "a+")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        handle.seek(0)
        holder = handle.read().strip() or "another process"
        handle.close()
        raise Busy(f"{out} is being written by another caveflyer.dataset run ({holder}); "
                   "wait for it to end or choose another --out")
    handle.seek(0)
    handle.truncate()
    handle.write(f"pid {os.getpid()} on {os.uname().nodename}\n")
    handle.flush()
    return handle


def _write(path, data, mode="wb"):
    """Writes beside the path and renames: the file appears whole or not at all, however the
    run is stopped. The data reaches the disk before the rename, and the rename before the
    next file is listed, so not even a power cut leaves the manifest naming a file that is
    not whole."""
    part = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".part")
    with open(part, mode) as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    os.replace(part, path)
    folder = os.open(os.path.dirname(path) or ".", os.O_RDONLY)
    try:
        os.fsync(folder)
    finally:
        os.close(folder)


def generate(out, seeds, policy="random", scheduler=None, workers=None, threads=4, chunk=256, progress=True,
             **env_overrides):
    """Plays the seeds not yet in OUT's manifest on the cluster and adds them. Returns the manifest."""
    os.makedirs(os.path.join(out, "episodes"), exist_ok=True)
    held = lock(out)
    try:
        kind, blob = cluster.policy_blob(policy)
        policy_options = None
        if blob is not None:
            from . import train
            policy_options = train.load(policy)[1]
        env_options = cluster.env_options_for(policy_options, **env_overrides)
        options = dict(policy=policy, env=env_options, chunk=chunk)
        manifest_path = os.path.join(out, MANIFEST)
        manifest = dict(options=options, episodes=[])
        if os.path.exists(manifest_path):
            with open(manifest_path) as f:
                manifest = json.load(f)
            if manifest["options"] != options:
                raise SystemExit(f"{out} holds episodes made with other options ({json.dumps(manifest['options'])}): "
                                 "start again with those, or choose another --out")
        done = {e["seed"] for e in manifest["episodes"]}
        todo = [s for s in seeds if s not in done]
        if not todo:
            return manifest
        client = cluster.connect(scheduler, workers, threads)
        try:
            from dask.distributed import as_completed
            futures = [client.submit(cluster.episode_task, s, env_options, kind, blob, True, chunk, pure=False,
                                     key=f"episode-{s}-{os.getpid()}-{time.time_ns()}") for s in todo]
            bar = None
            if progress:
                from tqdm import tqdm
                bar = tqdm(total=len(todo), unit="episode", dynamic_ncols=True)
            for future in as_completed(futures):
                r = future.result()
                future.release()
                name = f"seed_{r['seed']:06d}"
                paths = {key: f"episodes/{name}.{ext}" for key, ext in
                         (("arrays", "h5"), ("recording", "txt"), ("final_state", "json"))}
                _write(os.path.join(out, paths["recording"]), r["recording"], "w")
                _write(os.path.join(out, paths["final_state"]), r["final_state"], "w")
                _write(os.path.join(out, paths["arrays"]), r["hdf5"])
                entry = {k: r[k] for k in ("seed", "steps", "frames", "ret", "targets", "mission_completed",
                                           "crashed", "truncated")}
                entry.update(paths)
                manifest["episodes"].append(entry)
                manifest["episodes"].sort(key=lambda e: e["seed"])
                _write(manifest_path, json.dumps(manifest, indent=1), "w")
                if bar:
                    bar.update(1)
            if bar:
                bar.close()
        finally:
            client.close()
        return manifest
    finally:
        held.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Plays episodes on a Dask cluster and writes them as a dataset.",
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("--scheduler", default=None, help="the scheduler's address; none starts a local cluster")
    parser.add_argument("--seeds", type=parse_seeds, default=parse_seeds("1:17"), help="first:end, the end not included")
    parser.add_argument("--policy", default="random", help="random, pilot, or a directory holding a policy.pt")
    parser.add_argument("--out", default="dataset", help="the dataset's directory")
    parser.add_argument("--observation", default=None,
                        help=f"indices, rgb or grey (default {cluster.ENV_DEFAULTS['observation']}, or the policy's)")
    parser.add_argument("--frame-skip", type=int, default=None,
                        help=f"default {cluster.ENV_DEFAULTS['frame_skip']}, or the policy's")
    parser.add_argument("--max-frames", type=int, default=cluster.ENV_DEFAULTS["max_frames"])
    parser.add_argument("--workers", type=int, default=None, help="local cluster: worker processes (cores / threads)")
    parser.add_argument("--threads", type=int, default=4, help="local cluster: threads (games at once) a worker")
    parser.add_argument("--chunk", type=int, default=256, help="steps a chunk of the arrays")
    args = parser.parse_args(argv)
    try:
        manifest = generate(args.out, args.seeds, args.policy, args.scheduler, args.workers, args.threads, args.chunk,
                            progress=sys.stderr.isatty(), observation=args.observation, frame_skip=args.frame_skip,
                            max_frames=args.max_frames)
    except Busy as error:
        raise SystemExit(str(error))
    episodes = manifest["episodes"]
    print(f"{args.out}: {len(episodes)} episodes, {sum(e['frames'] for e in episodes)} frames")


if __name__ == "__main__":
    main()
