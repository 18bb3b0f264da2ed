#!/usr/bin/env python3
"""Sums the results of every suite a workflow ran, from their JUnit XML files.

Usage: test_summary.py FOLDER

The test presets write one file each into FOLDER (the workflow removes it
first, so only this run's are there): default.xml (the native suite, whose
browser test is the Playwright run of browser.xml), windows-suites.xml (one
test for each Windows suite, each of which runs the windows or windows64
workflow: windows.xml and windows-package.xml, windows64.xml and
windows64-package.xml), package.xml, and those of any other workflow. Prints a
line for each suite that ran, then the sum over them all:

    native: 402 passed, 0 failed
    browser: 24 passed, 0 failed
    Windows DLL: 380 passed, 0 failed
    Windows 64-bit DLL: 380 passed, 0 failed
    total: 1186 passed, 0 failed

Exits 0 whatever the tests did: the workflow's own status says that.
"""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

BROWSER_TEST = 'hostsim_page_in_a_browser'
# Each Windows suite: its test in windows-suites.xml, then the files of the workflow it runs.
WINDOWS_SUITES = [
    ('Windows DLL', 'windows_dll_suite_under_wine', ['windows.xml', 'windows-package.xml']),
    ('Windows 64-bit DLL', 'windows64_dll_suite_under_wine', ['windows64.xml', 'windows64-package.xml']),
]
# The rest, each a suite of its own, in the order a workflow runs them.
OTHER_SUITES = [('packages', 'package.xml'), ('sanitize', 'sanitize.xml'), ('fuzz', 'fuzz.xml')]


def outcomes(path):
    """{test name: 'passed' | 'failed' | 'skipped'} of a JUnit file; None when there is none."""
    if not os.path.exists(path):
        return None
    with open(path, encoding='utf-8', errors='replace') as file:
        text = file.read()
    # A test's output may hold control characters, which XML 1.0 has no room for, raw or escaped.
    text = re.sub(r'[\x00-\x08\x0b\x0c\x0e-\x1f]|&#(?:x0*(?:[0-8bcef]|1[0-9a-f])|0*(?:[0-8]|1[124-9]|2[0-9]|3[01]));',
                  '', text, flags=re.IGNORECASE)
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        print(f'{path}: not read ({error})', file=sys.stderr)
        return None
    found = {}
    for case in root.iter('testcase'):
        name = case.get('name', '')
        if case.get('classname') and case.get('classname') != name:
            name = f"{case.get('classname')} {name}"
        status = case.get('status', '')
        if case.find('failure') is not None or case.find('error') is not None or status == 'fail':
            found[name] = 'failed'
        elif case.find('skipped') is not None or status in ('notrun', 'disabled'):
            found[name] = 'skipped'
        else:
            found[name] = 'passed'
    return found


class count:
    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def add(self, results):
        for outcome in results.values():
            setattr(self, outcome, getattr(self, outcome) + 1)

    def text(self):
        line = f'{self.passed} passed, {self.failed} failed'
        return line + (f', {self.skipped} skipped' if self.skipped else '')


def suites(folder):
    """[(suite name, count)] of the suites that ran, in the order they ran."""
    ran = []
    native = outcomes(os.path.join(folder, 'default.xml'))
    browser = outcomes(os.path.join(folder, 'browser.xml'))
    if native is not None:
        # The browser test stands for the Playwright tests it ran, counted apart.
        if browser is not None:
            native.pop(BROWSER_TEST, None)
        ran.append(('native', native))
    if browser is not None:
        ran.append(('browser', browser))
    outer = outcomes(os.path.join(folder, 'windows-suites.xml')) or {}
    for name, test, files in WINDOWS_SUITES:
        inner = {}
        for file in files:
            inner.update({f'{file} {k}': v for k, v in (outcomes(os.path.join(folder, file)) or {}).items()})
        suite = outer.get(test)
        if suite is None and not inner:
            continue
        # A suite that failed outside its own tests (its report comparison) fails once more.
        if suite == 'failed' and 'failed' not in inner.values():
            inner[test] = 'failed'
        if suite == 'skipped' and not inner:
            inner[test] = 'skipped'
        ran.append((name, inner))
    for name, file in OTHER_SUITES:
        results = outcomes(os.path.join(folder, file))
        if results is not None:
            ran.append((name, results))
    counted = []
    for name, results in ran:
        c = count()
        c.add(results)
        counted.append((name, c))
    return counted


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    counted = suites(argv[1])
    if not counted:
        return 0
    total = count()
    for name, c in counted:
        print(f'{name}: {c.text()}')
        total.passed += c.passed
        total.failed += c.failed
        total.skipped += c.skipped
    print(f'total: {total.text()}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
