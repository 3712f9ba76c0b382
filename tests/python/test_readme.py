"""The agents' page's Python example runs as written."""
import os
import re
from pathlib import Path

import pytest


def test_the_readme_example_runs(tmp_path, monkeypatch):
    source = os.environ.get("CAVEFLYER_SOURCE_DIR")
    if not source:
        pytest.skip("needs the source tree")
    readme = Path(source, "docs", "agents.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", readme, re.S)
    assert blocks, "docs/agents.md has its Python example"
    monkeypatch.chdir(tmp_path)
    exec(compile(blocks[0], "docs/agents.md", "exec"), {"__name__": "readme"})
    assert (tmp_path / "episode.txt").read_text().startswith("seed ")
