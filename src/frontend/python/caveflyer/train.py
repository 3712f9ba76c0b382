"""A baseline agent: PPO in PyTorch on the VectorEnv, one game per core.

    python3 -m caveflyer.train --minutes 20 --out runs/baseline
    python3 -m caveflyer.evaluate runs/baseline

Trains for --minutes of wall time (or --steps agent steps), then plays the held-out seeds
with the trained policy and with a random one, and writes into --out:

    policy.pt       the network and the options it was trained with (caveflyer.evaluate reads it)
    checkpoint.pt   the same with the optimiser and the curve so far: a run started again into
                    the same --out resumes from it, and its --minutes count the time already spent
    curve.png       return, targets destroyed and length of each training episode against frames played
    eval.json       episodes, mean_return, targets_per_episode, missions_completed (and more)
                    for the trained policy and for a random one on the same seeds

The defaults, and why (see DEFAULTS for the numbers; docs/agents.md has the figures):
- observation "state": the game's state vector (position, heading, clearances, each target's
  bearing and distance, whether the sight is on a target), scaled to about -1..1, with the
  clearances also sharpened near zero and the nearest target given first. A small MLP
  learns from it in minutes on CPUs; "pixels" (the 84 x 84 grey view and a small
  convolutional network) is there for research, and needs far more samples.
- frame skip 4: the game's own default; a step is 4 frames, a full turn 64 heading units and
  a nudge 8, fine enough to keep a target under the sight.
- the action is the game's discrete one (150 = 5 stick columns x 5 rows x descend/hold/climb
  x fire), chosen as four parts, each its own softmax: the network learns "fire when the
  sight is on a target" once, not once for each of 75 stick positions. It starts out mostly
  still and holding its height (START_STILL): a random stick crashes within seconds.
- the reward: the game's own with survival 0.001 a frame, a crash costing 3, aim 10, sight
  0.01 a frame and a hit worth 5 (see caveflyer.rewards). Without shaping the best the
  game's reward teaches a new agent is to hold still. Staying alive is learned first, then
  bringing the nearest target to the centre and holding it there, and a hit is worth more
  than what the shaping gathers on the way.
- episodes of 54000 frames (the Env's default, half an hour of game time) in training and in
  evaluation, on the held-out seeds 1..eval_episodes.
- PPO as usual for discrete control: 32 games, 128 steps a game a round, 8 epochs of 8
  minibatches, clip 0.2, gamma 0.99, GAE lambda 0.95, entropy 0.005, Adam 3e-4 falling to
  a tenth over the run.
"""
import argparse
import json
import math
import os
import time

import numpy as np

try:
    import torch
    from torch import nn
except ImportError as error:  # torch is a training dependency, never the game's
    raise SystemExit("caveflyer.train needs PyTorch (Debian: python3-torch)") from error

import caveflyer
from . import rewards

DEFAULTS = dict(
    observation="state",
    frame_skip=4,
    max_frames=54000,
    envs=32,  # games played side by side, on all the cores
    workers=None,  # all the cores
    rollout=128,
    epochs=8,
    minibatches=8,
    gamma=0.99,
    lam=0.95,
    clip=0.2,
    entropy=0.005,
    value_coef=0.5,
    lr=3e-4,
    hidden=256,
    reward=dict(survival=0.001, crash=3.0, aim=10.0, sight=0.01, hit=5.0),
    seed=1,
    train_seed=1_000_000,  # the training games' first seed; evaluation uses 1..episodes
    eval_episodes=24,
)

# How much likelier than each other choice a new network makes the still stick and the held
# height: e^3, about five sixths of the rows and nine tenths of the vertical choices.
START_STILL = 3.0

# The discrete action's parts, from its most significant: stick column, row, vertical, fire.
ACTION_PARTS = (5, 5, 3, 2)


def compose(parts):
    """The discrete action of the game from its parts (arrays of column, row, vertical, fire)."""
    column, row, vertical, fire = parts
    return ((column * 5 + row) * 3 + vertical) * 2 + fire


