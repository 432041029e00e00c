#!/usr/bin/python3
"""The editor's files as VS Code and cortex-debug use them: the launch debugs the image it is
given, loaded over the one the simulator started with; the build task's problem matcher takes
the compiler's real error lines apart, and the server task's knows when the server is up.

Usage: vscode_test.py WORKSPACE LPC810-SIM FIRMWARE-DIR SCRATCH-DIR
"""

import json
import os
import re
import subprocess
import sys
import unittest

WORKSPACE, SIM, FIRMWARE, SCRATCH = sys.argv[1:5]


def jsonc(name):
    """A file of .vscode/, whose lines may hold // comments."""
    with open(os.path.join(WORKSPACE, ".vscode", name)) as f:
        return json.loads(re.sub(r"^\s*//.*$", "", f.read(), flags=re.M))


def expand(text, image):
    return text.replace("${workspaceFolder}", WORKSPACE).replace("${input:image}", image)


LAUNCH = jsonc("launch.json")
TASKS = {task["label"]: task for task in jsonc("tasks.json")["tasks"]}
CONFIG = LAUNCH["configurations"][0]
SERVER = TASKS[CONFIG["preLaunchTask"]]


def matches(matcher, line):
    """What a problem matcher's pattern takes from a line, by property, or None."""
    pattern = matcher["pattern"]
    found = re.match(pattern["regexp"], line)
    if not found:
        return None
    return {key: found.group(pattern[key]) for key in ("file", "line", "column", "severity", "message")
            if key in pattern}


class Launch(unittest.TestCase):
    def test_the_image_asked_for_is_loaded_over_the_servers(self):
        # The server task's command, on a free port, with the demo; GDB debugs the blink example,
        # which then runs in place of the demo: its count on the serial line, no greeting. Every
        # way the simulator runs, so that no translation of the demo's code outlives the load.
        for way in ([], ["--no-jit"], ["--no-fast-forward"]):
            with self.subTest(way=way):
                gdb, serial = self.session(way)
                self.assertRegex(gdb, r"Loading section \.text")
                self.assertRegex(gdb, r"(?m)^Section \.text, range 0x[0-9a-f]+ -- 0x[0-9a-f]+: matched\.$")
                self.assertRegex(gdb, r"(?m)^pc +0x[0-9a-f]+ +0x[0-9a-f]+ <ResetISR\(\)>$")
                self.assertRegex(gdb, r"Breakpoint 1, main \(\) at .*examples/blink/main\.cpp")
                self.assertTrue(serial.startswith("1\n2\n"), serial)
                self.assertNotIn("Hello", serial)

    def session(self, way):
        command = SERVER["command"].replace("--gdb 3333", "--gdb 0 --for 500ms").split() + way
        self.assertEqual(command[0], "build/bin/lpc810-sim")
        command[0] = SIM
        command[2] = os.path.join(FIRMWARE, os.path.basename(command[2]))
        server = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            greeting = server.stderr.readline()
            self.assertRegex(greeting, SERVER["problemMatcher"]["background"]["beginsPattern"])
            self.assertIsNone(matches(SERVER["problemMatcher"], greeting.rstrip("\n")))
            port = re.search(r"127\.0\.0\.1:(\d+)", greeting).group(1)
            image = os.path.join(FIRMWARE, "blink.elf")
            gdb = ["gdb-multiarch", "-nx", "-batch", "-ex", "set confirm off"]
            gdb += [expand(arg, image) for arg in CONFIG["debuggerArgs"]]
            gdb += ["-ex", "file " + expand(CONFIG["executable"], os.path.relpath(image, WORKSPACE)),
                    "-ex", "target remote " + CONFIG["gdbTarget"].replace("3333", port)]
            for launch in CONFIG["overrideLaunchCommands"]:
                gdb += ["-ex", launch]
            gdb += ["-ex", "compare-sections .text", "-ex", "info registers pc",
                    "-ex", "break " + CONFIG["runToEntryPoint"], "-ex", "continue", "-ex", "continue"]
            out = subprocess.run(gdb, capture_output=True, text=True, timeout=60).stdout
            serial = server.communicate(timeout=30)[0]
        finally:
            server.kill()
            server.wait()
        return out, serial

    def test_the_default_image_is_the_demos(self):
        default = [i for i in LAUNCH["inputs"] if "${input:%s}" % i["id"] in CONFIG["executable"]]
        self.assertEqual(len(default), 1)
        self.assertEqual(default[0]["default"], "build/firmware/section-table.elf")
        self.assertIn("make", SERVER["dependsOn"])

    def test_the_peripheral_view_reads_the_description_the_build_writes(self):
        self.assertEqual(CONFIG["svdFile"], "${workspaceFolder}/build/lpc810.svd")
        with open(os.path.join(os.path.dirname(FIRMWARE), "lpc810.svd")) as f:
            built = f.read()
        written = subprocess.run([SIM, "svd"], capture_output=True, text=True, check=True).stdout
        self.assertEqual(built, written)


class ProblemMatchers(unittest.TestCase):
    def test_compiler_errors(self):
        source = os.path.join(SCRATCH, "broken.cpp")
        os.makedirs(SCRATCH, exist_ok=True)
        with open(source, "w") as f:
            f.write("int main() {\n    int unused = 1;\n    return missing;\n}\n")
        result = subprocess.run(["arm-none-eabi-g++", "-mcpu=cortex-m0plus", "-mthumb", "-std=c++20",
                                 "-Wall", "-Wextra", "-Werror", "-c", source, "-o", os.devnull],
                                capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        matcher = TASKS["make"]["problemMatcher"]
        found = sorted((m for m in (matches(matcher, line) for line in result.stderr.splitlines()) if m),
                       key=lambda m: m["line"])
        self.assertEqual([(m["file"], m["line"], m["column"], m["severity"]) for m in found],
                         [(source, "2", "9", "error"), (source, "3", "12", "error")], result.stderr)
        self.assertIn("unused variable 'unused' [-Werror=unused-variable]", found[0]["message"])
        self.assertEqual(found[1]["message"], "'missing' was not declared in this scope")

    def test_a_missing_header(self):
        source = os.path.join(SCRATCH, "header.cpp")
        os.makedirs(SCRATCH, exist_ok=True)
        with open(source, "w") as f:
            f.write("#include \"no_such_header.h\"\n")
        result = subprocess.run(["arm-none-eabi-g++", "-c", source, "-o", os.devnull],
                                capture_output=True, text=True)
        found = [m for m in (matches(TASKS["make"]["problemMatcher"], line)
                             for line in result.stderr.splitlines()) if m]
        self.assertEqual([(m["file"], m["line"], m["severity"]) for m in found],
                         [(source, "1", "error")], result.stderr)

    def test_an_image_the_simulator_cannot_load(self):
        result = subprocess.run([SIM, "run", "build/firmware/no-such-image.elf"], capture_output=True,
                                text=True)
        found = matches(SERVER["problemMatcher"], result.stderr.splitlines()[0])
        self.assertEqual(found, {"file": "build/firmware/no-such-image.elf",
                                 "message": "No such file or directory"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
