#!/usr/bin/python3
"""Reads the resources of a Windows executable (Debian's python3-pefile) and
checks what the launcher's must hold: the manifest that asks for
administrator rights (with Windows 10/11, per-monitor DPI v2 and common
controls 6), an icon as the first icon group, and a VERSIONINFO of the given
version with the product's names. Prints one line per check; exits 1 when one
fails.

usage: check_pe_resources.py EXE VERSION      (VERSION such as 1.9)
"""
import sys

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(pe):
    """{type id: [(name or id, bytes)]} of the resource tree."""
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in rtype.directory.entries:
            for lang in entry.directory.entries:
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                key = str(entry.name) if entry.name is not None else entry.id
                found.setdefault(rtype.id, []).append((key, data))
    return found


def version_strings(pe):
    strings = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for block in info:
            for table in getattr(block, "StringTable", []) or []:
                for k, v in table.entries.items():
                    strings[k.decode()] = v.decode()
    return strings


def main():
    exe, version = sys.argv[1], sys.argv[2]
    quad = ".".join((version.split(".") + ["0", "0", "0"])[:4])
    pe = pefile.PE(exe)
    res = resources(pe)
    failed = []

    def check(name, ok, detail=""):
        print(f"pe resources: {name}: {'ok' if ok else 'FAILED'}" + (f" ({detail})" if not ok and detail else ""))
        if not ok:
            failed.append(name)

    manifests = res.get(RT_MANIFEST, [])
    manifest = manifests[0][1].decode("utf-8", "replace") if manifests else ""
    check("manifest resource 1", bool(manifests) and manifests[0][0] == 1, f"manifests: {[m[0] for m in manifests]}")
    check("manifest requireAdministrator", 'level="requireAdministrator"' in manifest)
    check("manifest Windows 10/11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in manifest)
    check("manifest per-monitor DPI v2", ">PerMonitorV2<" in manifest)
    check("manifest common controls 6",
          'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' in manifest)
    groups = res.get(RT_GROUP_ICON, [])
    check("icon group first", bool(groups) and groups[0][0] == 1, f"groups: {[g[0] for g in groups]}")
    icons = res.get(RT_ICON, [])
    check("icon images", len(icons) >= 1 and all(len(d) > 40 for _, d in icons), f"{len(icons)} images")
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    parts = [int(p) for p in quad.split(".")]
    want_ms, want_ls = (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]
    check("fixed file version " + quad,
          fixed is not None and (fixed.FileVersionMS, fixed.FileVersionLS) == (want_ms, want_ls) and
          (fixed.ProductVersionMS, fixed.ProductVersionLS) == (want_ms, want_ls))
    strings = version_strings(pe)
    for key, want in (("FileVersion", quad), ("ProductVersion", quad), ("ProductName", "Zorv Launcher"),
                      ("CompanyName", "Zorv Services")):
        check(f"{key} {want}", strings.get(key) == want, f"it is {strings.get(key)!r}")
    for key in ("FileDescription", "LegalCopyright"):
        check(key, bool(strings.get(key)), "missing")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