def features(state):
    """The state vector(s) scaled for the network: about -1..1, angles as sine and cosine."""
    s = np.atleast_2d(np.asarray(state, np.float64))
    f = rewards.state_field
    heading = s[:, f("heading")] * (np.pi / 900.0)
    cols = [s[:, f("x")] / 768e3 - 1.0, s[:, f("y")] / 768e3 - 1.0, np.sin(heading), np.cos(heading),
            s[:, f("eye_height")] / 64.0, s[:, f("altitude")] / 3750.0 - 1.0, s[:, f("floor_row")] / 100.0 - 1.0,
            np.tanh(s[:, f("floor_clearance")] / 2000.0), np.tanh(s[:, f("ceiling_clearance")] / 2000.0),
            # Sharp near zero: a step of climbing or descending moves the craft by about 512.
            np.tanh(s[:, f("floor_clearance")] / 512.0), np.tanh(s[:, f("ceiling_clearance")] / 512.0),
            # The passage's width ahead, and how far from its middle the craft flies.
            (s[:, f("floor_clearance")] + s[:, f("ceiling_clearance")]) / 7284.0,
            (s[:, f("floor_clearance")] - s[:, f("ceiling_clearance")]) / 7284.0,
            s[:, f("targets_left")] / 3.0, s[:, f("radar_on")], s[:, f("sight_on_target")]]
    # The nearest target first, as the aim and approach rewards see it: the network need not
    # find it among the three by their distances.
    near_bearing, near_distance, any_left = rewards.nearest(s)
    cols += [np.sin(near_bearing * (np.pi / 900.0)), np.cos(near_bearing * (np.pi / 900.0)),
             near_bearing / 60.0 * (np.abs(near_bearing) < 60), np.log1p(near_distance / 4096.0) / 6.0,
             any_left.astype(np.float64)]
    for i in range(3):
        bearing = s[:, f(f"target{i}_bearing")] * (np.pi / 900.0)
        distance = s[:, f(f"target{i}_distance")]
        cols += [s[:, f(f"target{i}_active")], np.sin(bearing), np.cos(bearing),
                 s[:, f(f"target{i}_bearing")] / 60.0 * (np.abs(s[:, f(f"target{i}_bearing")]) < 60),
                 s[:, f(f"target{i}_dx")] / 1e6, s[:, f(f"target{i}_dy")] / 1e6,
                 np.log1p(distance / 4096.0) / 6.0]
    return np.stack(cols, axis=1).astype(np.float32)


FEATURES = 16 + 5 + 3 * 7


class Policy(nn.Module):
    """Actor and critic: an MLP on the state's features, or a small CNN on the grey picture,
    then one softmax per action part and a value."""

    def __init__(self, observation="state", hidden=256):
        super().__init__()
        self.observation = observation
        if observation == "state":
            self.body = nn.Sequential(nn.Linear(FEATURES, hidden), nn.Tanh(), nn.Linear(hidden, hidden), nn.Tanh())
        else:
            self.body = nn.Sequential(
                nn.Conv2d(1, 32, 8, stride=4), nn.ReLU(), nn.Conv2d(32, 64, 4, stride=2), nn.ReLU(),
                nn.Conv2d(64, 64, 3, stride=1), nn.ReLU(), nn.Flatten(), nn.Linear(64 * 7 * 7, hidden), nn.ReLU())
        self.heads = nn.Linear(hidden, sum(ACTION_PARTS))
        self.value = nn.Linear(hidden, 1)
        nn.init.orthogonal_(self.heads.weight, 0.01)
        nn.init.zeros_(self.heads.bias)
        with torch.no_grad():
            # A new pilot mostly keeps the stick still and holds its height: the random flight
            # of an untrained network crashes within a few seconds, before it has seen a target.
            self.heads.bias[5 + 3] = START_STILL
            self.heads.bias[10 + 1] = START_STILL
        nn.init.orthogonal_(self.value.weight, 1.0)

    def forward(self, x):
        if self.observation != "state":
            x = x.float().unsqueeze(1) / 255.0
        h = self.body(x)
        return torch.split(self.heads(h), ACTION_PARTS, dim=1), self.value(h).squeeze(1)

    def dists(self, x):
        logits, value = self(x)
        return [torch.distributions.Categorical(logits=l) for l in logits], value

    @torch.no_grad()
    def act(self, x, greedy=False):
        """Discrete game actions (numpy) for a batch of network inputs."""
        dists, _ = self.dists(x)
        parts = [d.probs.argmax(1) if greedy else d.sample() for d in dists]
        return compose([p.numpy() for p in parts])


