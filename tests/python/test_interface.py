"""The standard interface, as an environment checker holds it."""
import numpy as np
import pytest

import caveflyer
from caveflyer.pilot import discrete
from conftest import random_actions

STILL = discrete()  # the stick centred, holding height, no fire

OPTIONS = [
    # (keywords, observation shape)
    (dict(observation="indices"), (200, 320)),
    (dict(observation="indices", cockpit=False), (180, 320)),
    (dict(observation="rgb"), (200, 320, 3)),
    (dict(observation="rgb", cockpit=False), (180, 320, 3)),
    (dict(observation="grey"), (84, 84)),
    (dict(observation="grey", cockpit=False, continuous=True, keys=True), (84, 84)),
]


@pytest.mark.parametrize("kwargs,shape", OPTIONS)
def test_spaces_and_results_hold_to_the_contract(make, kwargs, shape):
    env = make(render_mode="rgb_array", **kwargs)
    assert env.observation_space.shape == shape
    assert env.observation_space.dtype == np.uint8
    obs, info = env.reset(seed=4)
    assert isinstance(info, dict)
    assert obs.shape == shape and obs.dtype == np.uint8
    assert env.observation_space.contains(obs)
    assert info["features"].shape == (len(caveflyer.FEATURES),)
    # The game's variables under the dump's names, with the values the dump gives.
    dump = env.state()
    assert info["state"]["posX"] == dump["posX"] and info["state"]["heading"] == dump["heading"]
    assert info["state"]["targets.x"].tolist() == [t["x"] for t in dump["targets"]]
    assert info["state"]["playerBlip.y"] == dump["playerBlip"]["y"] and info["state"]["frames"] == dump["frames"]
    for action in random_actions(env.action_space, 20, 1):
        assert env.action_space.contains(action)
        obs, reward, terminated, truncated, info = env.step(action)
        assert env.observation_space.contains(obs)
        assert isinstance(reward, float)
        assert isinstance(terminated, bool) and isinstance(truncated, bool)
        assert info["frame"] == info["features"][caveflyer.FEATURE["frame"]] == info["state"]["frames"]
        if terminated or truncated:
            break
    assert env.render().shape == (200, 320, 3)
    assert env.spec.kwargs == dict(caveflyer._DEFAULTS, **kwargs)
    assert "render_modes" in env.metadata


def test_action_spaces():
    assert caveflyer.Env().action_space.n == 150
    assert caveflyer.Env(keys=True).action_space.n == 750
    box = caveflyer.Env(continuous=True).action_space
    assert box.shape == (5,) and box.low.tolist() == [-1, -1, 0, 0, 0] and box.high.tolist() == [1] * 5
    assert caveflyer.Env(continuous=True, keys=True).action_space.shape == (9,)


def test_the_space_classes_sample_inside_themselves_and_reseed_alike():
    for space in (caveflyer.spaces.Discrete(7), caveflyer.spaces.Box(-1, 1, shape=(3,)),
                  caveflyer.spaces.MultiDiscrete([3, 4])):
        space.seed(5)
        first = [space.sample() for _ in range(5)]
        assert all(space.contains(x) for x in first)
        space.seed(5)
        assert all(np.array_equal(a, b) for a, b in zip(first, [space.sample() for _ in range(5)]))
    assert not caveflyer.spaces.Discrete(7).contains(7)
    assert not caveflyer.spaces.Box(-1, 1, shape=(3,)).contains(np.array([0, 0, 2.0]))


def play(env, seed, actions):
    obs, info = env.reset(seed=seed)
    frames, rewards = [obs], []
    for action in actions:
        obs, reward, terminated, truncated, info = env.step(action)
        frames.append(obs)
        rewards.append(reward)
        if terminated or truncated:
            break
    return frames, rewards, info["features"]


