"""The reward options: the game's reward by default, each term as documented, and the same
rewards from a VectorEnv's batch (across its resets) as from single games."""
import numpy as np
import pytest

import caveflyer
from caveflyer import rewards
from conftest import random_actions

F = caveflyer.FEATURE


def state(frame=0, left=3, bearing=(0.0, 0.0, 0.0), distance=(1e5, 1e5, 1e5), sight=0):
    s = np.zeros(len(caveflyer.FEATURES))
    s[F["frame"]], s[F["targets_left"]], s[F["sight_on_target"]] = frame, left, sight
    for i in range(3):
        s[F[f"target{i}_active"]] = i < left
        s[F[f"target{i}_bearing"]], s[F[f"target{i}_distance"]] = bearing[i], distance[i]
    return s


# (options, step from, step to, game reward, terminated, shaped reward)
CASES = [
    (dict(), state(), state(frame=4), 0.0, False, 0.0),
    (dict(survival=0.01), state(), state(frame=4), 0.0, False, 0.04),
    (dict(survival=0.01), state(), state(frame=4), -1.0, True, -1.0),          # no survival for the crash
    (dict(crash=5), state(), state(frame=4), -1.0, True, -5.0),
    (dict(hit=3), state(left=3), state(frame=4, left=2), 1.0, False, 3.0),
    # The last target: the game pays 1 + its bonus; the options pay hit + mission.
    (dict(hit=3, mission=10), state(left=1), state(frame=4, left=0), 1.0 + caveflyer.MISSION_BONUS, True, 13.0),
    (dict(aim=1), state(bearing=(450, 0, 0), distance=(1e4, 2e4, 3e4)),
     state(frame=4, bearing=(-90, 0, 0), distance=(1e4, 2e4, 3e4)), 0.0, False, 0.4),
    (dict(approach=2), state(distance=(65536 * 3, 1e6, 1e6)), state(frame=4, distance=(65536 * 2, 1e6, 1e6)),
     0.0, False, 2.0),
    # The nearest target changes with a hit: no potential is paid for that jump.
    (dict(approach=2, aim=1), state(left=2, bearing=(10, 800, 0), distance=(1e4, 9e5, 0)),
     state(frame=4, left=1, bearing=(800, 0, 0), distance=(9e5, 0, 0)), 1.0, False, 1.0),
    # A crash spins the craft and puts it back at the start: no potential for that either.
    (dict(approach=2, aim=1), state(bearing=(10, 0, 0), distance=(1e4, 2e5, 3e5)),
     state(frame=4, bearing=(800, 0, 0), distance=(9e5, 2e5, 3e5)), -1.0, True, -1.0),
    (dict(sight=0.5), state(), state(frame=4, sight=1), 0.0, False, 0.5),
]


@pytest.mark.parametrize("options,before,after,game,terminated,expected", CASES)
def test_each_term_pays_as_documented(options, before, after, game, terminated, expected):
    shaper = rewards.Shaper(**options)
    shaper.reset(before)
    assert shaper(game, after, terminated) == pytest.approx(expected)


def test_an_unknown_option_is_refused():
    with pytest.raises(TypeError, match="unknown reward option"):
        caveflyer.Env(reward=dict(aimm=1))


OPTIONS = dict(survival=0.001, aim=1.0, approach=0.3, sight=0.01, hit=4.0, mission=7.0, crash=2.0)


@pytest.mark.parametrize("options", [None, OPTIONS])
def test_a_batch_pays_what_its_single_games_pay_across_resets(options):
    n, steps, seed = 3, 150, 40
    kwargs = dict(observation="grey", frame_skip=4, max_frames=400)
    vector = caveflyer.VectorEnv(n, workers=2, reward=options, **kwargs)
    games = [caveflyer.Env(reward=options, **kwargs) for _ in range(n)]
    unshaped = [caveflyer.Env(**kwargs) for _ in range(n)]
    vector.reset(seed=seed)
    for i in range(n):
        games[i].reset(seed=seed + i)
        unshaped[i].reset(seed=seed + i)
    actions = np.array([list(random_actions(games[0].action_space, steps, seed + i)) for i in range(n)]).T
    ended = np.zeros(n, bool)
    for step in range(steps):
        _, batch, terminated, truncated, info = vector.step(actions[step])
        for i in range(n):
            if ended[i]:
                # The VectorEnv's reset step: reward 0, and the single game starts its next episode.
                assert batch[i] == 0.0
                games[i].reset(seed=int(info["seed"][i]))
                unshaped[i].reset(seed=int(info["seed"][i]))
                continue
            _, reward, t, tr, _ = games[i].step(int(actions[step, i]))
            _, game_reward, _, _, _ = unshaped[i].step(int(actions[step, i]))
            assert batch[i] == pytest.approx(reward) and (t, tr) == (terminated[i], truncated[i])
            if options is None:
                assert reward == game_reward
        ended = terminated | truncated
    vector.close()


def test_shaping_leaves_the_game_and_its_recording_as_they_were():
    plain, shaped = caveflyer.Env(), caveflyer.Env(reward=OPTIONS)
    plain.reset(seed=9)
    shaped.reset(seed=9)
    for action in random_actions(plain.action_space, 200, 9):
        a, b = plain.step(action), shaped.step(action)
        assert np.array_equal(a[0], b[0]) and np.array_equal(a[4]["features"], b[4]["features"])
        if a[2] or a[3]:
            break
    assert plain.recording() == shaped.recording() and plain.state() == shaped.state()
