#!/usr/bin/python3
"""Checks every figure of a release's bill of materials, each worked out here
again from the release, the folders it was built in and this machine's dpkg.

  usage: /usr/bin/python3 .ci/check-sbom.py DIST RELEASE_BUILD
  e.g.   /usr/bin/python3 .ci/check-sbom.py dist build-release

Run it on the machine that built the release: the versions are its dpkg's.
Nothing of scripts/sbom.py is used; where it was natural, each fact is read
in another way than sbom.py reads it.

- Each file in DIST but SHA256SUMS, its signature and the bill is a
  component, with its SHA-256; SHA256SUMS lists the bill.
- Each package holds the programs the bill lists for it, each with the
  SHA-256 of the program as unpacked from the package by its own tool
  (dpkg-deb, rpm2archive, tar, unzip), the project's version (the source
  tarball's CMakeLists.txt), license (the .debs' copyright file) and target.
- Each program's components are exactly: the flex engine; for each Debian
  package that holds a start file or archive member that the linker's map
  names, that package, listing exactly those files; and what the program
  loads at run time: the Debian package that holds, for its machine, the
  interpreter and the libraries (DT_NEEDED) that an ELF program names, read
  from its headers here; each DLL that objdump -p lists for an exe.
- Each component's name and license are its row's in scripts/upstreams.tsv;
  its version, architecture and package URL are dpkg's, from the installed
  packages' file lists and diversions (dpkg-query's db-fsys:Files and
  dpkg-divert --list, not dpkg-query -S).
- The dependencies are exactly those components; the time, the serial
  number and the project's own component are the release's.
- No program holds musl's iconv code: no iconv member is listed, and nm
  finds no iconv symbol in the unstripped portable programs.
(.ci/sbom/check.sh runs this after checking the bill against CycloneDX's schema.)
"""
import datetime
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import uuid
from pathlib import Path

HERE = Path(__file__).resolve().parent
UPSTREAMS = HERE.parent / "scripts" / "upstreams.tsv"
passed = failed = 0


def check(what, ok, detail=""):
    global passed, failed
    print(f"{'ok  ' if ok else 'FAIL'} {what}" + ("" if ok or detail == "" else f": {detail}"))
    passed, failed = passed + bool(ok), failed + (not ok)


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, check=True, **options).stdout


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def prop(component, name):
    return next((p["value"] for p in component.get("properties", []) if p["name"] == name), None)


def walk(components):
    for c in components:
        yield c
        yield from walk(c.get("components", []))


def upstream(kind, name):
    """(upstream, license) of the first row of upstreams.tsv whose kind is kind and whose pattern matches name."""
    for line in UPSTREAMS.read_text().splitlines():
        if line and not line.startswith("#"):
            row_kind, pattern, project, license = line.split("\t")
            if row_kind == kind and re.fullmatch(pattern, name):
                return project, license
    return None, None


