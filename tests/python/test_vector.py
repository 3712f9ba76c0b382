"""The vector of games: each game equals a lone Env with its seed and actions."""
import numpy as np
import pytest

import caveflyer
from conftest import random_actions


@pytest.mark.parametrize("n,workers", [(3, 2), (4, 4)])
def test_each_game_of_the_vector_is_a_lone_game_across_autoresets(n, workers):
    kwargs = dict(frame_skip=2, observation="grey", max_frames=60)
    vec = caveflyer.VectorEnv(n, workers=workers, **kwargs)
    assert vec.metadata["autoreset_mode"] in ("next_step",) or "NEXT_STEP" in str(vec.metadata["autoreset_mode"])
    obs, info = vec.reset(seed=40)
    assert obs.shape == (n, 84, 84) and vec.observation_space.contains(obs)
    steps = 70  # past two truncations each
    actions = np.array([random_actions(vec.single_action_space, steps, 100 + i) for i in range(n)]).T
    vec_results = [(obs, np.zeros(n), np.zeros(n, bool), np.zeros(n, bool))]
    for t in range(steps):
        if t % 2:
            vec.send(actions[t])
            o, r, te, tr, info = vec.recv()
        else:
            o, r, te, tr, info = vec.step(actions[t])
        vec_results.append((o, r, te, tr))
    vec.close()

    for i in range(n):
        env = caveflyer.Env(**kwargs)
        o, _ = env.reset(seed=40 + i)
        assert np.array_equal(o, vec_results[0][0][i])
        ended = False
        for t in range(steps):
            if ended:
                o, _ = env.reset()
                r, te, tr = 0.0, False, False
            else:
                o, r, te, tr, _ = env.step(actions[t][i])
            ended = te or tr
            vo, vr, vte, vtr = vec_results[t + 1]
            assert np.array_equal(o, vo[i]) and r == vr[i] and te == vte[i] and tr == vtr[i], (i, t)
        env.close()


def test_reset_takes_a_list_of_seeds_and_checks_it():
    vec = caveflyer.VectorEnv(2, frame_skip=4)
    try:
        _, info = vec.reset(seed=[7, 9])
        assert info["seed"].tolist() == [7, 9]
        with pytest.raises(ValueError):
            vec.reset(seed=[1])
        with pytest.raises(ValueError):
            vec.reset(seed=-3)
        with pytest.raises(ValueError):
            vec.step(np.zeros(3, np.int64))
        with pytest.raises(ValueError):
            vec.step(np.array([0, 999]))
        # The vector is still usable after a refused step.
        obs, *_ = vec.step(np.array([1, 2]))
        assert obs.shape == (2, 200, 320)
    finally:
        vec.close()
    with pytest.raises(RuntimeError):
        vec.step(np.array([1, 2]))



def lone_runs(kwargs, seeds, actions_of):
    """Each game alone: its observations and rewards for its actions, with next-step autoreset."""
    runs = {}
    for i, seed in enumerate(seeds):
        env = caveflyer.Env(**kwargs)
        o, _ = env.reset(seed=seed)
        seen, ended = [o], False
        for a in actions_of[i]:
            if ended:
                o, _ = env.reset()
                r = 0.0
                ended = False
            else:
                o, r, te, tr, _ = env.step(a)
                ended = te or tr
            seen.append((o, r))
        runs[i] = seen
        env.close()
    return runs


def test_with_a_batch_size_the_first_games_to_finish_come_back_with_their_ids():
    kwargs = dict(frame_skip=2, observation="grey", max_frames=40)
    n, k, rounds = 5, 2, 40
    vec = caveflyer.VectorEnv(n, workers=3, batch_size=k, **kwargs)
    actions_of = [random_actions(vec.single_action_space, rounds, 200 + i) for i in range(n)]
    try:
        assert vec.observation_space.shape == (k, 84, 84)
        obs, info = vec.reset(seed=60)
        assert obs.shape == (n, 84, 84) and info["env_id"].tolist() == list(range(n))
        played = {i: [obs[i]] for i in range(n)}
        vec.send(np.array([actions_of[i][0] for i in range(n)]), np.arange(n))
        taken = {i: 1 for i in range(n)}
        while True:
            obs, rewards, terminated, truncated, info = vec.recv()
            ids = info["env_id"]
            assert len(ids) == k == len(set(ids.tolist())) and obs.shape == (k, 84, 84)
            for row, i in enumerate(ids):
                played[i].append((obs[row], rewards[row]))
            again = [i for i in ids if taken[i] < rounds]
            if len(again) < k:
                break
            vec.send(np.array([actions_of[i][taken[i]] for i in again]), np.array(again))
            for i in again:
                taken[i] += 1
    finally:
        vec.close()
    alone = lone_runs(kwargs, [60 + i for i in range(n)], actions_of)
    for i in range(n):
        assert np.array_equal(played[i][0], alone[i][0])
        for t, (o, r) in enumerate(played[i][1:]):
            assert np.array_equal(o, alone[i][t + 1][0]) and r == alone[i][t + 1][1], (i, t)


def test_the_vector_info_holds_the_env_keys_with_their_masks():
    with caveflyer.Env(noop_max=5) as env:
        env_keys = set(env.reset(seed=1)[1])
    with caveflyer.VectorEnv(3, workers=2, noop_max=5) as vec:
        _, info = vec.reset(seed=1)
        info = vec.step(np.zeros(3, np.int64))[4]
    plain = {k for k in info if not k.startswith("_")}
    assert env_keys <= plain and "env_id" in plain
    assert info["noops"].tolist() == [caveflyer.Env(noop_max=5).reset(seed=s)[1]["noops"] for s in (1, 2, 3)]
    for key in plain:
        assert info["_" + key].tolist() == [True] * 3
    assert info["state"]["posX"].shape == (3,) and info["state"]["targets.x"].shape[0] == 3


def test_each_game_of_the_vector_saves_and_restores_alone():
    kwargs = dict(frame_skip=2, observation="grey")
    vec = caveflyer.VectorEnv(3, workers=2, **kwargs)
    actions = np.array(random_actions(vec.single_action_space, 30, 9)).reshape(10, 3)
    try:
        vec.reset(seed=5)
        for a in actions[:3]:
            vec.step(a)
        saved = vec.clone_state(1)
        later = [vec.step(a) for a in actions[3:]]
        vec.restore_state(1, saved)
        again = [vec.step(a) for a in actions[3:]]
        for x, y in zip(later, again):
            assert np.array_equal(x[0][1], y[0][1]) and x[1][1] == y[1][1]
        # The state of game 1 plays on in a lone Env, and goes into game 0 too.
        env = caveflyer.Env(**kwargs)
        env.restore_state(saved)
        for a, x in zip(actions[3:], later):
            assert np.array_equal(env.step(a[1])[0], x[0][1])
            if x[2][1] or x[3][1]:
                break
        vec.restore_state(0, saved)
        assert np.array_equal(vec.step(np.array([actions[3][1], 0, 0]))[0][0], later[0][0][1])
        with pytest.raises(ValueError, match="observation"):
            vec.restore_state(0, _indices_state())
        with pytest.raises(ValueError, match="env_id"):
            vec.clone_state(3)
    finally:
        vec.close()


def _indices_state():
    env = caveflyer.Env()
    env.reset(seed=1)
    return env.clone_state()
