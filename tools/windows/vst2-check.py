#!/usr/bin/env python3
"""The 32-bit VST2 plug-in in a 32-bit host, for tools/windows/test-x86.sh.

No 32-bit Windows host can run on this machine, but 32-bit Linux programs run
under qemu-i386-static. The VST2 plug-in built for 32-bit Linux from the same
sources and the same interface declarations as the Windows Sorvane.dll is
loaded by sorvane-host (the framework's VST2 hosting, also 32-bit): what the
host sees of it is checked, and its audio is held sample for sample against
the x86-64 in-process renderer on the same input files.

Prints one "ok"/"FAIL" line per check and "vst2: N passed, N failed".
"""

import argparse
import math
import shlex
import struct
import subprocess
import sys
import wave
from pathlib import Path

PARAMETERS = ["Enable", "Side Chain", "HP Enable", "Input", "RMS-PEAK", "WIDE", "HP", "Knee",
              "Ratio", "Threshold", "Attack", "Release", "Output", "Limit", "M/S Input", "Wet"]
PROGRAMS = ["Default", "Kick", "Kick Hardcore", "Snare", "Percussion", "Bass", "Lead", "Pad",
            "Vocal", "Master Gentle", "Master Loud", "Master Extreme", "Sidechain Bass"]

# (name, input rate, render options); parameters by index, as a VST2 host
# addresses them. Block sizes are odd on purpose: short and uneven blocks.
CASES = [
    ("defaults, float", 48000, ["--precision", "float", "--block", "512"]),
    ("defaults, double", 48000, ["--precision", "double", "--block", "512"]),
    ("Sidechain Bass, side-chain on, double", 44100,
     ["--program", "12", "--set", "1=1", "--sidechain", "SIDE", "--precision", "double", "--block", "441,17,1000"]),
    ("Master Loud, float", 44100, ["--program", "10", "--precision", "float", "--block", "1,333,64"]),
    ("every switch, side-chain, double", 48000,
     ["--set", "1=1", "--set", "2=1", "--set", "6=0.05", "--set", "13=1", "--set", "14=1", "--set", "7=1",
      "--set", "9=0.3", "--set", "8=0.5", "--sidechain", "SIDE", "--precision", "double", "--block", "300,7"]),
]

# Differences at the C library's rounding level (the 32-bit C library
# rounds the odd log10 differently) pass and are listed; anything audible is
# orders of magnitude above this.
TOLERANCE = 1e-9

passed = failed = 0


def check(ok, what):
    global passed, failed
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if ok:
        passed += 1
    else:
        failed += 1


def run(command, log):
    with open(log, "w") as out:
        return subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, timeout=600).returncode


