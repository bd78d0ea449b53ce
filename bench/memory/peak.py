#!/usr/bin/env python3
"""Peak memory of the launcher and of vantor-pack on hostile documents and skins.

    bench/memory/peak.py [BUILD_DIR] [--skin DEMO_SKIN.txt]

Writes the inputs into a temporary folder: server lists (groups x servers sharing one tag, many
distinct servers, as many tiny servers as 16 MB hold, long names, every text field set) and skins
under the limits (a set of 33 million one-letter elements, 999,990 false values, one-letter
properties filling 64 MiB, a 64 MiB caption, a 60 MiB binary value). Each server list is served by
vantor-operator-sim to a packed launcher (offscreen, with the given skin, e.g. the demo skin made
by scripts/make-demo-skin), each skin is packed by vantor-pack and loaded by a launcher; the peak
resident size of each process (as /usr/bin/time -v reports it) is printed. Measured, not asserted:
the numbers depend on the machine.
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def server_lists(folder):
    def doc(groups, servers):
        return json.dumps({"srvRoot": "r", "serverGroup": groups, "custom": {}, "serverData": servers},
                          separators=(",", ":"), ensure_ascii=False)

    lists = {
        "1000-groups-x-1000-servers": doc([{"name": "g%d" % i, "tag": 1} for i in range(1000)],
                                          [{"tag": 1, "srvname": "s%d" % i, "port": "7000", "state": "1",
                                            "srvid": str(i)} for i in range(1000)]),
        "200000-distinct-servers": doc([{"name": "g%d" % i, "tag": i} for i in range(100)],
                                       [{"tag": i % 100, "srvname": "s%d" % i, "port": "7000", "state": "1",
                                         "srvid": str(i)} for i in range(200000)]),
        "16MB-of-tiny-servers": doc([{"name": "g", "tag": 1}], [{"tag": 1, "port": "1", "state": "1"}] * 480000),
        "16MB-long-names": doc([{"name": "g%d" % i, "tag": i} for i in range(100)],
                               [{"tag": i % 100, "srvname": "服务器%dxxxxxxxxxxxxxxxxxxxx" % i, "port": "7000",
                                 "state": "1"} for i in range(190000)]),
        "16MB-every-field": doc([{"name": "g%d" % i, "tag": i} for i in range(1000)],
                                [{"tag": i % 1000, "srvip": "h%d" % i, "srvname": "n%d" % i, "srvid": str(i),
                                  "port": str(7000 + i % 50000), "state": str(i % 5), "beta": str(i % 3),
                                  "name_color": "c%d" % i} for i in range(126000)]),
    }
    paths = {}
    for name, text in lists.items():
        paths[name] = os.path.join(folder, name + ".json")
        with open(paths[name], "w", encoding="utf-8") as f:
            f.write(text)
    return paths


def skins(folder):
    head = b"TPF0\x06TuForm\x08MainForm"
    limit = 64 * 1024 * 1024
    made = {
        "set-of-33M-elements.bin": head + b"\x01P\x0b" + b"\x01a" * 33000000 + b"\x00\x00\x00",
        "999990-false-values.bin": head + b"\x01P\x01" + b"\x08" * 999990 + b"\x00\x00\x00",
        "64MiB-of-properties.bin": head + b"\x01x\x08" * ((limit - 100) // 3) + b"\x00\x00",
        "60MiB-binary-value.bin": head + b"\x04Data\x0a" + (60 << 20).to_bytes(4, "little")
                                  + os.urandom(60 << 20) + b"\x00\x00",
    }
    pre, post = b"object MainForm: TuForm\n  Caption = '", b"'\nend\n"
    made["64MiB-caption.txt"] = pre + b"a" * (limit - len(pre) - len(post)) + post
    paths = {}
    for name, data in made.items():
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "wb") as f:
            f.write(data)
    return paths


def peak_of(stderr):
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", stderr)
    return round(int(m.group(1)) / 1024) if m else None


def run_launcher(bindir, work, srvlist, skin, pack_more):
    docs = os.path.join(work, "docs")
    os.makedirs(docs, exist_ok=True)
    with open(os.path.join(docs, "modinfo.json"), "w") as f:
        f.write('{"modData":[{"srvlist":"${SIM_BASE}/srvlist.json"}]}')
    target = os.path.join(docs, "srvlist.json")
    if os.path.lexists(target):
        os.remove(target)
    os.symlink(srvlist, target)
    sim = subprocess.Popen([os.path.join(bindir, "vantor-operator-sim"), "--exit-with-parent", "--docs", docs],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        base = json.loads(sim.stdout.readline())["base"]
        ident = json.loads(subprocess.check_output([os.path.join(bindir, "vantor-pack"), "identity-template"]))
        ident.update({"ServerListURL": base + "/modinfo.json", "sTitle": "peak"})
        with open(os.path.join(work, "id.json"), "w") as f:
            json.dump(ident, f)
        launcher = os.path.join(work, "launcher")
        args = [os.path.join(bindir, "vantor-pack"), "pack", "--launcher", os.path.join(bindir, "vantor-launcher"),
                "--identity", os.path.join(work, "id.json"), "--out", launcher]
        if skin:
            args += ["--skin", skin] + pack_more
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        trace = os.path.join(work, "trace.log")
        if os.path.exists(trace):
            os.remove(trace)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QTWEBENGINE_DISABLE_SANDBOX="1", VANTOR_TRACE=trace,
                   TMPDIR=work, XDG_CACHE_HOME=os.path.join(work, "cache"), XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=work)
        proc = subprocess.Popen(["/usr/bin/time", "-v", launcher], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        done = ("服务器列表信息获取完毕", "下载服务器列表信息失败")
        start = time.time()
        while time.time() - start < 300 and proc.poll() is None:
            try:
                with open(trace, encoding="utf-8", errors="replace") as f:
                    if any(d in f.read() for d in done):
                        break
            except FileNotFoundError:
                pass
            time.sleep(0.2)
        time.sleep(1)
        # The launcher is the child of time(1): end it, and time reports.
        children = subprocess.run(["ps", "-o", "pid=", "--ppid", str(proc.pid)], capture_output=True,
                                  text=True).stdout.split()
        for pid in children:
            os.kill(int(pid), signal.SIGTERM)
        return peak_of(proc.communicate(timeout=60)[1])
    finally:
        sim.terminate()
        sim.wait()


def main():
    args = sys.argv[1:]
    demo_skin = None
    if "--skin" in args:
        at = args.index("--skin")
        demo_skin = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    bindir = os.path.join(os.path.abspath(args[0]) if args else os.path.join(ROOT, "build"), "bin")
    with tempfile.TemporaryDirectory(prefix="peak-") as work:
        small = os.path.join(work, "small.json")
        with open(small, "w") as f:
            f.write('{"serverGroup":[{"name":"g","tag":1}],"custom":{},"serverData":[{"tag":1,"port":"1","state":"1"}]}')
        print("%-34s %s" % ("launcher, server list", "peak MB"))
        print("%-34s %s" % ("small (baseline)", run_launcher(bindir, work, small, demo_skin, [])))
        for name, path in server_lists(work).items():
            print("%-34s %s" % (name, run_launcher(bindir, work, path, demo_skin, [])))
        print()
        print("%-34s %-14s %-14s %s" % ("skin", "pack exit", "pack peak MB", "launcher peak MB"))
        for name, path in skins(work).items():
            pack = subprocess.run(["/usr/bin/time", "-v", os.path.join(bindir, "vantor-pack"), "pack", "--launcher",
                                   os.path.join(bindir, "vantor-launcher"), "--identity", os.path.join(work, "id.json"),
                                   "--skin", path, "--out", os.path.join(work, "packed")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            launcher = run_launcher(bindir, work, small, path, ["--allow-damaged-skin"])
            print("%-34s %-14s %-14s %s" % (name, pack.returncode, peak_of(pack.stderr), launcher))
            os.remove(path)


if __name__ == "__main__":
    main()
