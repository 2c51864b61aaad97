#!/usr/bin/env python3
"""ovalis-cli's standard error holds only its own messages: with the runtime
directory unset or shared (a server, a container, cron), Qt's notices about
it stay out, while the program's errors still come through.

    cli_messages.py PATH/TO/ovalis-cli     (run from tests/)
"""
import os
import subprocess
import sys
import tempfile

CLI = sys.argv[1]
failures = []

with tempfile.TemporaryDirectory() as tmp:
    shared = os.path.join(tmp, "shared-runtime")
    os.mkdir(shared)
    os.chmod(shared, 0o755)  # not the user's own (0700)
    plot = os.path.join(tmp, "plot.png")
    for name, runtime in (("unset", None), ("shared", shared)):
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        env.pop("XDG_RUNTIME_DIR", None)
        if runtime:
            env["XDG_RUNTIME_DIR"] = runtime
        # A plot starts Qt's display-less platform, which looks for the
        # runtime directory.
        r = subprocess.run([CLI, "--quiet", "--plot", plot, "../examples/wings-small-variation.lmk"],
                           capture_output=True, text=True, env=env)
        if r.returncode != 0 or r.stderr != "" or not os.path.getsize(plot):
            failures.append("runtime directory %s: exit %d, standard error %r" % (name, r.returncode, r.stderr))
        os.remove(plot)
        # An error of the run, after Qt has started, still reaches standard
        # error, alone.
        unwritable = os.path.join(tmp, "no-such-folder", "plot.png")
        r = subprocess.run([CLI, "--quiet", "--plot", unwritable, "../examples/wings-small-variation.lmk"],
                           capture_output=True, text=True, env=env)
        expected = 'Error: Cannot write file "%s". No such file or directory\n' % unwritable
        if r.returncode != 1 or r.stderr != expected:
            failures.append("runtime directory %s, unwritable plot: exit %d, %r" % (name, r.returncode, r.stderr))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