def write_pulses(path, rate, seconds):
    """A side-chain key of its own: 16-bit pulses, four a second."""
    frames = int(rate * seconds)
    data = bytearray()
    for n in range(frames):
        on = (n * 4 // rate) % 2 == 0 and (n % (rate // 4)) < rate // 20
        value = 20000 if on and (n // 40) % 2 == 0 else (-20000 if on else 0)
        data += struct.pack("<hh", value, value // 2)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


def read_raw(path):
    data = Path(path).read_bytes()
    return struct.unpack("<%dd" % (len(data) // 8), data)


def compare(a, b):
    if len(a) != len(b) or not a:
        return None
    differing = sum(1 for x, y in zip(a, b) if struct.pack("<d", x) != struct.pack("<d", y))
    largest = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
    return differing, largest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True, help="command that runs the 32-bit sorvane-host")
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--reference", required=True, help="the x86-64 sorvane-render-inprocess")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    host = shlex.split(args.host)
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)

    # What the host sees.
    info_log = work / "info.txt"
    rc = run(host + ["--info", "--plugin", args.plugin], info_log)
    info = info_log.read_text(errors="replace")
    check(rc == 0, "the 32-bit host loads the 32-bit %s" % Path(args.plugin).name)
    fields = dict(line.split(": ", 1) for line in info.splitlines() if ": " in line and not line.startswith(" "))
    check(fields.get("name") == "Sorvane" and fields.get("manufacturer") == "KALMO-AUDIO"
          and fields.get("version", "").startswith("2.5.3") and fields.get("format") == "VST",
          "identity: %s / %s / %s / %s" % (fields.get("name"), fields.get("manufacturer"),
                                           fields.get("version"), fields.get("format")))
    check(fields.get("double precision") == "yes" and fields.get("has editor") == "yes"
          and fields.get("accepts MIDI") == "no" and fields.get("latency samples") == "0",
          "double precision, an editor, no MIDI, no latency")
    buses_in, buses_out = fields.get("input buses", ""), fields.get("output buses", "")
    check(buses_in.count("2 ch") == 2 and buses_out.count("2 ch") == 1,
          "four inputs (main and side-chain pairs), two outputs: %s | %s" % (buses_in, buses_out))
    names = [line.split('"')[1] for line in info.splitlines()
             if line.startswith("  ") and line.count('"') >= 2 and "=" in line]
    check(fields.get("parameters") == "16" and names == PARAMETERS,
          "16 parameters by index in host order, no bypass parameter: %s" % ", ".join(names))
    programs = [line.split('"')[1] for line in info.splitlines()
                if line.startswith("  ") and line.count('"') >= 2 and "=" not in line]
    check(fields.get("programs") == "13" and programs == PROGRAMS, "13 programs: %s" % ", ".join(programs))

    # Input files both sides read the same way.
    inputs = {}
    for rate in sorted({case[1] for case in CASES}):
        main_wav, side_wav = work / ("in-%d.wav" % rate), work / ("side-%d.wav" % rate)
        rc = run([args.reference, "--rate", str(rate), "--seconds", "1.5", "--save-input", str(main_wav),
                  "--out", str(work / "unused.wav")], work / ("input-%d.txt" % rate))
        write_pulses(side_wav, rate, 1.5)
        check(rc == 0 and main_wav.exists(), "test input at %d Hz" % rate)
        inputs[rate] = (main_wav, side_wav)

    def render(command, case_options, rate, raw, log):
        main_wav, side_wav = inputs[rate]
        options = [str(side_wav) if o == "SIDE" else o for o in case_options]
        return run(command + [str(main_wav), "--raw-out", str(raw), "--out", str(raw) + ".wav"] + options, log)

    for k, (name, rate, options) in enumerate(CASES):
        ours, reference = work / ("vst2-%d.raw" % k), work / ("ref-%d.raw" % k)
        rc_ours = render(host + ["--render", "--plugin", args.plugin], options, rate, ours, work / ("vst2-%d.txt" % k))
        rc_ref = render([args.reference], options, rate, reference, work / ("ref-%d.txt" % k))
        if rc_ours != 0 or rc_ref != 0:
            check(False, "%s at %d Hz: render failed (32-bit VST2 %d, reference %d; logs in %s)"
                  % (name, rate, rc_ours, rc_ref, work))
            continue
        result = compare(read_raw(ours), read_raw(reference))
        if result is None:
            check(False, "%s at %d Hz: outputs of different length" % (name, rate))
            continue
        differing, largest = result
        if differing == 0:
            check(True, "%s at %d Hz: identical to the x86-64 processor" % (name, rate))
        else:
            check(largest <= TOLERANCE, "%s at %d Hz: %d samples differ, max |diff| %.3g (C-library rounding)"
                  % (name, rate, differing, largest))

    # The host's bypass is a flag of the VST2 wrapper; while it is on, the
    # main input passes unchanged, just as the processor passes it with
    # Enable off.
    ours, reference = work / "vst2-bypass.raw", work / "ref-bypass.raw"
    rc_ours = render(host + ["--render", "--plugin", args.plugin],
                     ["--program", "11", "--precision", "double", "--bypass"], 48000, ours, work / "vst2-bypass.txt")
    rc_ref = render([args.reference], ["--set", "0=0", "--precision", "double"], 48000, reference, work / "ref-bypass.txt")
    result = compare(read_raw(ours), read_raw(reference)) if rc_ours == 0 and rc_ref == 0 else None
    check(result is not None and result[0] == 0, "host bypass: the input passes unchanged")

    print("vst2: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
