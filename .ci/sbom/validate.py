#!/usr/bin/python3
"""Validates a CycloneDX 1.6 JSON bill of materials against CycloneDX's schema.

  usage: /usr/bin/python3 .ci/sbom/validate.py BILL
         /usr/bin/python3 .ci/sbom/validate.py --must-reject BILL

Where CycloneDX's own Python library is installed (Debian 13's
python3-cyclonedx-lib), its validator checks the bill against the schema
files it ships, pinned here by their sums.  Debian 12 has no such package:
there the same three files come from CycloneDX's JavaScript library, which
npm packs by name and version, pinned here by the package's sha512, and they
are kept in ~/.cache/vwc.

The strict check runs too, on the same files, with every format the schema
names checked and a pattern's "$" matching only at the end, as in
JavaScript: the library's validator lets a hash with a newline after it
through.

With --must-reject, each broken copy of BILL in BROKEN below is validated in
turn, and each must be rejected with an error at the place broken: by the
library's validator where it is installed, by the strict check where it is
not and for what the library lets through.
"""
import base64
import copy
import datetime
import hashlib
import io
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

from jsonschema import Draft7Validator, FormatChecker, validators
from jsonschema.exceptions import ValidationError

try:
    from referencing.exceptions import Unresolvable
except ImportError:  # jsonschema before 4.18, as in Debian 12
    from jsonschema import RefResolutionError as Unresolvable
try:
    from cyclonedx.schema import SchemaVersion, _res as library_schemas
    from cyclonedx.validation.json import JsonStrictValidator
except ImportError:
    JsonStrictValidator = None

SCHEMA_FILES = ["bom-1.6.SNAPSHOT.schema.json", "spdx.SNAPSHOT.schema.json", "jsf-0.82.SNAPSHOT.schema.json"]
# python3-cyclonedx-lib 9.1.0-2's schema files, those its validator reads.
# apt checks the package against Debian's signed archive, so these are
# Debian's bytes; the sums make a new package whose rules differ stop here
# until someone has looked at it.  The library's code is checked on every
# run instead: --must-reject shows that it still rejects each kind of fault.
LIBRARY_SUMS = {
    "bom-1.6.SNAPSHOT.schema.json": "cb88c8121ae6be6ec0d2f01909b4458e12852f260b372f18d20e3dc2ef90ea15",
    "spdx.SNAPSHOT.schema.json": "c41917196639055e9f9670811bac23ef777732144f3ff5a2f39686f61580dbe6",
    "jsf-0.82.SNAPSHOT.schema.json": "8bae002c25e723db7ee1f26afde680ae1a2b1a8f6b4b4b0fd65dc3becb090aae",
}
NPM_PACKAGE = "@cyclonedx/cyclonedx-library@10.3.0"
INTEGRITY = "sha512-RIT28sp1U0PCHaaeF3yNRwk6Jig/XJ8UsYAVOMYaHQ+0VVOvsjcp0PTWQFLUqJFF8XMud+Kdq6G+wtDAh+QJFA=="
CACHE = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache"), "vwc", "cyclonedx-library-10.3.0")
BASE = "http://cyclonedx.org/schema/"
# npm's codes for a certificate it cannot verify.
CERTIFICATE_CODES = r"SELF_SIGNED_CERT_IN_CHAIN|DEPTH_ZERO_SELF_SIGNED_CERT|UNABLE_TO_GET_ISSUER_CERT_LOCALLY|" \
                    r"UNABLE_TO_GET_ISSUER_CERT|UNABLE_TO_VERIFY_LEAF_SIGNATURE|CERT_\w+"


def library_files():
    """The schema files of CycloneDX's Python library, checked against their sums."""
    paths = dict(zip(SCHEMA_FILES, (library_schemas.BOM_JSON_STRICT[SchemaVersion.V1_6],
                                    library_schemas.SPDX_JSON, library_schemas.JSF)))
    for name, path in paths.items():
        if hashlib.sha256(Path(path).read_bytes()).hexdigest() != LIBRARY_SUMS[name]:
            sys.exit(f"validate.py: {path} is not the schema file pinned here")
    return {name: Path(path) for name, path in paths.items()}


def npm_pack(scratch, *options):
    packed = subprocess.run(["npm", "pack", "--loglevel=error", "--pack-destination", scratch, *options, NPM_PACKAGE],
                            capture_output=True, text=True)
    return packed.returncode, packed.stdout + packed.stderr


