#!/usr/bin/env python3
"""tools/check_layers run on small scratch trees: each case writes one file and
says whether the check must pass and, if not, which line it must print."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers")


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    ALLOWED = [
        ("engine/scene/node.cpp", '#include "engine/renderer/renderer.h"\n'),
        ("engine/scene/node.cpp", '#include "engine/scene/camera.h"\n'),
        ("engine/core/log.cpp", '#include "engine/frame/director.h"\n'),
        ("engine/platform/gl_view.cpp", '#include "os/clock.h"\n'),
        ("engine/core/log.cpp", '#include "log_internal.h"\n'),
        ("engine/core/log.cpp", "#include <GL/gl.h>\n"),
        ("classes/client/client.cpp", '#include "classes/common/net_bit_stream.h"\n'),
        ("classes/client/client.cpp", '#include "engine/frame/director.h"\n#include "net/peer.h"\n'),
        ("classes/launcher.cpp", '#include "classes/platforms/platform.h"\n'),
        # Folders of one row include each other both ways.
        ("classes/client/dialogsystem/x.cpp", '#include "classes/client/dialogsystem/dialogitems/y.h"\n'),
        ("classes/client/dialogsystem/dialogitems/y.cpp", '#include "classes/client/dialogsystem/x.h"\n'),
        ("classes/client/interface/x.cpp", '#include "classes/client/client.h"\n'),
        ("classes/client/client.cpp", '#include "classes/client/interface/interface.h"\n'),
        ("os/clock.cpp", '#include "os/sleep.h"\n'),
        ("tests/engine/core/log_test.cpp", '#include "engine/frame/console.h"\n#include "tests/support/temp_dir.h"\n'),
    ]
    # (file, text, what the fault line must contain)
    REFUSED = [
        ("engine/platform/gl_view.cpp", '// view\n#include "engine/scene/camera.h"\n',
         "engine/platform/gl_view.cpp:2: engine/platform includes engine/scene"),
        ("engine/core/log.cpp", '  #  include "engine/frame/console.h"\n',
         "engine/core/log.cpp:1: engine/core includes engine/frame"),
        ("engine/renderer/renderer.cpp", '#include "engine/nowhere/x.h"\n', "engine/nowhere has no row"),
        ("engine/core/log.cpp", '#include "classes/common/string_helper.h"\n', "engine/ may not include classes/"),
        ("engine/core/log.cpp", '#include "net/peer.h"\n', "engine/ may not include net/"),
        ("os/clock.cpp", '#include "engine/core/log.h"\n', "os/ may not include engine/"),
        ("net/peer.cpp", '#include "os/clock.h"\n', "net/ may not include os/"),
        ("classes/common/x.cpp", '#include "classes/client/y.h"\n',
         "classes/common includes classes/client"),
        ("classes/platforms/x.cpp", '#include "classes/launcher.h"\n', "classes/platforms includes classes"),
        ("classes/client/dialogsystem/dialogitems/x.cpp", '#include "classes/client/client.h"\n',
         "classes/client/dialogsystem/dialogitems includes classes/client"),
        ("tests/engine/core/x_test.cpp", '#include "app/main.h"\n', "nothing includes the program's entry"),
        ("engine/newfolder/x.cpp", "int x;\n", "engine/newfolder has no row"),
        ("classes/client/commands/x.cpp", "int x;\n", "classes/client/commands has no row"),
    ]

    def test_allowed_includes_pass(self):
        for path, text in self.ALLOWED:
            with self.subTest(path=path, text=text):
                code, out = run_check({path: text})
                self.assertEqual((code, out), (0, ""))

    def test_includes_against_the_order_fail_with_file_line_and_folders(self):
        for path, text, expected in self.REFUSED:
            with self.subTest(path=path, text=text):
                code, out = run_check({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_every_fault_is_reported(self):
        code, out = run_check({
            "engine/core/a.cpp": '#include "engine/scene/node.h"\n',
            "engine/image/b.cpp": '#include "engine/image/image.h"\n#include "engine/renderer/texture_2d.h"\n',
        })
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), [
            "engine/core/a.cpp:1: engine/core includes engine/scene (engine/scene/node.h), a folder above its own",
            "engine/image/b.cpp:2: engine/image includes engine/renderer (engine/renderer/texture_2d.h), "
            "a folder above its own",
        ])


if __name__ == "__main__":
    unittest.main()
