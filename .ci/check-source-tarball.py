#!/usr/bin/python3
"""Checks a release's source tarball against the commit it is made from.

  usage: /usr/bin/python3 .ci/check-source-tarball.py TARBALL FOLDER
  e.g.   /usr/bin/python3 .ci/check-source-tarball.py dist/vwc-1.0.0.tar.gz vwc-1.0.0

The commit is HEAD of the git checkout that holds this script.  The tarball
holds, in FOLDER/, every file git tracks in it, byte for byte, with git's
mode (rw-r--r--, or rwxr-xr-x for an executable file), each folder
rwxr-xr-x, all owned by root and dated at the commit, and nothing else.  A
file that git archive fills in (export-subst in .gitattributes) holds what
it fills in; so cmake/commit-time holds the commit's time, which packages
built from the tarball take as theirs.  The commit's id is the one git
archive writes into the tarball's header.
"""
import hashlib
import re
import subprocess
import sys
import tarfile
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parent.parent


def git(*args, text=True):
    return subprocess.run(["git", "-C", str(REPOSITORY), *args], capture_output=True, check=True,
                          text=text).stdout


def tracked(commit):
    """Each path of the commit: (git's mode, object id), trees included."""
    entries = {}
    for entry in git("ls-tree", "-r", "-t", "-z", "--full-tree", commit).split("\0"):
        if entry:
            info, path = entry.split("\t", 1)
            mode, kind, object_id = info.split()
            entries[path] = (mode, kind, object_id)
    return entries


def object_id(data, algorithm):
    return hashlib.new(algorithm, b"blob %d\0" % len(data) + data).hexdigest()


def filled_in(data, commit):
    """The file as git archive writes it when export-subst is set."""
    return re.sub(rb"\$Format:([^$]*)\$",
                  lambda m: git("log", "-1", "--format=" + m.group(1).decode(), commit, text=False).rstrip(b"\n"),
                  data)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tarball, folder = sys.argv[1], sys.argv[2]
    commit = git("rev-parse", "HEAD").strip()
    commit_time = int(git("log", "-1", "--format=%ct", commit))
    algorithm = git("rev-parse", "--show-object-format").strip()
    expected = tracked(commit)
    paths = [p for p, (_, kind, _) in expected.items() if kind == "blob"]
    subst = git("check-attr", "-z", "export-subst", "--", *paths).split("\0")
    substituted = {subst[i] for i in range(0, len(subst) - 2, 3) if subst[i + 2] == "set"}

    faults = []
    seen = set()
    with tarfile.open(tarball) as archive:
        members = archive.getmembers()
        if archive.pax_headers.get("comment") != commit:
            sys.exit(f"FAIL {tarball}: made from commit {archive.pax_headers.get('comment')}, not from HEAD,"
                     f" {commit}: build the release of HEAD")
        for member in members:
            name = member.name.rstrip("/")
            if name != folder and not name.startswith(folder + "/"):
                faults.append(f"{member.name}: outside {folder}/")
                continue
            path = name[len(folder) + 1:]
            seen.add(path)
            if member.uid != 0 or member.gid != 0 or member.mtime != commit_time:
                faults.append(f"{member.name}: owned by {member.uid}:{member.gid} and dated {member.mtime},"
                              f" not root's and at the commit's time, {commit_time}")
            if path == "":
                mode, kind, oid = "040000", "tree", None
            elif path not in expected:
                faults.append(f"{member.name}: not a file of the commit")
                continue
            else:
                mode, kind, oid = expected[path]
            if kind == "tree":
                if not member.isdir() or member.mode != 0o755:
                    faults.append(f"{member.name}: not a folder rwxr-xr-x")
            elif mode == "120000":
                target = git("cat-file", "blob", oid, text=False)
                if not member.issym() or member.linkname.encode() != target:
                    faults.append(f"{member.name}: not the link to {target.decode()}")
            elif not member.isfile() or member.mode != (0o755 if mode == "100755" else 0o644):
                faults.append(f"{member.name}: mode {oct(member.mode)}, not git's {mode}")
            else:
                data = archive.extractfile(member).read()
                if path in substituted:
                    if data != filled_in(git("cat-file", "blob", oid, text=False), commit):
                        faults.append(f"{member.name}: not as git archive fills it in")
                elif object_id(data, algorithm) != oid:
                    faults.append(f"{member.name}: differs from the commit's")
    missing = sorted(set(expected) - seen)
    if missing:
        faults.append("missing: " + ", ".join(f"{folder}/{p}" for p in missing))
    with tarfile.open(tarball) as archive:
        try:
            time = archive.extractfile(f"{folder}/cmake/commit-time").read()
        except KeyError:
            time = b"(none)"
    if time != b"%d\n" % commit_time:
        faults.append(f"cmake/commit-time holds {time!r}, not the commit's time, {commit_time}")

    for fault in faults:
        print(f"FAIL {tarball}: {fault}")
    if faults:
        sys.exit(1)
    print(f"ok   {tarball}: the {len(paths)} files of commit {commit[:12]} and their folders, as git has them,"
          f" and nothing else; cmake/commit-time holds {commit_time}")


main()