def observation_options(observation):
    """The environment options for an observation choice: "state" is the feature vector alone
    (no picture is made), "pixels" the 84 x 84 grey view without the cockpit."""
    return dict(observation="state") if observation == "state" else dict(observation="grey", cockpit=False)


def network_input(observation, obs, info):
    if observation == "state":
        return torch.from_numpy(features(rewards.state_of(info)))
    return torch.from_numpy(np.asarray(obs))


def load(path):
    """A saved policy (policy.pt, or a directory holding one) and its training options."""
    if os.path.isdir(path):
        path = os.path.join(path, "policy.pt")
    saved = torch.load(path, map_location="cpu", weights_only=False)
    options = saved["options"]
    policy = Policy(options["observation"], options["hidden"])
    policy.load_state_dict(saved["model"])
    policy.eval()
    return policy, options


def random_actor(seed):
    rng = np.random.default_rng(seed)
    count = int(np.prod(ACTION_PARTS))
    return lambda obs, info: rng.integers(0, count, size=len(rewards.state_of(info)))


def policy_actor(policy, options, greedy=False):
    return lambda obs, info: policy.act(network_input(options["observation"], obs, info), greedy)


def evaluate(actor, seeds, options, workers=None):
    """Plays one episode on each seed with actor(obs, info) -> actions; returns the totals
    (the game's own reward) and each episode's figures."""
    seeds = list(seeds)
    torch.manual_seed(options["seed"])  # the same sampled actions each time
    env = caveflyer.VectorEnv(len(seeds), workers=workers, frame_skip=options["frame_skip"],
                              max_frames=options["max_frames"], **observation_options(options["observation"]))
    try:
        obs, info = env.reset(seed=seeds)
        shaper = rewards.Shaper()
        shaper.reset(rewards.state_of(info))
        n = len(seeds)
        done = np.zeros(n, bool)
        ret, hits, frames = np.zeros(n), np.zeros(n), np.zeros(n, np.int64)
        completed = np.zeros(n, bool)
        while not done.all():
            obs, reward, terminated, truncated, info = env.step(actor(obs, info))
            shaper(reward, rewards.state_of(info), terminated, truncated)
            live = ~done
            ret[live] += reward[live]
            hits[live] += shaper.hits[live]
            completed[live] |= shaper.completed[live]
            state = rewards.state_of(info)
            frames[live] = state[live, rewards.state_field("frame")]
            done |= terminated | truncated
    finally:
        env.close()
    episodes = [dict(seed=int(s), ret=float(r), targets=int(h), mission_completed=bool(c), frames=int(f))
                for s, r, h, c, f in zip(seeds, ret, hits, completed, frames)]
    return summary(episodes)


def summary(episodes):
    n = len(episodes)
    return dict(episodes=n, mean_return=sum(e["ret"] for e in episodes) / n,
                targets_per_episode=sum(e["targets"] for e in episodes) / n,
                missions_completed=sum(e["mission_completed"] for e in episodes),
                mean_frames=sum(e["frames"] for e in episodes) / n, per_episode=episodes)


