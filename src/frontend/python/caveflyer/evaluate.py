"""A saved policy played again on held-out seeds, beside a random one:

    python3 -m caveflyer.evaluate runs/baseline
    python3 -m caveflyer.evaluate runs/baseline --episodes 100 --record episode.txt --record-seed 5
    caveflyer --headless --script episode.txt --dump-state state.json

Prints the figures eval.json holds (and writes them with --json). --record plays one more
episode, on --record-seed, in a single game and writes its recording, which the game's
headless runner replays to the same end (--record-state writes that end's --dump-state).
"""
import argparse
import json

import numpy as np

import caveflyer
from . import rewards, train
from .cluster import _batch


def record(policy, options, seed, path, state_path=None):
    """Plays the policy on one seed and writes the episode's recording; returns its figures."""
    import torch
    torch.manual_seed(seed)
    env = caveflyer.Env(frame_skip=options["frame_skip"], max_frames=options["max_frames"],
                        **train.observation_options(options["observation"]))
    try:
        obs, info = env.reset(seed=seed)
        actor = train.policy_actor(policy, options)
        total, targets = 0.0, 0
        shaper = rewards.Shaper()
        shaper.reset(rewards.state_of(info))
        while True:
            obs, reward, terminated, truncated, info = env.step(int(actor(np.asarray(obs)[None], _batch(info))[0]))
            shaper(reward, rewards.state_of(info), terminated, truncated)
            total += reward
            targets += int(shaper.hits[0])
            if terminated or truncated:
                break
        with open(path, "w") as f:
            f.write(env.recording())
        if state_path:
            with open(state_path, "w") as f:
                json.dump(env.state(), f, indent=1)
        return dict(seed=seed, ret=total, targets=targets, frames=int(info["frame"]), crashed=bool(info["crashed"]))
    finally:
        env.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Evaluates a saved policy on held-out seeds.",
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("dir", help="a directory holding policy.pt (the trainer's --out)")
    parser.add_argument("--episodes", type=int, default=24, help="seeds 1..episodes")
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--max-frames", type=int, default=None, help="default: the training's")
    parser.add_argument("--workers", type=int, default=None, help="local games at once (default: the cores)")
    parser.add_argument("--scheduler", default=None, help="evaluate on this Dask cluster instead")
    parser.add_argument("--greedy", action="store_true", help="the likeliest action instead of a sampled one")
    parser.add_argument("--json", default=None, help="also write the figures here")
    parser.add_argument("--record", default=None, help="write one episode's recording here")
    parser.add_argument("--record-seed", type=int, default=1)
    parser.add_argument("--record-state", default=None, help="and the game's final --dump-state here")
    args = parser.parse_args(argv)
    policy, options = train.load(args.dir)
    if args.max_frames:
        options = dict(options, max_frames=args.max_frames)
    seeds = range(args.first_seed, args.first_seed + args.episodes)
    if args.scheduler:
        from . import cluster
        results = dict(trained=cluster.evaluate(args.scheduler, "policy", seeds, options, policy),
                       random=cluster.evaluate(args.scheduler, "random", seeds, options))
    else:
        results = dict(trained=train.evaluate(train.policy_actor(policy, options, args.greedy), seeds, options,
                                              args.workers),
                       random=train.evaluate(train.random_actor(options["seed"]), seeds, options, args.workers))
    for name, r in results.items():
        print(f"{name}: {r['episodes']} episodes, mean return {r['mean_return']:+.2f}, "
              f"{r['targets_per_episode']:.2f} targets an episode, {r['missions_completed']} missions completed")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(dict(results, seeds=f"{seeds.start}:{seeds.stop}", options=options), f, indent=1)
    if args.record:
        r = record(policy, options, args.record_seed, args.record, args.record_state)
        print(f"recorded seed {r['seed']} to {args.record}: return {r['ret']:+.2f}, {r['targets']} targets, "
              f"{r['frames']} frames")


if __name__ == "__main__":
    main()
