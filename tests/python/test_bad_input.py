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


@pytest.mark.parametrize("kwargs,error,words", [
    (dict(observation="colour"), ValueError, ['observation must be one of "indices"', "got 'colour'"]),
    (dict(observation=3), TypeError, ["observation must be one of", "got 3"]),
    (dict(observation=["grey", "grey"]), ValueError, ["each kind once"]),
    (dict(frame_skip=0), ValueError, ["frame_skip must be a whole number from 1 to 1000, got 0"]),
    (dict(frame_skip=1.5), TypeError, ["frame_skip must be a whole number from 1 to 1000, got 1.5"]),
    (dict(frame_skip=True), TypeError, ["frame_skip must be a whole number", "got True"]),
    (dict(max_frames=2**63), ValueError, ["max_frames must be a whole number from 1 to 2147483647, got 9223372036854775808"]),
    (dict(sticky_actions=1.5), ValueError, ["sticky_actions must be a probability from 0 to 1, got 1.5"]),
    (dict(sticky_actions="0.5"), TypeError, ["sticky_actions must be a probability", "got '0.5'"]),
    (dict(cockpit=1), TypeError, ["cockpit must be True or False, got 1"]),
    (dict(frame_stack=0), ValueError, ["frame_stack must be a whole number from 1 to 64, got 0"]),
    (dict(noop_max=-1), ValueError, ["noop_max must be a whole number from 0 to 100000, got -1"]),
    (dict(seeds="all"), ValueError, ['seeds must be None, "train" or "test", got \'all\'']),
    (dict(colour=True), TypeError, ["unknown option(s): colour"]),
])
def test_bad_options_raise_in_the_modules_words(kwargs, error, words):
    for build in (caveflyer.Env, lambda **k: caveflyer.VectorEnv(2, workers=1, **k)):
        with pytest.raises(error) as raised:
            build(**kwargs)
        for w in words:
            assert w in str(raised.value)


@pytest.mark.parametrize("call,error,words", [
    (lambda: caveflyer.VectorEnv(-1), ValueError, ["num_envs must be a whole number from 1", "got -1"]),
    (lambda: caveflyer.VectorEnv(2.5), TypeError, ["num_envs must be a whole number", "got 2.5"]),
    (lambda: caveflyer.VectorEnv(2, workers=0), ValueError, ["workers must be a whole number from 1", "got 0"]),
    (lambda: caveflyer.VectorEnv(2, batch_size=3), ValueError, ["batch_size must be a whole number from 1 to 2, got 3"]),
])
def test_bad_vector_sizes_raise_in_the_modules_words(call, error, words):
    with pytest.raises(error) as raised:
        call()
    for w in words:
        assert w in str(raised.value)


@pytest.mark.parametrize("action,words", [
    (np.uint64(2**64 - 1), "action must be a whole number from 0 to 149, got 18446744073709551615"),
    (2**70, "action must be a whole number from 0 to 149, got 1180591620717411303424"),
    (True, "got True"),
    (1.0, "got 1.0"),
])
def test_actions_out_of_every_range_name_the_range_and_what_was_given(make, action, words):
    env = make()
    env.reset(seed=1)
    with pytest.raises(ValueError) as raised:
        env.step(action)
    assert words in str(raised.value)


@pytest.mark.parametrize("state", [None, 3, "state", object()])
def test_a_restore_of_something_else_than_a_state_raises_a_type_error(make, state):
    env = make()
    env.reset(seed=1)
    with pytest.raises(TypeError, match="state must be a caveflyer State from clone_state"):
        env.restore_state(state)
    with caveflyer.VectorEnv(2, workers=1) as vec:
        vec.reset(seed=1)
        with pytest.raises(TypeError, match="state must be a caveflyer State"):
            vec.restore_state(0, state)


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


def vector_calls(vec):
    return [lambda: vec.reset(seed=1), lambda: vec.step(np.zeros(2, np.int64)), lambda: vec.send(np.zeros(2, np.int64)),
            vec.recv, lambda: vec.clone_state(0), lambda: vec.async_reset()]


def test_after_close_every_vector_call_raises_the_same_error():
    vec = caveflyer.VectorEnv(2, workers=2)
    vec.reset(seed=1)
    vec.close()
    messages = set()
    for call in vector_calls(vec):
        with pytest.raises(RuntimeError) as raised:
            call()
        messages.add(str(raised.value))
    assert messages == {"the vector of games is closed: close() was called"}
    vec.close()  # a second close is harmless


@pytest.mark.parametrize("while_waiting", [False, True])
def test_a_dead_worker_closes_the_vector_and_every_call_says_so(while_waiting):
    import os
    import signal
    vec = caveflyer.VectorEnv(2, workers=2)
    vec.reset(seed=1)
    if while_waiting:
        vec.send(np.zeros(2, np.int64))
    os.kill(vec._pool.worker_pids[1], signal.SIGKILL)
    messages = set()
    for call in ([vec.recv] if while_waiting else []) + vector_calls(vec):
        with pytest.raises(RuntimeError) as raised:
            call()
        messages.add(str(raised.value))
    assert len(messages) == 1 and "worker 1 has died (signal 9)" in messages.pop()
    assert vec.closed


def test_close_from_another_thread_waits_for_the_step_under_way():
    import threading
    vec = caveflyer.VectorEnv(2, workers=2, frame_skip=50)
    vec.reset(seed=1)
    vec.send(np.zeros(2, np.int64))
    closer = threading.Thread(target=vec.close)
    closer.start()
    try:
        obs, *_ = vec.recv()
        assert obs.shape == (2, 200, 320)
    except RuntimeError as e:  # the close came first
        assert str(e) == "the vector of games is closed: close() was called"
    closer.join()
    with pytest.raises(RuntimeError, match="close\\(\\) was called"):
        vec.reset(seed=1)