class Dpkg:
    """The installed packages, their versions and files, as dpkg lists them."""

    def __init__(self):
        os_release = dict(re.findall(r'^(\w+)="?([^"\n]*)"?$', Path("/etc/os-release").read_text(), re.M))
        self.distro = f"{os_release['ID']}-{os_release['VERSION_ID']}"
        self.versions, self.listed = {}, {}
        package = None
        listing = run("dpkg-query", "-W", "-f=${db:Status-Abbrev}\t${Package}:${Architecture}\t${Version}\n"
                      "${db-fsys:Files}")
        for line in listing.splitlines():
            if line.startswith(" "):
                if package:
                    self.listed.setdefault(line.rpartition("/")[2], []).append((line[1:], package))
            else:
                status, package, version = line.split("\t")
                package = package if status.startswith("ii") else None
                if package:
                    self.versions[package] = version
        # "diversion of FROM to TO by PACKAGE", "local diversion of FROM to TO"
        self.diversions = {}
        for line in run("dpkg-divert", "--list").splitlines():
            found = re.fullmatch(r"(?:local )?diversion of (/\S+) to (/\S+)(?: by (\S+))?", line)
            if found:
                self.diversions[found[1]] = (found[2], found[3])

    def owners(self, path):
        """The installed packages, "name:arch", that hold the file at path.

        A package holds it when it lists it under a name that leads there
        through folders alone, not through a link of its own.  A package
        whose file another package diverts holds it at the diversion's
        other end."""
        real = os.path.realpath(path)
        names = {os.path.basename(path), os.path.basename(real)}
        names |= {os.path.basename(f) for f, (to, _) in self.diversions.items() if os.path.basename(to) in names}
        found = set()
        for name in names:
            for listed, package in self.listed.get(name, []):
                diverted = self.diversions.get(listed)
                if diverted and diverted[1] != package.split(":")[0]:
                    listed = diverted[0]
                if os.path.join(os.path.realpath(os.path.dirname(listed)), os.path.basename(listed)) == real:
                    found.add(package)
        return sorted(found)

    def owner(self, path):
        owners = self.owners(path)
        return owners[0] if len(owners) == 1 else None

    def purl(self, package, version):
        name, arch = package.split(":")
        epoch, _, upstream_version = version.rpartition(":")
        qualifiers = {"arch": arch, "distro": self.distro} | ({"epoch": epoch} if epoch else {})
        return (f"pkg:deb/debian/{name}@{urllib.parse.quote(upstream_version, safe='')}?" +
                "&".join(f"{key}={value}" for key, value in sorted(qualifiers.items())))


def elf(data):
    """An ELF program's machine, its interpreter and the libraries it names (DT_NEEDED), from its headers."""
    wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
    machine, = struct.unpack_from(order + "H", data, 18)
    phoff, = struct.unpack_from(order + ("Q" if wide else "I"), data, 32 if wide else 28)
    phentsize, phnum = struct.unpack_from(order + "HH", data, 54 if wide else 42)
    segments = []
    for at in range(phoff, phoff + phnum * phentsize, phentsize):
        if wide:
            kind, _, offset, vaddr, _, size = struct.unpack_from(order + "IIQQQQ", data, at)
        else:
            kind, offset, vaddr, _, size = struct.unpack_from(order + "IIIII", data, at)
        segments.append((kind, offset, vaddr, size))

    def string(offset):
        return data[offset:data.index(b"\0", offset)].decode()

    interpreter = next((string(offset) for kind, offset, _, _ in segments if kind == 3), None)  # PT_INTERP
    needed, strtab = [], None
    for kind, offset, _, size in segments:
        if kind == 2:  # PT_DYNAMIC
            entry = 16 if wide else 8
            for at in range(offset, offset + size, entry):
                tag, value = struct.unpack_from(order + ("qQ" if wide else "iI"), data, at)
                if tag == 1:    # DT_NEEDED
                    needed.append(value)
                elif tag == 5:  # DT_STRTAB, an address
                    strtab = next(value - vaddr + offset for kind, offset, vaddr, size in segments
                                  if kind == 1 and vaddr <= value < vaddr + size)
    machine = {62: "x86_64", 183: "aarch64"}.get(machine, f"ELF machine {machine}")
    return machine, interpreter, sorted(string(strtab + n) for n in needed)


def pe(path):
    """An exe's machine and the DLLs it imports, as objdump reads them."""
    header = run("objdump", "-f", str(path))
    machine = {"i386": "i686", "i386:x86-64": "x86_64"}.get(re.search(r"architecture: ([^,\s]+)", header)[1])
    return machine, sorted(set(re.findall(r"DLL Name: (\S+)", run("objdump", "-p", str(path)))))


def unpack(package, into):
    """Unpacks a package with its own tool; returns the programs (files executable by their owner) it holds."""
    into.mkdir()
    if package.name.endswith(".deb"):
        run("dpkg-deb", "-x", str(package), str(into))
    elif package.name.endswith(".rpm"):
        with package.open("rb") as rpm:
            archive = subprocess.run(["rpm2archive", "-"], stdin=rpm, capture_output=True, check=True).stdout
        subprocess.run(["tar", "-xzf", "-", "-C", str(into)], input=archive, check=True)
    elif package.name.endswith(".tar.gz"):
        run("tar", "-xzf", str(package), "-C", str(into))
    else:
        run("unzip", "-q", str(package), "-d", str(into))
    return sorted(str(p.relative_to(into)) for p in into.rglob("*")
                  if p.is_file() and not p.is_symlink() and p.stat().st_mode & 0o100)