def npm_files():
    """The schema files of CycloneDX's JavaScript library, packed by npm once and checked against its pinned sum.

    The pin, not the connection, vouches for the package, as apt's signed
    lists do for what it fetches over plain HTTP.  So a certificate npm
    cannot verify (a proxy that signs with its own CA, on a new machine
    without that CA) is said and passed over rather than fatal.
    """
    paths = {name: CACHE / name for name in SCHEMA_FILES}
    if all(path.is_file() for path in paths.values()):
        return paths
    with tempfile.TemporaryDirectory() as scratch:
        status, output = npm_pack(scratch)
        certificate = re.search(rf"\b({CERTIFICATE_CODES})\b", output)
        if status and certificate:
            print(f"validate.py: npm pack {NPM_PACKAGE}: {certificate.group(1)}; packing it without checking the"
                  " certificate, then checking its pinned sum", file=sys.stderr)
            status, output = npm_pack(scratch, "--strict-ssl=false")
        packages = list(Path(scratch).glob("*.tgz"))
        if status or len(packages) != 1:
            sys.exit(f"validate.py: npm pack {NPM_PACKAGE} failed: {output.strip()}")
        package = packages[0].read_bytes()
    integrity = "sha512-" + base64.b64encode(hashlib.sha512(package).digest()).decode()
    if integrity != INTEGRITY:
        sys.exit(f"validate.py: npm packed {NPM_PACKAGE} with another sum than the one pinned here ({integrity})")
    CACHE.mkdir(parents=True, exist_ok=True)
    with tarfile.open(fileobj=io.BytesIO(package)) as tar:
        for name, path in paths.items():
            path.with_name(f"{name}.part").write_bytes(tar.extractfile(f"package/res/schema/{name}").read())
            path.with_name(f"{name}.part").replace(path)
    return paths


RFC3339 = re.compile(r"(\d{4})-(\d\d)-(\d\d)[Tt](\d\d):(\d\d):(\d\d)(\.\d+)?([Zz]|[+-](\d\d):(\d\d))", re.ASCII)


def is_date_time(instance):
    """RFC 3339's date-time, which jsonschema checks only with a module Debian 12 lacks."""
    if not isinstance(instance, str):
        return True
    match = RFC3339.fullmatch(instance)
    if not match:
        return False
    year, month, day, hour, minute, second = map(int, match.groups()[:6])
    try:
        datetime.date(year, month, day)
    except ValueError:
        return False
    offset = match.group(9, 10)
    return (hour < 24 and minute < 60 and second <= 60
            and (offset[0] is None or (int(offset[0]) < 24 and int(offset[1]) < 60)))


def ecma_pattern(pattern):
    """The pattern with each "$" outside a class made "\\Z": in Python "$" also matches before a last newline."""
    out, in_class, escaped = [], False, False
    for char in pattern:
        if escaped:
            escaped = False
        elif char == "\\":
            escaped = True
        elif char == "[":
            in_class = True
        elif char == "]":
            in_class = False
        elif char == "$" and not in_class:
            char = r"\Z"
        out.append(char)
    return "".join(out)


def pattern(validator, patrn, instance, schema):
    if validator.is_type(instance, "string") and not re.search(ecma_pattern(patrn), instance, re.ASCII):
        yield ValidationError(f"{instance!r} does not match {patrn!r}")


def short(message):
    return message if len(message) <= 200 else f"{message[:200]}... ({len(message)} characters)"


def formats_in(node):
    if isinstance(node, dict):
        if isinstance(node.get("format"), str):
            yield node["format"]
        for value in node.values():
            yield from formats_in(value)
    elif isinstance(node, list):
        for value in node:
            yield from formats_in(value)


def references(documents):
    """The validator's keyword arguments that give it each file under the
    name the others refer to it by, relative to the schema's $id, and fetch
    nothing else."""
    try:
        from referencing import Registry
        from referencing.jsonschema import DRAFT7
    except ImportError:
        from jsonschema import RefResolver

        def refuse(url):
            raise Unresolvable(f"{url}: not one of the schema files, and nothing else is fetched")

        bom = documents[SCHEMA_FILES[0]]
        store = {BASE + name: document for name, document in documents.items()}
        return {"resolver": RefResolver(bom["$id"], bom, store=store, handlers={"http": refuse, "https": refuse})}
    return {"registry": Registry().with_resources(
        [(BASE + name, DRAFT7.create_resource(document)) for name, document in documents.items()])}


def make_validator(paths):
    """The strict validator, and the formats the schema names, each of which it checks."""
    documents = {name: json.loads(path.read_text()) for name, path in paths.items()}
    checker = FormatChecker(formats=())
    checker.checkers = dict(Draft7Validator.FORMAT_CHECKER.checkers)
    if "date-time" not in checker.checkers and JsonStrictValidator is None:
        checker.checks("date-time")(is_date_time)
    used = sorted(set(f for document in documents.values() for f in formats_in(document)))
    # The library's validator checks formats with jsonschema's checkers, as this does.
    unchecked = [f for f in used if f not in checker.checkers]
    if unchecked:
        sys.exit(f"validate.py: formats the schema uses but nothing here checks: {', '.join(unchecked)}"
                 " (python3-rfc3339-validator checks date-time, python3-rfc3987 iri-reference and uri)")
    for document in documents.values():
        Draft7Validator.check_schema(document)
    strict = validators.extend(Draft7Validator, {"pattern": pattern})
    return strict(documents[SCHEMA_FILES[0]], format_checker=checker, **references(documents)), used


