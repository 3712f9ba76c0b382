"""A scripted pilot that flies by the state vector alone, and a random agent beside it.

The pilot turns toward the nearest target by its bearing, keeps the craft midway between
floor and ceiling, and fires when the target lies ahead. It shows that a mission can be
flown through the module, and gives a reference score:

    python3 -m caveflyer.pilot --seeds 1 2 3
"""
import argparse

import numpy as np

from . import FIELD, Env

_COLUMN_FOR_TURN = {-2: 4, -1: 3, 0: 2, 1: 1, 2: 0}  # heading up is the stick to the left


def discrete(column=2, row=3, vertical=1, fire=False):
    """The discrete action for stick column (0..4, 2 the centre) and row (0 full ahead, 1 half,
    2 slow, 3 still, 4 back), vertical 0 descend, 1 hold, 2 climb, and fire."""
    return ((column * 5 + row) * 3 + vertical) * 2 + int(fire)


def act(state):
    """The pilot's discrete action for a state vector (frame skip 4)."""
    left = int(state[FIELD["targets_left"]])
    vertical = 1
    floor, ceiling = state[FIELD["floor_clearance"]], state[FIELD["ceiling_clearance"]]
    if floor < ceiling - 256:
        vertical = 2
    elif ceiling < floor - 256:
        vertical = 0
    if left == 0:
        return discrete(vertical=vertical)
    slots = [i for i in range(3) if state[FIELD[f"target{i}_active"]] > 0]
    nearest = min(slots, key=lambda i: state[FIELD[f"target{i}_distance"]])
    bearing = state[FIELD[f"target{nearest}_bearing"]]
    distance = state[FIELD[f"target{nearest}_distance"]]
    turn = 0
    if abs(bearing) > 12:
        turn = (2 if abs(bearing) > 120 else 1) * (1 if bearing > 0 else -1)
    # Turning on the spot: a moving craft circles a near target for ever.
    row = 2 if abs(bearing) < 60 else 3
    fire = state[FIELD["sight_on_target"]] > 0 or (abs(bearing) < 30 and distance < 20000)
    return discrete(_COLUMN_FOR_TURN[turn], row, vertical, fire)


def fly(env, seed, agent=None, max_steps=20000):
    """Flies one episode; returns (total reward, steps, whether the mission was completed)."""
    agent = agent or (lambda obs, info: act(info["state"]))
    obs, info = env.reset(seed=seed)
    total, steps = 0.0, 0
    completed = False
    for steps in range(1, max_steps + 1):
        obs, reward, terminated, truncated, info = env.step(agent(obs, info))
        total += reward
        if reward > 1:
            completed = True
        if terminated or truncated:
            break
    return total, steps, completed


def random_agent(space):
    return lambda obs, info: space.sample()


def main():
    parser = argparse.ArgumentParser(description="The scripted pilot's and a random agent's scores.")
    parser.add_argument("--seeds", type=int, nargs="+", default=list(range(1, 11)))
    parser.add_argument("--max-steps", type=int, default=20000)
    args = parser.parse_args()
    env = Env(observation="indices", frame_skip=4)
    env.action_space.seed(0)
    for name, agent in (("pilot", None), ("random", random_agent(env.action_space))):
        scores, done = [], 0
        for seed in args.seeds:
            total, steps, completed = fly(env, seed, agent, args.max_steps)
            scores.append(total)
            done += completed
            print(f"{name} seed {seed}: reward {total:+.0f} in {steps} steps{' (mission complete)' if completed else ''}")
        print(f"{name}: mean reward {np.mean(scores):+.2f}, missions completed {done} of {len(args.seeds)}")
    env.close()


if __name__ == "__main__":
    main()
