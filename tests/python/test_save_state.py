"""Save states restore bit for bit: the same actions then give the same game."""
import numpy as np

from conftest import random_actions


def run(env, actions):
    out = []
    for action in actions:
        obs, reward, terminated, truncated, info = env.step(action)
        out.append((obs, reward, terminated, truncated, info["features"], info["state"]))
        if terminated or truncated:
            break
    return out, env.state(), env.screenshot(), env.recording()


def same(a, b):
    steps_a, state_a, shot_a, rec_a = a
    steps_b, state_b, shot_b, rec_b = b
    assert len(steps_a) == len(steps_b)
    for x, y in zip(steps_a, steps_b):
        assert np.array_equal(x[0], y[0]) and x[1:4] == y[1:4] and np.array_equal(x[4], y[4])
        assert {k: np.asarray(v).tolist() for k, v in x[5].items()} == {k: np.asarray(v).tolist() for k, v in y[5].items()}
    assert state_a == state_b
    assert shot_a == shot_b
    assert rec_a == rec_b


def test_restore_plays_on_as_the_uninterrupted_game(make):
    env = make(frame_skip=2, observation="rgb")
    env.reset(seed=30)
    actions = random_actions(env.action_space, 80, 30)
    run(env, actions[:20])
    saved = env.clone_state()
    original = run(env, actions[20:])
    env.restore_state(saved)
    same(run(env, actions[20:]), original)


def test_restore_across_a_crash_and_into_games_gone_elsewhere(make):
    env = make(frame_skip=4)
    env.reset(seed=3)
    ahead = 2 * (((2 * 5 + 0) * 3) + 1)
    for _ in range(5):
        env.step(ahead)
    saved = env.clone_state()
    original = run(env, [ahead] * 500)
    assert original[0][-1][2], "the flight ahead ends in a crash"
    # From the end screen.
    env.restore_state(saved)
    same(run(env, [ahead] * 500), original)
    # From another seed's world, in the middle of play.
    env.reset(seed=99)
    run(env, random_actions(env.action_space, 10, 1))
    env.restore_state(saved)
    same(run(env, [ahead] * 500), original)
    # Into another environment, one never reset, while a third one plays in between.
    other, third = make(frame_skip=4), make(frame_skip=4)
    third.reset(seed=5)
    other.restore_state(saved)
    third.step(3)
    same(run(other, [ahead] * 500), original)


def test_environments_in_one_process_are_independent(make):
    envs = [make(frame_skip=1, observation="grey") for _ in range(3)]
    actions = random_actions(envs[0].action_space, 40, 8)
    alone = []
    for seed in (1, 2, 1):
        solo = make(frame_skip=1, observation="grey")
        solo.reset(seed=seed)
        alone.append(run(solo, actions))
    for env, seed in zip(envs, (1, 2, 1)):
        env.reset(seed=seed)
    interleaved = [[] for _ in envs]
    for action in actions:
        for i, env in enumerate(envs):
            if not interleaved[i] or not (interleaved[i][-1][2] or interleaved[i][-1][3]):
                obs, reward, terminated, truncated, info = env.step(action)
                interleaved[i].append((obs, reward, terminated, truncated, info["features"], info["state"]))
    for i, env in enumerate(envs):
        same((interleaved[i], env.state(), env.screenshot(), env.recording()), alone[i])
