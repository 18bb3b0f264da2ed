#!/usr/bin/env python3
"""The workflow's closing count (tools/test_summary.py) over JUnit files as ctest and Playwright write them.

Usage: test_summary_test.py PATH/TO/test_summary.py
"""
import contextlib
import importlib.util
import io
import os
import sys
import tempfile
import unittest

module_spec = importlib.util.spec_from_file_location('test_summary', sys.argv.pop(1))
test_summary = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(test_summary)


def ctest_file(*cases):
    """A JUnit file as ctest writes it: (name, 'run' | 'fail' | 'notrun'), each with some output."""
    body = ''
    for name, status in cases:
        inner = {'fail': '<failure message="Failed"/>', 'notrun': '<skipped message="Skipped"/>'}.get(status, '')
        body += (f'\t<testcase name="{name}" classname="{name}" time="0.1" status="{status}">\n'
                 f'\t\t<system-out>[ RUN ] {name} \x1b[32m&lt;ok&gt;\x1b[0m &#27;</system-out>\n\t\t{inner}\n\t</testcase>\n')
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)" tests="{len(cases)}">\n{body}</testsuite>\n'


def playwright_file(passed, failed, skipped):
    """A JUnit file as Playwright writes it: suites by file, a test by its title."""
    cases = [f'<testcase name="passes {i}" classname="serve.test.js" time="1"></testcase>' for i in range(passed)]
    cases += [f'<testcase name="fails {i}" classname="serve.test.js"><failure message="x" type="FAILURE"/></testcase>'
              for i in range(failed)]
    cases += [f'<testcase name="skips {i}" classname="load.test.js"><skipped/></testcase>' for i in range(skipped)]
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="{passed + failed + skipped}">\n'
            f'<testsuite name="serve.test.js">{"".join(cases)}</testsuite>\n</testsuites>\n')


class closing_count(unittest.TestCase):
    def summed(self, files):
        with tempfile.TemporaryDirectory() as folder:
            for name, text in files.items():
                with open(os.path.join(folder, name), 'w', encoding='utf-8') as out:
                    out.write(text)
            return [(name, c.text()) for name, c in test_summary.suites(folder)]

    def test_suites_are_summed_each_test_once(self):
        cases = [
            ('the browser tests counted for the ctest test that ran them; each Windows suite its own',
             {'default.xml': ctest_file(('a', 'run'), ('b', 'run'), ('hostsim_page_in_a_browser', 'run')),
              'browser.xml': playwright_file(3, 0, 1),
              'windows-suites.xml': ctest_file(('windows_dll_suite_under_wine', 'run'),
                                               ('windows64_dll_suite_under_wine', 'run')),
              'windows.xml': ctest_file(('a', 'run'), ('b', 'fail')),
              'windows-package.xml': ctest_file(('package_runs_from_an_empty_folder', 'run')),
              'windows64.xml': ctest_file(('a', 'run'), ('b', 'run')),
              'windows64-package.xml': ctest_file(('package_runs_from_an_empty_folder', 'run'))},
             [('native', '2 passed, 0 failed'), ('browser', '3 passed, 0 failed, 1 skipped'),
              ('Windows DLL', '2 passed, 1 failed'), ('Windows 64-bit DLL', '3 passed, 0 failed')]),
            ('no browser results: the ctest test counts as one; a suite skipped for want of its tools',
             {'default.xml': ctest_file(('a', 'run'), ('hostsim_page_in_a_browser', 'fail')),
              'windows-suites.xml': ctest_file(('windows_dll_suite_under_wine', 'notrun'),
                                               ('windows64_dll_suite_under_wine', 'notrun'))},
             [('native', '1 passed, 1 failed'), ('Windows DLL', '0 passed, 0 failed, 1 skipped'),
              ('Windows 64-bit DLL', '0 passed, 0 failed, 1 skipped')]),
            ('a suite whose tests passed and which failed after them (its report comparison) fails once',
             {'windows-suites.xml': ctest_file(('windows_dll_suite_under_wine', 'fail')),
              'windows.xml': ctest_file(('a', 'run'))},
             [('Windows DLL', '1 passed, 1 failed')]),
            ('a workflow that stopped before its tests: nothing to say', {}, []),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.summed(files), expected)

    def test_the_last_line_is_the_total_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, 'default.xml'), 'w', encoding='utf-8') as out:
                out.write(ctest_file(('a', 'run'), ('b', 'fail'), ('c', 'notrun')))
            with open(os.path.join(folder, 'browser.xml'), 'w', encoding='utf-8') as out:
                out.write(playwright_file(2, 1, 0))
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                self.assertEqual(test_summary.main(['test_summary.py', folder]), 0)
            self.assertEqual(printed.getvalue().splitlines(),
                             ['native: 1 passed, 1 failed, 1 skipped', 'browser: 2 passed, 1 failed',
                              'total: 3 passed, 2 failed, 1 skipped'])


if __name__ == '__main__':
    unittest.main()
