#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A real Prometheus server scrapes `varno --headless --simulate=FILE --serve` once a second;
after the board file changes the CPU temperature, the query API returns the new value within
a few seconds.

Usage: prometheus_test.py VARNO PROMETHEUS"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

VARNO, PROMETHEUS = sys.argv[1], sys.argv[2]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def query(port, expr):
    url = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode({"query": expr})
    with urllib.request.urlopen(url, timeout=5) as r:
        data = json.load(r)
    result = data["data"]["result"]
    return float(result[0]["value"][1]) if result else None


def wait_for(port, expr, want, seconds):
    deadline = time.time() + seconds
    got = None
    while time.time() < deadline:
        try:
            got = query(port, expr)
        except OSError:
            got = None
        if got == want:
            return True, time.time()
        time.sleep(0.2)
    return False, got


def main():
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "VARNO.INI"), "w") as f:
            f.write("[Settings]\nMesUnits=1\nUpdate=250\nTempAdj=0\n")
        board = os.path.join(tmp, "board.txt")
        with open(board, "w") as f:
            f.write("lm75 = 41\nsmbus.busy = 0\n")
        varno_port, prom_port = free_port(), free_port()
        varno = subprocess.Popen([VARNO, "--headless", f"--simulate={board}", f"--serve=127.0.0.1:{varno_port}"],
                                 cwd=tmp, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        config = os.path.join(tmp, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                    "scrape_configs:\n  - job_name: varno\n    static_configs:\n"
                    f"      - targets: ['127.0.0.1:{varno_port}']\n        labels: {{machine: test}}\n")
        prom = subprocess.Popen([PROMETHEUS, f"--config.file={config}", f"--storage.tsdb.path={tmp}/data",
                                 f"--web.listen-address=127.0.0.1:{prom_port}", "--log.level=warn"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            expr = 'varno_temperature_celsius{reading="cpu_temp"}'
            ok, _ = wait_for(prom_port, expr, 41.0, 30)
            if not ok:
                print("FAIL: Prometheus never saw the first CPU temperature (41)")
                return 1
            changed = time.time()
            with open(board, "w") as f:
                f.write("lm75 = 77\nsmbus.busy = 0\n")
            ok, when = wait_for(prom_port, expr, 77.0, 10)
            if not ok:
                print(f"FAIL: after the board file changed, the query still gives {when}")
                return 1
            print(f"new value in Prometheus {when - changed:.1f} s after the board file changed")
            up = query(prom_port, 'up{job="varno"}')
            if up != 1.0:
                print(f"FAIL: up is {up}")
                return 1
        finally:
            prom.send_signal(signal.SIGTERM)
            prom.wait(timeout=20)
            varno.send_signal(signal.SIGTERM)
            _, err = varno.communicate(timeout=20)
        if varno.returncode != 0 or not re.search(r"stopped after \d+ cycles", err):
            print(f"FAIL: varno ended with {varno.returncode}: {err}")
            return 1
    print("ok")
    return 0


sys.exit(main())
