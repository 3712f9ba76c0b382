"""Bad input raises a clear exception and leaves the interpreter and the game sound."""
import resource

import numpy as np
import pytest

import caveflyer


@pytest.mark.parametrize("kwargs,action", [
    (dict(), 150), (dict(), -1), (dict(), 2.0), (dict(), True), (dict(), "fire"), (dict(), np.array([1, 2])),
    (dict(continuous=True), np.zeros(4)), (dict(continuous=True), np.array([0, 0, 0, 0, 2.0])),
    (dict(continuous=True), np.array([np.nan, 0, 0, 0, 0])), (dict(continuous=True), 3),
])
def test_a_wrong_action_raises_and_the_game_goes_on(make, kwargs, action):
    env = make(**kwargs)
    env.reset(seed=1)
    before = env.state()
    with pytest.raises(ValueError):
        env.step(action)
    assert env.state() == before
    env.step(env.action_space.sample())


@pytest.mark.parametrize("seed", [-1, 2**53, 2**70, 1.5, "7", True])
def test_a_seed_out_of_range_raises(make, seed):
    with pytest.raises(ValueError):
        make().reset(seed=seed)


@pytest.mark.parametrize("kwargs", [dict(observation="colour"), dict(frame_skip=0), dict(sticky_actions=1.5),
                                    dict(max_frames=0)])
def test_bad_options_raise(kwargs):
    with pytest.raises(ValueError):
        caveflyer.Env(**kwargs)
    with pytest.raises(TypeError):
        caveflyer.Env(colour=True)


def test_steps_at_the_wrong_moment_raise(make):
    env = make()
    with pytest.raises(RuntimeError, match="before reset"):
        env.step(0)
    env.reset(seed=1)
    env.close()
    with pytest.raises(RuntimeError, match="closed"):
        env.step(0)
    env = make(max_frames=4)
    env.reset(seed=1)
    assert env.step(0)[3]
    with pytest.raises(RuntimeError, match="reset"):
        env.step(0)
    with pytest.raises(RuntimeError, match="reset"):
        env.clone_state()
    indices = make()
    indices.reset(seed=1)
    with pytest.raises(ValueError, match="observation"):
        make(observation="grey").restore_state(indices.clone_state())


def test_ten_thousand_episodes_leak_nothing():
    env = caveflyer.Env(frame_skip=1, max_frames=1)
    vec = caveflyer.VectorEnv(2, workers=1, frame_skip=1, max_frames=1)

    def episodes(count):
        for i in range(count):
            env.reset(seed=i)
            saved = env.clone_state()
            env.step(i % 150)
            env.restore_state(saved)
            env.step(i % 150)
        vec.reset(seed=0)
        vec.step(np.array([0, 1]))

    episodes(1000)
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    episodes(9000)
    after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    vec.close()
    # A leak of a state a episode would be over 600 MB here.
    assert after - before < 20 * 1024