def test_same_seed_and_actions_give_the_same_game_and_other_seeds_other_worlds(make):
    env = make(observation="grey", sticky_actions=0.25)
    actions = random_actions(env.action_space, 60, 2)
    a = play(env, 11, actions)
    b = play(make(observation="grey", sticky_actions=0.25), 11, actions)
    assert len(a[0]) == len(b[0])
    assert all(np.array_equal(x, y) for x, y in zip(a[0], b[0]))
    assert a[1] == b[1] and np.array_equal(a[2], b[2])
    env.reset(seed=11)
    world11 = env.state()
    env.reset(seed=12)
    assert env.state()["targets"] != world11["targets"]
    assert not np.array_equal(play(env, 12, actions)[0][-1], a[0][-1])


def test_an_unseeded_reset_follows_the_last_seed():
    one, two = caveflyer.Env(), caveflyer.Env()
    one.reset(seed=3)
    two.reset(seed=3)
    assert [one.reset()[1]["seed"] for _ in range(3)] == [two.reset()[1]["seed"] for _ in range(3)]


def test_at_frame_skip_one_the_index_observation_is_the_frame_buffer(make):
    env = make(frame_skip=1)
    env.reset(seed=9)
    for action in random_actions(env.action_space, 5, 3):
        obs, *_ = env.step(action)
    from conftest import decode_png
    pixels, _palette = decode_png(env.screenshot())
    assert np.array_equal(pixels, obs)


def test_frame_skip_runs_that_many_frames_and_pools_the_pictures(make):
    four = make(frame_skip=4, observation="rgb")
    one = make(frame_skip=1, observation="rgb")
    four.reset(seed=2)
    one.reset(seed=2)
    action = four.action_space.sample()
    obs4, *_ , info4 = four.step(action)
    frames = [one.step(action)[0] for _ in range(4)]
    assert info4["frame"] == 4
    assert np.array_equal(obs4, np.maximum(frames[2], frames[3]))


def area_weights(source, size):
    """Row o: how much of output cell o each source cell covers, as a share of the cell."""
    w = np.zeros((size, source))
    scale = source / size
    for o in range(size):
        start, end = o * scale, (o + 1) * scale
        for i in range(int(start), int(np.ceil(end))):
            w[o, i] = (min(end, i + 1) - max(start, i)) / scale
    return w


@pytest.mark.parametrize("cockpit,rows", [(True, 200), (False, 180)])
def test_grey_is_the_colour_picture_in_brightness_averaged_by_area(make, cockpit, rows):
    grey = make(observation="grey", frame_skip=1, cockpit=cockpit)
    rgb = make(observation="rgb", frame_skip=1, cockpit=cockpit)
    g, _ = grey.reset(seed=5)
    c, _ = rgb.reset(seed=5)
    for action in random_actions(grey.action_space, 30, 9):
        g, *_ = grey.step(action)
        c, *_ = rgb.step(action)
    luma = (c.astype(np.int64) @ [299, 587, 114] + 500) // 1000
    ref = area_weights(rows, 84) @ luma @ area_weights(320, 84).T
    assert np.abs(g - ref).max() <= 1.5


def test_sticky_actions_repeat_the_last_input_with_their_own_generator(make):
    env = make(frame_skip=1, sticky_actions=1.0)
    env.reset(seed=1)
    still = env.state()
    for action in random_actions(env.action_space, 10, 4):
        env.step(action)
    # Every frame repeats the input before the first (the stick centred): the craft stays put.
    after = env.state()
    assert (after["posX"], after["posY"], after["heading"]) == (still["posX"], still["posY"], still["heading"])
    # The game's generator is untouched by the draws: the same as without stickiness.
    plain = make(frame_skip=1)
    plain.reset(seed=1)
    assert plain.state()["targets"] == still["targets"]


def test_a_frame_limit_truncates(make):
    env = make(frame_skip=3, max_frames=10)
    env.reset(seed=1)
    results = [env.step(STILL)[2:4] for _ in range(4)]
    assert results == [(False, False)] * 3 + [(False, True)]
    assert env.state()["frames"] == 10
