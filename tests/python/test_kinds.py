"""Observation kinds, stacking, no-op starts and seed ranges: each a view of the same game."""
import numpy as np
import pytest

import caveflyer
from conftest import random_actions


def play(env, seed, actions):
    obs, info = env.reset(seed=seed)
    seen, infos = [obs], [info]
    for action in actions:
        obs, reward, terminated, truncated, info = env.step(action)
        seen.append(obs)
        infos.append(info)
        if terminated or truncated:
            break
    return seen, infos


def test_the_state_observation_is_the_features_and_copies_no_pixels(make):
    env = make(observation="state")
    assert env.observation_space.shape == (len(caveflyer.FEATURES),)
    assert env.observation_space.dtype == np.float64
    seen, infos = play(env, 6, random_actions(env.action_space, 30, 6))
    for obs, info in zip(seen, infos):
        assert obs.dtype == np.float64 and np.array_equal(obs, info["features"])
        assert env.observation_space.contains(obs)


def test_a_dictionary_observation_holds_each_kind_as_its_own_environment_gives_it(make):
    kinds = ("indices", "grey", "state")
    both = make(observation=kinds, frame_skip=2)
    assert isinstance(both.observation_space, caveflyer.spaces.Dict)
    actions = random_actions(both.action_space, 25, 3)
    together, _ = play(both, 8, actions)
    assert all(both.observation_space.contains(o) for o in together)
    for kind in kinds:
        alone, _ = play(make(observation=kind, frame_skip=2), 8, actions)
        assert len(alone) == len(together)
        assert all(np.array_equal(a, t[kind]) for a, t in zip(alone, together)), kind


@pytest.mark.parametrize("kind", ["grey", "state"])
def test_a_stack_holds_the_last_observations_oldest_first(make, kind):
    stack = make(observation=kind, frame_stack=3)
    single = make(observation=kind)
    actions = random_actions(single.action_space, 12, 5)
    stacked, _ = play(stack, 4, actions)
    plain, _ = play(single, 4, actions)
    assert stacked[0].shape == (3,) + plain[0].shape == stack.observation_space.shape
    history = [plain[0]] * 2 + plain  # a reset fills the stack with its first observation
    for t, obs in enumerate(stacked):
        assert np.array_equal(obs, np.stack(history[t:t + 3])), t


def test_no_op_starts_are_drawn_from_the_seed_and_vary_the_start(make):
    env = make(noop_max=30, frame_skip=1)
    counts = {}
    for seed in range(12):
        obs, info = env.reset(seed=seed)
        counts[seed] = info["noops"]
        assert 0 <= info["noops"] <= 30 and info["frame"] == info["noops"]
    assert len(set(counts.values())) > 3
    again = make(noop_max=30, frame_skip=1)
    assert all(again.reset(seed=s)[1]["noops"] == n for s, n in counts.items())
    # Without them every seed's first observation is the same picture; with them, not.
    firsts = {env.reset(seed=s)[0].tobytes() for s in range(6)}
    plain = make(frame_skip=1)
    assert len({plain.reset(seed=s)[0].tobytes() for s in range(6)}) == 1 < len(firsts)


@pytest.mark.parametrize("split", ["train", "test"])
def test_unseeded_resets_stay_in_their_seed_range(split):
    seeds = caveflyer.SEED_SPLITS[split]
    env = caveflyer.Env(seeds=split)
    env.reset(seed=seeds.start)
    drawn = [env.reset()[1]["seed"] for _ in range(50)]
    assert all(s in seeds for s in drawn) and len(set(drawn)) > 40
    vec = caveflyer.VectorEnv(2, workers=1, seeds=split, max_frames=1, frame_skip=1)
    try:
        vec.reset()
        for _ in range(3):
            info = vec.step(np.zeros(2, np.int64))[4]
            assert all(int(s) in seeds for s in info["seed"])
    finally:
        vec.close()
    assert caveflyer.SEED_SPLITS["train"].start >= caveflyer.SEED_SPLITS["test"].stop  # the two never meet


def test_a_seed_seen_before_restarts_the_same_game_as_a_fresh_build(make):
    actions = random_actions(make().action_space, 60, 12)
    caveflyer._caveflyer.forget_starts()
    fresh = make(observation=("indices", "state"))
    first = play(fresh, 77, actions)
    fresh_recording = fresh.recording()
    assert caveflyer._caveflyer.kept_starts() >= 1
    # The same seed again, in another environment after other worlds: the kept start.
    other = make(observation=("indices", "state"))
    play(other, 78, actions[:5])
    kept = play(other, 77, actions)
    assert len(first[0]) == len(kept[0])
    for a, b in zip(first[0], kept[0]):
        assert all(np.array_equal(a[k], b[k]) for k in a)
    assert [i["state"]["fpsClock"] for i in first[1]] == [i["state"]["fpsClock"] for i in kept[1]]
    assert other.recording() == fresh_recording
