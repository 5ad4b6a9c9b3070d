#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Grafana dashboard: valid JSON, every panel query parsed by promtool (each becomes a
recording rule of a temporary rules file), and every metric it names one the program exports
(found in the golden /metrics texts).

Usage: check_dashboard.py DASHBOARD.json PROMTOOL GOLDEN_DIR
"""
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

dashboard_path, promtool, golden = sys.argv[1:4]
failures = []
with open(dashboard_path) as f:
    dashboard = json.load(f)

exported = set()
for path in glob.glob(os.path.join(golden, "*.metrics")):
    with open(path) as f:
        exported |= set(re.findall(r"^# TYPE (\S+) ", f.read(), re.M))

queries = []
for panel in dashboard.get("panels", []):
    for target in panel.get("targets", []):
        queries.append((panel.get("title", "?"), target["expr"]))
for variable in dashboard.get("templating", {}).get("list", []):
    query = variable.get("query")
    if isinstance(query, dict):
        # label_values(metric, label) is Grafana's own: its metric must exist.
        m = re.match(r"label_values\((\w+),", query.get("query", ""))
        if m and m.group(1) not in exported:
            failures.append("variable %s: %s is not exported" % (variable["name"], m.group(1)))
if not queries:
    failures.append("no queries")

with tempfile.NamedTemporaryFile("w", suffix=".yml", delete=False) as rules:
    rules.write("groups:\n  - name: dashboard\n    rules:\n")
    for i, (title, expr) in enumerate(queries):
        # Grafana's variables stand for label values.
        plain = re.sub(r"\$\{?\w+\}?", ".*", expr)
        rules.write("      - record: dashboard:query:%d\n        expr: %s\n" % (i, json.dumps(plain)))
        for name in set(re.findall(r"\bvarno_[a-z0-9_]+", expr)):
            if name not in exported and name.removesuffix("_total") not in exported:
                failures.append("%s: %s is not exported" % (title, name))
try:
    check = subprocess.run([promtool, "check", "rules", rules.name], capture_output=True, text=True)
    if check.returncode != 0:
        failures.append("promtool cannot parse the queries:\n" + check.stdout + check.stderr)
finally:
    os.unlink(rules.name)

for failure in failures:
    print("FAIL:", failure)
print("%d queries checked" % len(queries))
sys.exit(1 if failures else 0)
