"""A scripted pilot that flies by the derived features alone, and a random agent beside it.

The pilot turns toward the nearest target by its bearing, keeps the craft midway between
floor and ceiling, and fires when the target lies ahead. It shows that a mission can be
flown through the module, and gives a reference score:

    python3 -m caveflyer.pilot --seeds 1 2 3
"""
import argparse

import numpy as np

from . import FEATURE, Env

_COLUMN_FOR_TURN = {-2: 4, -1: 3, 0: 2, 1: 1, 2: 0}  # heading up is the stick to the left


def discrete(column=2, row=3, vertical=1, fire=False):
    """The discrete action for stick column (0 full left, 1 a nudge left, 2 the centre, 3, 4)
    and row (0 full ahead, 1 half, 2 slow, 3 still, 4 back), vertical 0 descend, 1 hold,
    2 climb, and fire."""
    return ((column * 5 + row) * 3 + vertical) * 2 + int(fire)


def act(state):
    """The pilot's discrete action for the features (info["features"], frame skip 4)."""
    left = int(state[FEATURE["targets_left"]])
    floor, ceiling = state[FEATURE["floor_clearance"]], state[FEATURE["ceiling_clearance"]]
    # Midway between floor and ceiling.
    vertical = 2 if floor < ceiling - 256 else 0 if ceiling < floor - 256 else 1
    if left == 0:
        return discrete(vertical=vertical)
    slots = [i for i in range(3) if state[FEATURE[f"target{i}_active"]] > 0]
    nearest = min(slots, key=lambda i: state[FEATURE[f"target{i}_distance"]])
    bearing = state[FEATURE[f"target{nearest}_bearing"]]
    fire = state[FEATURE["sight_on_target"]] > 0
    # Where the passage ahead closes in, no height gets through: back away turning.
    if floor + ceiling < NARROW:
        return discrete(0, 4, vertical, fire)
    distance = state[FEATURE[f"target{nearest}_distance"]]
    turn = 0
    if abs(bearing) > 4:
        turn = (2 if abs(bearing) > 60 else 1) * (1 if bearing > 0 else -1)
    # Turning on the spot: a moving craft circles a near target for ever.
    row = 3 if abs(bearing) > 60 else 1 if distance > 60000 and floor + ceiling > 2 * NARROW else 2
    return discrete(_COLUMN_FOR_TURN[turn], row, vertical, fire)


NARROW = 3000


def _with_vertical(action, state):
    """The action with its vertical part chosen afresh for this state."""
    fire, rest = action % 2, action // 2
    rest -= rest % 3
    floor, ceiling = state[FEATURE["floor_clearance"]], state[FEATURE["ceiling_clearance"]]
    vertical = 2 if floor < ceiling - 256 else 0 if ceiling < floor - 256 else 1
    return (rest + vertical) * 2 + fire


def _survives(env, action, state, steps):
    saved = env.clone_state()
    try:
        for _ in range(steps):
            _, _, terminated, truncated, info = env.step(_with_vertical(action, state))
            state = info["features"]
            if terminated:
                return info["crashed"] is False
            if truncated:
                return True
        return True
    finally:
        env.restore_state(saved)


class Pilot:
    """act() with a look ahead: the pilot's choice is tried a few steps on a saved state
    first, and where it would crash the craft, stopping or turning away is tried instead."""

    def __init__(self, env, look_ahead=6):
        self.env, self.look_ahead = env, look_ahead

    def __call__(self, obs, info):
        state = info["features"]
        wanted = act(state)
        fire = wanted % 2 == 1
        vertical = (wanted // 2) % 3
        column = wanted // 30
        choices = [wanted, discrete(column, 3, vertical, fire), discrete(0, 3, vertical, fire),
                   discrete(4, 3, vertical, fire), discrete(column, 4, vertical, fire), discrete(0, 4, vertical, fire)]
        for action in choices:
            if _survives(self.env, action, state, self.look_ahead):
                return action
        return wanted


def fly(env, seed, agent=None, max_steps=20000):
    """Flies one episode (the pilot's unless `agent(obs, info)` is given); returns the total
    reward, the steps and whether the mission was completed."""
    agent = agent or Pilot(env)
    obs, info = env.reset(seed=seed)
    total, steps = 0.0, 0
    completed = False
    for steps in range(1, max_steps + 1):
        obs, reward, terminated, truncated, info = env.step(agent(obs, info))
        total += reward
        if terminated or truncated:
            completed = terminated and not info["crashed"]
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