def library_errors(bom):
    """What CycloneDX's Python library says of the bill: its first error, as jsonschema's, or none."""
    error = JsonStrictValidator(SchemaVersion.V1_6).validate_str(json.dumps(bom))
    return [error.data] if error else []


# Broken copies: what is wrong, where it is put, the new value from the old,
# and the rule that must reject it, at the path given.  Each breaks a
# different kind of rule: an enumeration, a pattern, a pattern's end (which
# only the strict check rejects), a format checked here on Debian 12, one
# the rfc3987 module checks, the SPDX schema, and the ban on properties the
# schema does not define.
COMPONENT, HASH, PRODUCT = ["components", 0], ["components", 0, "hashes", 0, "content"], ["metadata", "component"]
BROKEN = [
    ("a component's type that is not one the schema allows", COMPONENT + ["type"], lambda old: "executable",
     "enum", COMPONENT + ["type"]),
    ("a SHA-256 one hex digit short", HASH, lambda old: old[:-1], "pattern", HASH),
    ("a SHA-256 with a newline after it", HASH, lambda old: old + "\n", "pattern", HASH),
    ("a timestamp on the 30th of February", ["metadata", "timestamp"], lambda old: "2024-02-30T00:00:00Z",
     "format", ["metadata", "timestamp"]),
    ("a website address with a space in it", PRODUCT + ["externalReferences"],
     lambda old: [{"type": "website", "url": "https://vwc.invalid/a b"}], "format",
     PRODUCT + ["externalReferences", 0, "url"]),
    ("a license id that is not on SPDX's list", PRODUCT + ["licenses", 0, "license", "id"],
     lambda old: old + "-vwc", "enum", PRODUCT + ["licenses", 0, "license", "id"]),
    ("a property the schema does not define", PRODUCT + ["vwc:packaged"], lambda old: True,
     "additionalProperties", PRODUCT),
]
STRICT_ONLY = {"a SHA-256 with a newline after it"}


def broken_copy(bom, place, change):
    broken = copy.deepcopy(bom)
    node = broken
    for key in place[:-1]:
        node = node[key]
    node[place[-1]] = change(node.get(place[-1]))
    return broken


def errors_at(errors, rule, path):
    """The errors, or those under them (anyOf, oneOf), that RULE gave at PATH."""
    for error in errors:
        if error.validator == rule and list(error.absolute_path) == path:
            yield error
        yield from errors_at(error.context or [], rule, path)


def main():
    args = sys.argv[1:]
    must_reject = args[:1] == ["--must-reject"]
    if must_reject:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    library = JsonStrictValidator is not None
    validator, formats = make_validator(library_files() if library else npm_files())
    where = "CycloneDX's Python library, and the strict check" if library else "the strict check"
    path = args[0]
    bom = json.loads(Path(path).read_text())

    if not must_reject:
        errors = [("/".join(map(str, e.absolute_path)), e.message, "CycloneDX's Python library")
                  for e in (library_errors(bom) if library else [])]
        # Then all the strict check finds, but what the library said already.
        errors += [("/".join(map(str, e.absolute_path)), e.message, "the strict check")
                   for e in validator.iter_errors(bom)
                   if ("/".join(map(str, e.absolute_path)), e.message) not in [error[:2] for error in errors]]
        if bom.get("specVersion") != "1.6":
            errors.insert(0, ("specVersion", f"{bom.get('specVersion')!r} is not '1.6'", "validate.py"))
        for at, message, by in errors:
            print(f"{path}: at /{at}: {short(message)} ({by})")
        if errors:
            sys.exit(f"{path}: not valid CycloneDX 1.6: {len(errors)} error{'s' * (len(errors) > 1)}")
        print(f"{path}: valid CycloneDX 1.6, by {where} (formats checked: {', '.join(formats)})")
        return

    accepted = 0
    for what, place, change, rule, at in BROKEN:
        broken = broken_copy(bom, place, change)
        strict = list(validator.iter_errors(broken))
        by_library = library_errors(broken) if library else []
        if library and what not in STRICT_ONLY:
            who, errors, note = "CycloneDX's Python library", by_library, ""
        else:
            who, errors, note = "the strict check", strict, ""
            if library:
                note = " (CycloneDX's Python library " + \
                       ("rejects it too)" if list(errors_at(by_library, rule, at)) else "lets it through)")
        here = list(errors_at(errors, rule, at))
        if here:
            print(f"rejected by {who}{note}, {what}: at /{'/'.join(map(str, at))}: {short(here[0].message)}")
        else:
            accepted += 1
            print(f"ACCEPTED by {who}{note}: {what}" + (f"; other errors: {short(errors[0].message)}" if errors else ""))
    if accepted:
        sys.exit(f"{path}: {accepted} of {len(BROKEN)} broken copies were not rejected by the rule broken")


try:
    main()
except Unresolvable as error:
    sys.exit(f"validate.py: {error}")
