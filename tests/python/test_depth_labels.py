"""Depth and labels: what each view pixel shows and how far along its ray, from the render
that painted the indices, without a pixel or a variable of the game changed."""
import numpy as np
import pytest

import caveflyer
from caveflyer.pilot import Pilot, fly
from conftest import random_actions

KINDS = ("indices", "depth", "labels")


def play(env, seed, actions):
    obs, _ = env.reset(seed=seed)
    seen = [obs]
    for action in actions:
        obs, _, terminated, truncated, _ = env.step(action)
        seen.append(obs)
        if terminated or truncated:
            break
    return seen


def check_frame(obs, targets_left):
    """What the labels and depths say against the indices painted in the same render."""
    labels, depth, pixels = obs["labels"], obs["depth"], obs["indices"]
    floor = (labels == caveflyer.LABEL_FLOOR) | (labels >= caveflyer.LABEL_TARGET)
    ceiling = labels == caveflyer.LABEL_CEILING
    nothing = labels == caveflyer.LABEL_NOTHING
    target = labels >= caveflyer.LABEL_TARGET
    assert set(np.unique(labels)) <= {0, 1, 2, 3} | set(range(16, 16 + targets_left))
    assert np.all(pixels[nothing] == 85)
    assert np.all(pixels[target] == 255)
    surface = floor | ceiling
    assert np.all((depth[surface] >= 1) & (depth[surface] <= caveflyer.DEPTH_MAX))
    assert np.all(depth[~surface] == 0)
    # Only the view's columns, and never the status line.
    assert not labels[:, :20].any() and not labels[:, 300:].any() and not labels[180:].any()
    rows = np.arange(labels.shape[0])[:, None]
    for column in range(20, 300):
        c, f, n = ceiling[:, column], floor[:, column], nothing[:, column]
        if not (c.any() and f.any()):
            continue
        # The ceiling above the painted boundary, the floor below it, nothing in between.
        top, bottom = rows[c, 0].max(), rows[f, 0].min()
        assert top < bottom, column
        if n.any():
            assert top < rows[n, 0].min() and rows[n, 0].max() < bottom, column


def test_asking_for_depth_and_labels_changes_no_pixel_and_no_variable(make):
    plain = make(observation="indices")
    labelled = make(observation=KINDS)
    actions = random_actions(plain.action_space, 40, 12)
    alone, together = play(plain, 5, actions), play(labelled, 5, actions)
    assert len(alone) == len(together)
    for a, t in zip(alone, together):
        assert np.array_equal(a, t["indices"])
        assert labelled.observation_space.contains(t)
    assert plain.state() == labelled.state()
    assert plain.recording() == labelled.recording()
    assert plain.screenshot() == labelled.screenshot()


@pytest.mark.parametrize("frame_skip", [1, 4])
def test_labels_and_depth_agree_with_the_pixels_through_a_flight_at_the_targets(frame_skip):
    env = caveflyer.Env(observation=KINDS, frame_skip=frame_skip)
    pilot = Pilot(env)
    seen = {"targets": 0, "steps": 0}

    def agent(obs, info):
        check_frame(obs, int(info["features"][caveflyer.FEATURE["targets_left"]]))
        seen["targets"] += int((obs["labels"] >= caveflyer.LABEL_TARGET).sum())
        seen["steps"] += 1
        return pilot(obs, info)

    fly(env, 3, agent, max_steps=1200 // frame_skip)
    env.close()
    assert seen["targets"] > 0, "the flight never showed a target"


def test_a_kept_start_gives_the_same_first_depth_and_labels(make):
    caveflyer._caveflyer.forget_starts()
    # The start is first kept by a game that did not ask for labels.
    make(observation="indices").reset(seed=21)
    env = make(observation=KINDS, noop_max=0)
    first, _ = env.reset(seed=21)
    fresh = make(observation=KINDS)
    caveflyer._caveflyer.forget_starts()
    built, _ = fresh.reset(seed=21)
    again, _ = env.reset(seed=21)
    for kind in KINDS:
        assert np.array_equal(first[kind], built[kind]) and np.array_equal(again[kind], built[kind]), kind


def test_a_stack_and_a_restored_state_carry_depth_and_labels(make):
    env = make(observation=("depth", "labels"), frame_stack=2)
    single = make(observation=("depth", "labels"))
    actions = random_actions(single.action_space, 8, 4)
    stacked, plain = play(env, 9, actions), play(single, 9, actions)
    for t in range(1, len(plain)):
        for kind in ("depth", "labels"):
            assert np.array_equal(stacked[t][kind], np.stack([plain[t - 1][kind], plain[t][kind]]))
    single.reset(seed=9)
    single.step(actions[0])
    saved = single.clone_state()
    after, *_ = single.step(actions[1])
    single.restore_state(saved)
    again, *_ = single.step(actions[1])
    assert all(np.array_equal(after[k], again[k]) for k in ("depth", "labels"))


def test_the_vector_env_gives_each_game_the_depth_and_labels_of_its_own_env():
    vector = caveflyer.VectorEnv(2, observation=KINDS)
    singles = [caveflyer.Env(observation=KINDS) for _ in range(2)]
    assert vector.single_observation_space["depth"].dtype == np.uint8
    obs, _ = vector.reset(seed=[3, 4])
    alone = [env.reset(seed=s)[0] for env, s in zip(singles, [3, 4])]
    actions = random_actions(singles[0].action_space, 2 * 6, 2)
    for step in range(6):
        for i in range(2):
            for kind in KINDS:
                assert np.array_equal(obs[kind][i], alone[i][kind]), (step, i, kind)
        pair = np.array(actions[2 * step:2 * step + 2])
        obs, _, terminated, truncated, _ = vector.step(pair)
        alone = [env.step(a)[0] for env, a in zip(singles, pair)]
        if terminated.any() or truncated.any():
            break
    vector.close()
    for env in singles:
        env.close()