def linked(map_file, own):
    """What the linker's map names: the start files and archive members it
    took, as {(path, name)}, and the shared objects it loaded, as
    {name: [path]}.  A member is named "archive(member)" wherever it
    appears; vwc's own files (relative, or under own) are left out."""
    text = map_file.read_text()
    parts, shared = set(), {}
    for path, member in re.findall(r"(?<!\S)(/[^\s()]+\.a)\(([^\s()]+)\)", text):
        parts.add((path, f"{os.path.basename(path)}({member})"))
    for path in re.findall(r"(?<!\S)(/[^\s()]+\.o(?:bj)?)(?![^\s)])", text):
        parts.add((path, os.path.basename(path)))
    for path in re.findall(r"^LOAD (/\S+\.so(?:\.\d+)*)$", text, re.M):
        shared.setdefault(os.path.basename(path), []).append(path)
    parts = {(p, n) for p, n in parts if not os.path.realpath(p).startswith(own)}
    return parts, shared


def facts(component):
    """What a component states, each figure by name, but its prose and parts."""
    stated = {key: value for key, value in component.items()
              if key not in ("bom-ref", "description", "components", "licenses", "hashes", "properties")}
    for entry in component.get("licenses", []):
        stated.setdefault("license", []).append(entry.get("expression") or entry.get("license", {}).get("id")
                                                or entry.get("license", {}).get("name"))
    for entry in component.get("hashes", []):
        stated[f"hash {entry.get('alg')}"] = entry.get("content")
    for entry in component.get("properties", []):
        stated.setdefault(entry["name"], []).append(entry["value"])
    return {key: value[0] if isinstance(value, list) and len(value) == 1 else value for key, value in stated.items()}


def compare(what, component, expected):
    """Each figure the component states against expected, {figure: (value, who says so)}, and no other."""
    stated = facts(component)
    wrong = [f"{figure} {stated.get(figure)!r}, not {value!r} ({who})"
             for figure, (value, who) in expected.items() if stated.get(figure) != value]
    wrong += [f"{figure} {value!r}, which nothing here says" for figure, value in stated.items()
              if figure not in expected]
    check(what, not wrong, "; ".join(wrong))


def compare_files(what, component, files):
    """A component's file parts against files, {(path, name)}."""
    stated = [(prop(f, "vwc:path"), f["name"]) for f in component.get("components", []) if f.get("type") == "file"]
    others = [f["name"] for f in component.get("components", []) if f.get("type") != "file"]
    missing, extra = sorted(files - set(stated)), sorted(set(stated) - files)
    twice = sorted({f for f in stated if stated.count(f) > 1})
    check(f"{what}: its {len(files)} files, as the linker's map names them",
          not (missing or extra or twice or others),
          "; ".join(f"{label}: {', '.join(f'{name} ({path})' for path, name in items)}"
                    for label, items in (("not listed", missing), ("not in the map", extra), ("twice", twice))
                    if items) + (f"; not files: {others}" if others else ""))


