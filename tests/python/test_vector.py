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