def draw_curve(curve, path, title):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, (top, middle, bottom) = plt.subplots(3, 1, figsize=(8, 8), sharex=True)
    if curve:
        frames = np.array([c[0] for c in curve], np.float64)
        for axis, column, label in ((top, 1, "return (game's reward)"), (middle, 2, "targets destroyed"),
                                    (bottom, 3, "frames the episode lasted")):
            values = np.array([c[column] for c in curve], np.float64)
            axis.plot(frames, values, ".", alpha=0.15, markersize=3)
            window = max(1, min(200, len(values) // 10))
            if len(values) >= window:
                smooth = np.convolve(values, np.ones(window) / window, mode="valid")
                axis.plot(frames[window - 1:], smooth, "-", linewidth=2, label=f"mean of {window} episodes")
                axis.legend(loc="upper left")
            axis.set_ylabel(label)
            axis.grid(alpha=0.3)
    bottom.set_xlabel("game frames played in training")
    top.set_title(title)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)


def train(args):
    options = {k: getattr(args, k) for k in DEFAULTS}
    os.makedirs(args.out, exist_ok=True)
    checkpoint_path = os.path.join(args.out, "checkpoint.pt")
    torch.manual_seed(options["seed"])
    torch.set_num_threads(max(1, min(4, os.cpu_count() or 1)))
    cores = options["workers"] or os.cpu_count() or 1
    n = options["envs"] or cores
    policy = Policy(options["observation"], options["hidden"])
    optimiser = torch.optim.Adam(policy.parameters(), lr=options["lr"], eps=1e-5)
    done_steps, spent, curve, rounds = 0, 0.0, [], 0
    if os.path.exists(checkpoint_path):
        saved = torch.load(checkpoint_path, map_location="cpu", weights_only=False)
        if saved["options"]["observation"] != options["observation"]:
            raise SystemExit(f"{checkpoint_path} was trained on {saved['options']['observation']}: "
                             "choose another --out")
        policy.load_state_dict(saved["model"])
        optimiser.load_state_dict(saved["optimiser"])
        done_steps, spent, curve, rounds = saved["steps"], saved["seconds"], saved["curve"], saved["rounds"]
        print(f"resuming from {checkpoint_path}: {done_steps} steps, {spent / 60:.1f} minutes done")
    budget_seconds = args.minutes * 60.0 if args.minutes is not None else math.inf
    budget_steps = args.steps if args.steps is not None else math.inf

    env = caveflyer.VectorEnv(n, workers=cores, frame_skip=options["frame_skip"], max_frames=options["max_frames"],
                              **observation_options(options["observation"]))
    shaper = rewards.Shaper(**options["reward"])
    obs, info = env.reset(seed=options["train_seed"] + rounds * 7919)
    shaper.reset(rewards.state_of(info))
    x = network_input(options["observation"], obs, info)
    T = options["rollout"]
    store_x = torch.zeros((T, n) + tuple(x.shape[1:]), dtype=x.dtype)
    store_a = torch.zeros((T, n, len(ACTION_PARTS)), dtype=torch.long)
    store_logp, store_v, store_r = torch.zeros(T, n), torch.zeros(T + 1, n), torch.zeros(T, n)
    store_term, store_done, store_valid = torch.zeros(T, n), torch.zeros(T, n), torch.zeros(T, n)
    episode_return, episode_targets = np.zeros(n), np.zeros(n)

    from tqdm import tqdm
    bar = tqdm(total=None if math.isinf(budget_steps) else budget_steps, initial=done_steps, unit="step",
               dynamic_ncols=True, smoothing=0.05)
    started = time.monotonic()
    last_save = started
    try:
        while done_steps < budget_steps and spent + time.monotonic() - started < budget_seconds:
            fraction = min(1.0, (spent + time.monotonic() - started) / budget_seconds) if not math.isinf(
                budget_seconds) else min(1.0, done_steps / budget_steps) if not math.isinf(budget_steps) else 0.0
            for group in optimiser.param_groups:
                group["lr"] = options["lr"] * (1.0 - 0.9 * fraction)
            policy.eval()
            for t in range(T):
                with torch.no_grad():
                    dists, value = policy.dists(x)
                    parts = [d.sample() for d in dists]
                    logp = sum(d.log_prob(p) for d, p in zip(dists, parts))
                store_x[t], store_v[t], store_logp[t] = x, value, logp
                store_a[t] = torch.stack(parts, 1)
                actions = compose([p.numpy() for p in parts])
                obs, reward, terminated, truncated, info = env.step(actions)
                state = rewards.state_of(info)
                shaped = shaper(reward, state, terminated, truncated)
                # A game reset by this step played no action of ours: left out of the loss.
                store_valid[t] = torch.from_numpy((~shaper.restarted).astype(np.float32))
                store_r[t] = torch.from_numpy(shaped.astype(np.float32))
                store_term[t] = torch.from_numpy(terminated.astype(np.float32))
                store_done[t] = torch.from_numpy((terminated | truncated).astype(np.float32))
                episode_return += reward
                episode_targets += shaper.hits
                episode_frames = state[:, rewards.state_field("frame")]
                frames_so_far = (done_steps + (t + 1) * n) * options["frame_skip"]
                for i in np.flatnonzero(terminated | truncated):
                    curve.append((frames_so_far, float(episode_return[i]), int(episode_targets[i]),
                                  int(episode_frames[i])))
                    episode_return[i] = episode_targets[i] = 0.0
                x = network_input(options["observation"], obs, info)
            with torch.no_grad():
                _, store_v[T] = policy(x)
            # Generalised advantage: a terminated game has no future, a truncated one's is its
            # value at the last observation, which the next (reset) step's input still shows.
            adv = torch.zeros(T, n)
            last = torch.zeros(n)
            for t in reversed(range(T)):
                delta = store_r[t] + options["gamma"] * store_v[t + 1] * (1 - store_term[t]) - store_v[t]
                last = delta + options["gamma"] * options["lam"] * (1 - store_done[t]) * last
                adv[t] = last
            ret = adv + store_v[:T]
            policy.train()
            flat = lambda a: a.reshape((T * n,) + a.shape[2:])
            bx, ba, blogp, badv, bret, bvalid = map(flat, (store_x, store_a, store_logp, adv, ret, store_valid))
            keep = bvalid > 0
            bx, ba, blogp, badv, bret = bx[keep], ba[keep], blogp[keep], badv[keep], bret[keep]
            badv = (badv - badv.mean()) / (badv.std() + 1e-8)
            size = len(bx)
            for _ in range(options["epochs"]):
                order = torch.randperm(size)
                for chunk in order.chunk(options["minibatches"]):
                    dists, value = policy.dists(bx[chunk])
                    logp = sum(d.log_prob(ba[chunk, k]) for k, d in enumerate(dists))
                    ratio = torch.exp(logp - blogp[chunk])
                    a = badv[chunk]
                    loss_pi = -torch.min(ratio * a, ratio.clamp(1 - options["clip"], 1 + options["clip"]) * a).mean()
                    loss_v = 0.5 * ((value - bret[chunk]) ** 2).mean()
                    entropy = sum(d.entropy() for d in dists).mean()
                    loss = loss_pi + options["value_coef"] * loss_v - options["entropy"] * entropy
                    optimiser.zero_grad()
                    loss.backward()
                    nn.utils.clip_grad_norm_(policy.parameters(), 0.5)
                    optimiser.step()
            done_steps += T * n
            rounds += 1
            recent = curve[-100:]
            if recent:
                bar.set_postfix(ret=f"{np.mean([c[1] for c in recent]):+.2f}",
                                targets=f"{np.mean([c[2] for c in recent]):.2f}", episodes=len(curve))
            bar.update(T * n)
            if time.monotonic() - last_save > 60:
                _save(args.out, policy, optimiser, options, done_steps, spent + time.monotonic() - started, curve,
                      rounds)
                last_save = time.monotonic()
    finally:
        bar.close()
        env.close()
    spent += time.monotonic() - started
    _save(args.out, policy, optimiser, options, done_steps, spent, curve, rounds)
    return policy, options, done_steps, spent, curve


def _save(out, policy, optimiser, options, steps, seconds, curve, rounds):
    """policy.pt and checkpoint.pt, each written beside and renamed, so a stop never leaves half a file."""
    model = policy.state_dict()
    for name, data in (("policy.pt", dict(model=model, options=options, steps=steps, seconds=seconds)),
                       ("checkpoint.pt", dict(model=model, optimiser=optimiser.state_dict(), options=options,
                                              steps=steps, seconds=seconds, curve=curve, rounds=rounds))):
        path = os.path.join(out, name)
        torch.save(data, path + ".part")
        os.replace(path + ".part", path)


def evaluate_both(policy, options, episodes, scheduler=None, workers=None):
    """The trained and a random policy on the held-out seeds 1..episodes."""
    seeds = range(1, episodes + 1)
    if scheduler:
        from . import cluster
        return dict(trained=cluster.evaluate(scheduler, "policy", seeds, options, policy),
                    random=cluster.evaluate(scheduler, "random", seeds, options))
    return dict(trained=evaluate(policy_actor(policy, options), seeds, options, workers),
                random=evaluate(random_actor(options["seed"]), seeds, options, workers))


def write_report(out, results, options, steps, seconds, curve):
    report = dict(results, seeds=f"1:{results['trained']['episodes'] + 1}", training_steps=steps,
                  training_frames=steps * options["frame_skip"], training_minutes=seconds / 60.0,
                  options=options)
    with open(os.path.join(out, "eval.json.part"), "w") as f:
        json.dump(report, f, indent=1)
    os.replace(os.path.join(out, "eval.json.part"), os.path.join(out, "eval.json"))
    t, r = results["trained"], results["random"]
    draw_curve(curve, os.path.join(out, "curve.png"),
               f"PPO on {options['observation']}, {seconds / 60:.0f} min: {t['targets_per_episode']:.2f} targets "
               f"an episode on held-out seeds (random {r['targets_per_episode']:.2f})")
    return report


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("--out", default="runs/baseline", help="where the policy, checkpoint, curve and eval go")
    parser.add_argument("--minutes", type=float, default=None, help="wall time to train, resumed runs included")
    parser.add_argument("--steps", type=int, default=None, help="agent steps to train (all games together)")
    parser.add_argument("--observation", choices=("state", "pixels"), default=DEFAULTS["observation"])
    parser.add_argument("--scheduler", default=None, help="a Dask scheduler to run the evaluation on")
    parser.add_argument("--reward", type=json.loads, default=DEFAULTS["reward"],
                        help='reward options as JSON, e.g. \'{"aim": 1}\' (see caveflyer.rewards); {} is the game\'s')
    for name in ("frame_skip", "max_frames", "envs", "workers", "rollout", "epochs", "minibatches", "hidden",
                 "seed", "train_seed", "eval_episodes"):
        parser.add_argument("--" + name.replace("_", "-"), type=int, default=DEFAULTS[name])
    for name in ("gamma", "lam", "clip", "entropy", "value_coef", "lr"):
        parser.add_argument("--" + name.replace("_", "-"), type=float, default=DEFAULTS[name])
    args = parser.parse_args(argv)
    if args.minutes is None and args.steps is None:
        args.minutes = 20.0
    policy, options, steps, seconds, curve = train(args)
    results = evaluate_both(policy, options, args.eval_episodes, args.scheduler, args.workers)
    write_report(args.out, results, options, steps, seconds, curve)
    for name in ("trained", "random"):
        r = results[name]
        print(f"{name}: {r['episodes']} episodes, mean return {r['mean_return']:+.2f}, "
              f"{r['targets_per_episode']:.2f} targets an episode, {r['missions_completed']} missions completed")


if __name__ == "__main__":
    main()