class Release:
    def __init__(self, dist, build, scratch):
        self.dist, self.build, self.scratch = dist, build, scratch
        self.dpkg = Dpkg()
        self.bom_path = sorted(dist.glob("vwc-*.cdx.json"))[0]
        self.bom = json.loads(self.bom_path.read_text())
        self.refs = [c.get("bom-ref") for c in walk(self.bom["components"])]
        self.every = {c["bom-ref"]: c for c in walk(self.bom["components"]) if "bom-ref" in c}
        self.top = {c["name"]: c for c in self.bom["components"] if c.get("type") == "file"}
        self.depends = {d["ref"]: d.get("dependsOn", []) for d in self.bom.get("dependencies", [])}
        self.expected_depends = {}
        self.claimed = set()   # top-level components that a program depends on

        source = [p for p in dist.iterdir() if re.fullmatch(r"vwc-[0-9][0-9.]*\.tar\.gz", p.name)]
        check(f"{dist} holds one source tarball", len(source) == 1, [p.name for p in source])
        listing = run("tar", "-xzOf", str(source[0]), f"{source[0].name.removesuffix('.tar.gz')}/CMakeLists.txt")
        self.version = re.search(r"^project\(vwc VERSION ([^\s)]+)", listing, re.M)[1]
        check(f"{source[0].name}: its CMakeLists.txt gives the version {self.version}",
              source[0].name == f"vwc-{self.version}.tar.gz")
        self.debs = sorted(p for p in dist.iterdir() if p.name.endswith(".deb"))
        self.controls, self.multiarch = {}, {}

    def project_license(self):
        """The project's license and its supplier, from each .deb's machine-readable copyright file."""
        said = set()
        for deb in self.debs:
            text = (self.scratch / deb.name / "usr/share/doc/vwc/copyright").read_text()
            license = re.search(r"^Files: \*\n(?:\S.*\n)*?License: (\S+)$", text, re.M)
            contact = re.search(r"^Upstream-Contact: (.*?) <", text, re.M)
            said.add((license and license[1], contact and contact[1]))
        check(f"the .debs' copyright files agree on the license and the supplier: {sorted(said)}", len(said) == 1)
        return said.pop()

    def files(self):
        dist, bom = self.dist, self.bom
        files = sorted(p.name for p in dist.iterdir()
                       if p.name not in ("SHA256SUMS", "SHA256SUMS.asc", self.bom_path.name))
        check("every other file in dist/ is a component, and nothing else", sorted(self.top) == files,
              (sorted(self.top), files))
        self.sums = {name: sha256(dist / name) for name in files}
        for name in files:
            component = self.top.get(name, {})
            expected = {"type": ("file", "dist/"), "name": (name, "dist/"),
                        "version": (self.version, "the source tarball"),
                        "hash SHA-256": (self.sums[name], "the file")}
            compare(f"{name}: its SHA-256 and the project's version", component, expected)
        sums = (dist / "SHA256SUMS").read_text()
        check(f"SHA256SUMS lists {self.bom_path.name}",
              re.search(rf"^[0-9a-f]{{64}}  {re.escape(self.bom_path.name)}$", sums, re.M))
        check("each bom-ref is given once", len(self.refs) == len(set(self.refs)) and None not in self.refs,
              sorted({r for r in self.refs if self.refs.count(r) > 1}, key=str))

    def metadata(self, license, supplier, time):
        bom, version = self.bom, self.version
        listing = "".join(f"{sum}  {name}\n" for name, sum in sorted(self.sums.items()))
        digest = hashlib.sha256(listing.encode()).hexdigest()
        serial = f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, 'vwc release ' + digest)}"
        check(f"the serial number is made from the files' sums: {serial}", bom.get("serialNumber") == serial,
              bom.get("serialNumber"))
        check(f"the bill's time is the packages' files', {time}", bom["metadata"].get("timestamp") == time,
              bom["metadata"].get("timestamp"))
        tools = bom["metadata"].get("tools", {}).get("components", [])
        check(f"the tool is vwc's scripts/sbom.py {version}",
              [(t.get("name"), t.get("version")) for t in tools] == [("vwc scripts/sbom.py", version)], tools)
        compare("the bill's own component: vwc, its version, license and supplier", bom["metadata"]["component"],
                {"type": ("application", "vwc's bill"), "name": ("vwc", "vwc's bill"),
                 "version": (version, "the source tarball"), "license": (license, "the .debs' copyright file"),
                 "supplier": ({"name": supplier}, "the .debs' copyright file")})
        self.expected_depends["vwc"] = sorted(self.sums)

    def library(self, what, component, package, files, linkage, **more):
        """A component for what a Debian package gave a program, against dpkg and upstreams.tsv."""
        version = self.dpkg.versions.get(package)
        name, license = upstream("package", package.split(":")[0])
        table = "upstreams.tsv" if name else f"upstreams.tsv, which has no row for {package}"
        dpkg = "dpkg" if version else f"dpkg, which has no {package} installed"
        expected = {"type": ("library", "a part"), "name": (name, table), "version": (version, dpkg),
                    "license": (license, table), "purl": (self.dpkg.purl(package, version or ""), dpkg),
                    "vwc:linkage": (linkage, "the map" if linkage == "static" else "the program"),
                    "vwc:debian-package": (package, "dpkg")}
        if component is None:
            verb = "the map names" if linkage == "static" else "the program loads"
            names = ", ".join(sorted(n for _, n in files or ()))
            held = f", though {verb} {len(files)} files of it: {names}" if files else ""
            check(f"{what}: {name} {version} is not listed{held}", False)
            return []
        compare(f"{what}: {name} {version}, {license}", component, expected | more)
        if files or component.get("components"):
            compare_files(what, component, files)
        return [component["bom-ref"]]

    def flex(self, build):
        """The Debian package of the flex the build ran, whose version its generated scanners state."""
        flex_path = re.search(r"^FLEX_EXECUTABLE:FILEPATH=(.*)$", (build / "CMakeCache.txt").read_text(), re.M)[1]
        flex = self.dpkg.owner(flex_path)
        version = self.dpkg.versions.get(flex, "")
        for scanner in sorted(build.glob("*.cpp")):
            text = scanner.read_text(errors="replace")
            if "YY_FLEX_MAJOR_VERSION" in text:
                stated = ".".join(re.search(rf"#define YY_FLEX_{part}_VERSION (\d+)", text)[1]
                                  for part in ("MAJOR", "MINOR", "SUBMINOR"))
                check(f"{build.name}/{scanner.name}: made by flex {stated}, dpkg's {flex} {version}",
                      version.startswith(stated + "-"))
        return flex

    def control(self, package_file):
        """A .deb's control fields (none for other packages)."""
        if package_file.name not in self.controls:
            fields = run("dpkg-deb", "-f", str(package_file)) if package_file.name.endswith(".deb") else ""
            self.controls[package_file.name] = dict(re.findall(r"^(\S+): (.*)$", fields, re.M))
        return self.controls[package_file.name]

    def runtime(self, package_file, conf, interpreter, needed, shared):
        """What an ELF program loads at run time here for its machine, by the package that holds it:
        {package: {(path the linker loaded, name)}}."""
        arch = self.control(package_file).get("Architecture", conf["debian_arch"])
        if arch not in self.multiarch:
            self.multiarch[arch] = run("dpkg-architecture", f"-a{arch}", "-qDEB_HOST_MULTIARCH").strip()
        multiarch = self.multiarch[arch]
        loads = {os.path.basename(interpreter): interpreter} if interpreter else {}
        for soname in needed:
            found = [f"{d}/{multiarch}/{soname}" for d in ("/usr/lib", "/lib")]
            loads[soname] = next((f for f in found if os.path.exists(f)), found[0])
        by_package = {}
        for soname, path in sorted(loads.items()):
            owners = self.dpkg.owners(path)
            linked_at = sorted(set(shared.get(soname, [])))
            check(f"{package_file.name}: {soname} is held here for {arch} by one package, {owners}, and the linker "
                  f"loaded one, {linked_at}", len(owners) == 1 and len(linked_at) == 1)
            if owners and linked_at:
                by_package.setdefault(owners[0], set()).add((os.path.normpath(linked_at[0]), soname))
        return by_package

    def program(self, package_file, inside, unpacked, conf, build, flex):
        ref = f"{package_file.name}/{inside}"
        component = self.every.get(ref)
        if not component:
            check(f"{ref}: not listed", False)
            return
        data = (unpacked / inside).read_bytes()
        is_elf = data.startswith(b"\x7fELF")
        stem = os.path.basename(inside).removesuffix(".exe")
        parts, shared = linked(build / f"{stem}.map", str(build.resolve()) + "/")
        if is_elf:
            machine, interpreter, needed = elf(data)
        else:
            (machine, needed), interpreter = pe(unpacked / inside), None
        check(f"{ref}: a program for {conf['target']}, as its headers say", conf["target"].startswith(machine + "-"),
              machine)
        compare(f"{ref}: the program, its SHA-256 and the project's version", component, {
            "type": ("application", "the package"), "name": (inside, "the package"),
            "version": (self.version, "the source tarball"), "license": (self.license, "the .debs' copyright file"),
            "hash SHA-256": (hashlib.sha256(data).hexdigest(), "the program in the package"),
            "vwc:target": (conf["target"], f"{build.name}/package.conf")})

        nested = component.get("components", [])
        statics = {(prop(c, "vwc:linkage"), prop(c, "vwc:debian-package")): c for c in nested}
        check(f"{ref}: each part listed once", len(statics) == len(nested))
        dynamic = {}
        for r in self.depends.get(ref, []):
            c = self.every.get(r)
            if c is not None and r not in {n.get("bom-ref") for n in nested}:
                dll = prop(c, "vwc:import-library") is not None
                dynamic[("dll", c.get("name")) if dll else (prop(c, "vwc:linkage"), prop(c, "vwc:debian-package"))] = c
                self.claimed.add(r)

        refs = self.library(f"{ref}: the flex engine", statics.pop(("static", flex), None), flex, set(), "static")
        # What the linker took, by the package that holds it.
        by_package, unowned = {}, []
        for path, name in sorted(parts):
            owners = self.dpkg.owners(path)
            if len(owners) != 1:
                unowned.append(f"{path}: {owners}")
            by_package.setdefault(owners[0] if owners else path, set()).add((os.path.normpath(path), name))
        check(f"{ref}: each of the {len(parts)} files the map names is held by one installed package", not unowned,
              unowned)
        for package, files in sorted(by_package.items()):
            refs += self.library(f"{ref}: what {package} gave it", statics.pop(("static", package), None),
                                 package, files, "static")
        for (linkage, package), c in statics.items():
            check(f"{ref}: {c.get('name')} ({package}, {linkage}) listed, but the map names nothing of it", False)

        # What it loads at run time.
        if is_elf:
            depends = self.control(package_file).get("Depends", "")
            for package, files in sorted(self.runtime(package_file, conf, interpreter, needed, shared).items()):
                name = package.split(":")[0]
                linked_with = sorted({self.dpkg.owner(path) or path for path, _ in files})
                more = {"vwc:linked-with": (", ".join(f"{p} {self.dpkg.versions.get(p)}" for p in linked_with),
                                            "dpkg, of the copy that the map names")}
                floor = ", ".join(d for d in depends.split(", ") if re.match(rf"{re.escape(name)}(:\S+)?( |$)", d))
                if floor:
                    more["vwc:debian-requires"] = (floor, f"{package_file.name}'s Depends")
                refs += self.library(f"{ref}: {package}, loaded at run time", dynamic.pop(("dynamic", package), None),
                                     package, files, "dynamic", **more)
        else:
            import_libraries = {os.path.basename(p).lower(): p for p, _ in parts if p.endswith(".a")}
            check(f"{ref}: imports DLLs, as objdump -p lists them: {', '.join(needed)}", needed)
            for dll in needed:
                c = dynamic.pop(("dll", dll), None)
                library = import_libraries.get(f"lib{dll.lower().removesuffix('.dll')}.a")
                package = self.dpkg.owner(library) if library else None
                if c is None:
                    check(f"{ref}: {dll}, loaded at run time, is not listed", False)
                    continue
                compare(f"{ref}: {dll}, loaded at run time", c, {
                    "type": ("library", "a part"), "name": (dll, "objdump -p"),
                    "version": (self.dpkg.versions.get(package), f"dpkg, of {package}, which holds its import library"),
                    "license": (upstream("dll", dll)[1], "upstreams.tsv"),
                    "vwc:linkage": ("dynamic", "objdump -p"),
                    "vwc:import-library": (library and os.path.normpath(library), "the map"),
                    "vwc:debian-package": (package, "dpkg")})
                refs.append(c["bom-ref"])
        for (linkage, package), c in dynamic.items():
            check(f"{ref}: {c.get('name')} ({package}) listed as loaded at run time, but it is not", False)
        self.expected_depends[ref] = sorted(refs)

    def packages(self):
        builds = sorted(p.parent for p in self.build.glob("*/package.conf"))
        made = {}
        for build in builds:
            for name in (build / "packages").read_text().split():
                made[name] = build
        packaged = sorted(n for n in self.sums if n != f"vwc-{self.version}.tar.gz")
        check(f"each package in {self.dist} was made in one of {self.build}'s folders", sorted(made) == packaged,
              (sorted(made), packaged))
        unpacked = {name: unpack(self.dist / name, self.scratch / name) for name in packaged}
        self.license, supplier = self.project_license()
        times = {int(p.stat().st_mtime) for name in packaged if name.endswith(".tar.gz")
                 for p in (self.scratch / name).rglob("*")}
        check("the portable tarballs' files all have one time", len(times) == 1, sorted(times))
        time = datetime.datetime.fromtimestamp(min(times), datetime.timezone.utc)
        self.metadata(self.license, supplier, time.strftime("%Y-%m-%dT%H:%M:%SZ"))

        flexes = {build: self.flex(build) for build in builds}
        for name in packaged:
            build = made.get(name)
            if build is None:
                continue
            conf = dict(re.findall(r"^(\w+)='([^']*)'$", (build / "package.conf").read_text(), re.M))
            programs = unpacked[name]
            listed = sorted(c["name"] for c in self.top[name].get("components", []))
            check(f"{name}: lists the programs it holds, {', '.join(programs)}", listed == programs, listed)
            check(f"{name}: holds vwc and vwc-tree",
                  sorted(os.path.basename(p).removesuffix(".exe") for p in programs) == ["vwc", "vwc-tree"], programs)
            for inside in programs:
                self.program(self.dist / name, inside, self.scratch / name, conf, build, flexes[build])
            self.expected_depends[name] = sorted(f"{name}/{p}" for p in programs)

    def dependencies(self):
        for ref, expected in sorted(self.expected_depends.items()):
            stated = sorted(self.depends.get(ref, []))
            check(f"{ref}: depends on its {len(expected)} parts, and on nothing else", stated == expected,
                  "; ".join(f"{label}: {', '.join(sorted(refs))}" for label, refs in
                            (("not listed", set(expected) - set(stated)), ("not its", set(stated) - set(expected)),
                             ("twice", {r for r in stated if stated.count(r) > 1})) if refs))
        others = sorted(set(self.depends) - set(self.expected_depends))
        check("no dependencies of anything else", not others, others)
        loose = sorted(c["bom-ref"] for c in self.bom["components"] if c.get("type") != "file"
                       and c["bom-ref"] not in self.claimed)
        check("each top-level part is loaded by a program", not loose, loose)

    def iconv(self):
        """No musl iconv member listed; none linked (nm on the unstripped portable programs)."""
        members = [c["name"] for c in walk(self.bom["components"]) if c.get("type") == "file"
                   and "iconv" in c["name"]]
        check("no program lists a musl iconv member", not members, members)
        for machine in ("x86_64", "aarch64"):
            for program in ("vwc", "vwc-tree"):
                unstripped = self.build / f"portable-{machine}" / program
                symbols = run(f"{machine}-linux-gnu-nm", str(unstripped))
                check(f"{unstripped}: nm lists {len(symbols.splitlines())} symbols, none of them iconv",
                      symbols and "iconv" not in symbols)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    # objdump's and dpkg's words as read here, whatever the checker's locale.
    os.environ["LC_ALL"] = "C"
    dist, build = Path(sys.argv[1]), Path(sys.argv[2])
    boms = sorted(dist.glob("vwc-*.cdx.json"))
    check(f"{dist} holds one bill of materials", len(boms) == 1, boms)
    with tempfile.TemporaryDirectory() as scratch:
        release = Release(dist, build, Path(scratch))
        release.files()
        release.packages()
        release.dependencies()
        release.iconv()
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed or not passed else 0)


main()
