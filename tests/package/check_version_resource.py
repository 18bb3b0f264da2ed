"""Reads the version resource of a Windows program or DLL with pefile, a
reader independent of the tools that wrote it, and checks that it holds the
release's version (as numbers and as text), a description, the licence and
the file's own name.

usage: check_version_resource.py FILE VERSION
"""
import os
import sys

try:
    import pefile
except ImportError:
    print("version resource check skipped: this Python has no pefile "
          "(apt-get install python3-pefile)")
    sys.exit(0)

VFT_APP, VFT_DLL = 1, 2


def main(path, version):
    pe = pefile.PE(path)
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return f"{path}: no version resource"
    fixed = pe.VS_FIXEDFILEINFO[0]
    major, minor, patch = (int(part) for part in version.split("."))
    numbers = ((major << 16) | minor, patch << 16)
    problems = []
    for what in ("File", "Product"):
        found = (getattr(fixed, what + "VersionMS"), getattr(fixed, what + "VersionLS"))
        if found != numbers:
            problems.append(f"{what.lower()} version numbers {found}, expected {numbers}")
    expected_type = VFT_DLL if path.lower().endswith(".dll") else VFT_APP
    if fixed.FileType != expected_type:
        problems.append(f"file type {fixed.FileType}, expected {expected_type}")

    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "join-curve",
        "OriginalFilename": os.path.basename(path),
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            problems.append(f"{key} is {strings.get(key)!r}, expected {value!r}")
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")
    if "MIT License" not in strings.get("LegalCopyright", ""):
        problems.append(f"LegalCopyright {strings.get('LegalCopyright')!r} names no MIT License")
    if problems:
        return f"{path}: " + "; ".join(problems)
    print(f"{os.path.basename(path)}: version {version}, \"{strings['FileDescription']}\", "
          f"{strings['LegalCopyright']}")
    return None


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    problem = main(sys.argv[1], sys.argv[2])
    if problem:
        sys.exit(problem)
