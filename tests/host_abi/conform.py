#!/usr/bin/env python3
"""Ties our host/ declarations to the host's binary interface.

    conform.py layout   --source ROOT --work DIR   # step 1: layout and values by name
    conform.py lowering --source ROOT --work DIR   # step 2: clang (MSVC) against mingw GCC

Step 1 compiles host/ for the MSVC x64 target (the host is built with MSVC)
together with a probe generated from the declarations themselves, reads the
vftable and record dumps and the constants of the IR, and compares them with
the host's tables in expected/. Step 2 compiles one wrapper per declared call
with both compilers and compares how each lowers it. Either exits 1 on any
difference and prints each one."""
import argparse
import json
import os
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HEADERS = ["types.hpp", "objects.hpp", "events.hpp", "exports.hpp", "imgui_table.hpp"]
CLANG = os.environ.get("ORVANE_CLANGXX", "clang++")
GCC = os.environ.get("ORVANE_MINGW_GXX", "x86_64-w64-mingw32-g++-posix")
# The headers' own static_asserts are set aside so that a broken layout is
# reported field by field here instead of stopping the compile.
NO_ASSERTS = ["-Dstatic_assert(...)=", "-Wno-keyword-macro"]
MSVC_FLAGS = ["--target=x86_64-pc-windows-msvc", "-std=c++20", "-nostdinc++", "-isystem",
              os.path.join(HERE, "shim")] + NO_ASSERTS

CLASS_TEXT = {
    "void": "nothing", "ptr": "a pointer", "bool": "bool", "f32": "float", "f64": "double",
    "i8": "1-byte int", "i16": "2-byte int", "i32": "4-byte int/enum", "i64": "8-byte int",
    "rec1": "1-byte struct", "rec2": "2-byte struct", "rec4": "4-byte struct",
    "rec8": "8-byte struct (handle) in a register", "copy": "struct by copy",
    "class": "class by value",
}


# ---- shared: tables, name map, compiling ------------------------------------

def tsv(name):
    out = []
    with open(os.path.join(HERE, "expected", name), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            out.append(line.rstrip("\n").split("\t"))
    return out


def name_map():
    """Our qualified name (scope or scope::member) -> the host's name, '-' for ours only."""
    out = {}
    with open(os.path.join(HERE, "names.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                ours, theirs = line.split()
                out[ours] = theirs
    return out


def run(cmd, cwd=None):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if p.returncode != 0:
        sys.stderr.write(p.stderr)
        raise SystemExit("compile failed: " + " ".join(cmd))
    return p.stdout


def header_includes(source):
    return "".join('#include "host/%s"\n' % h for h in HEADERS
                   if os.path.exists(os.path.join(source, "host", h)))


def camel(name):
    return "".join(p[:1].upper() + p[1:] for p in name.split("_") if p)


# ---- our declarations, read from clang's AST --------------------------------

class Decls:
    def __init__(self):
        self.records = {}     # qname -> dict(fields, bases, methods, file, kind)
        self.enums = {}       # qname -> [names]  (enums and namespaces of constants)
        self.traits = []      # (template qname, enum qname, value, alias name)
        self.aliases = {}     # qname -> function pointer alias (candidate exports)
        self.functions = {}   # qname -> type of a declared host export function
        self.order = []       # record qnames in declaration order


def is_fnptr(qual):
    return bool(re.search(r"\(\*\)\s*\(", qual))


def is_padding(name):
    return bool(re.match(r"_?(pad|reserved|unused)", name, re.I))


def table_entries(rec):
    """The function pointer members of a table of them (padding aside), or []."""
    if rec["methods"]:
        return []
    entries = [f for f in rec["fields"] if not is_padding(f["name"])]
    return entries if entries and all(is_fnptr(f["type"]) for f in entries) else []


def read_decls(source, work):
    src = os.path.join(work, "decls.cpp")
    with open(src, "w") as f:
        f.write(header_includes(source))
    ast = json.loads(run([CLANG] + MSVC_FLAGS + ["-I", source, "-fsyntax-only", "-Xclang",
                                                   "-ast-dump=json", src]))
    d = Decls()
    ours = os.path.join(os.path.realpath(source), "host") + os.sep
    cur_file = [None]

    def in_ours(n):
        loc = n.get("loc", {})
        f = loc.get("file") or loc.get("spellingLoc", {}).get("file") or loc.get("expansionLoc", {}).get("file")
        if f:
            cur_file[0] = os.path.realpath(f)
        return cur_file[0] is not None and cur_file[0].startswith(ours)

    def record(n, q):
        rec = {"fields": [], "bases": [b["type"]["qualType"] for b in n.get("bases", [])],
               "methods": [], "names": {}, "tag": n.get("tagUsed")}
        for c in n.get("inner", []):
            k = c.get("kind")
            if k == "FieldDecl":
                rec["fields"].append(field(c))
            elif k == "CXXMethodDecl":
                rec["names"][c["name"]] = rec["names"].get(c["name"], 0) + 1
                if c.get("virtual"):
                    params = [p for p in c.get("inner", []) if p.get("kind") == "ParmVarDecl"]
                    rec["methods"].append({"name": c["name"], "type": c["type"]["qualType"],
                                           "nparams": len(params)})
            elif k == "CXXDestructorDecl" and c.get("virtual"):
                rec["methods"].append({"name": "~", "type": "", "nparams": 0})
        # Anonymous members refer to the records declared just before them.
        anon = [c for c in n.get("inner", []) if c.get("kind") == "CXXRecordDecl"
                and not c.get("isImplicit") and c.get("completeDefinition")]
        by_id = {c["id"]: c for c in anon}
        for fdesc in rec["fields"]:
            t = fdesc.pop("node")
            target = anonymous_target(t, by_id, anon)
            if target is not None:
                fdesc["sub"] = record(target, None)["fields"]
        if q is not None:
            d.records[q] = rec
            d.order.append(q)
        return rec

    def anonymous_target(fieldnode, by_id, anon):
        qual = fieldnode["type"]["qualType"]
        if "(anonymous" in qual or "(unnamed" in qual or "anonymous " in qual:
            m = re.search(r"at (.*?):(\d+):(\d+)\)", qual)
            for c in anon:
                if m and str(c.get("loc", {}).get("line")) == m.group(2) and \
                        str(c.get("loc", {}).get("col")) == m.group(3):
                    return c
            # Fall back on the last anonymous record declared before the field.
            before = [c for c in anon if c["id"] < fieldnode["id"]] if anon else []
            return before[-1] if before else None
        return None

    def field(c):
        return {"name": c.get("name", ""), "type": c["type"]["qualType"], "node": c,
                "bits": bool(c.get("isBitfield"))}

    def walk(n, scope):
        for c in n.get("inner", []):
            k = c.get("kind")
            if k == "NamespaceDecl":
                in_ours(c)
                walk(c, scope + [c["name"]])
                continue
            if k == "LinkageSpecDecl":
                walk(c, scope)
                continue
            if not in_ours(c) or c.get("isImplicit"):
                continue
            name = c.get("name")
            q = "::".join(scope + [name]) if name else None
            if k == "CXXRecordDecl" and c.get("completeDefinition") and name:
                record(c, q)
                # Nested named records are records too.
                walk_nested(c, q)
            elif k == "EnumDecl" and name:
                d.enums[q] = [e["name"] for e in c.get("inner", []) if e.get("kind") == "EnumConstantDecl"]
            elif k == "VarDecl" and c.get("constexpr") and scope and not re.match(r"k[A-Z]", name) and \
                    re.search(r"int|long|short|char|size_t", c["type"]["qualType"]):
                d.enums.setdefault("::".join(scope), []).append(name)
            elif k == "FunctionDecl" and name and name.startswith("ReShade"):
                d.functions[q] = c["type"]["qualType"]
            elif k == "LinkageSpecDecl":
                walk(c, scope)
            elif k in ("TypeAliasDecl", "TypedefDecl") and name and is_fnptr(c["type"]["qualType"]):
                d.aliases[q] = c["type"]["qualType"]
            elif k == "ClassTemplateDecl":
                parm = next((p for p in c.get("inner", []) if p.get("kind") == "NonTypeTemplateParmDecl"), None)
                if parm is not None:
                    d.traits.append((q, parm["type"]["qualType"], None, None))
            elif k == "ClassTemplateSpecializationDecl" and c.get("completeDefinition"):
                arg = next((a for a in c.get("inner", []) if a.get("kind") == "TemplateArgument"), None)
                alias = next((a for a in c.get("inner", []) if a.get("kind") in ("TypeAliasDecl", "TypedefDecl")
                              and a.get("name")), None)
                if arg is not None and "value" in arg and alias is not None:
                    d.traits.append((q, None, int(arg["value"]), (alias["name"], alias["type"]["qualType"])))

    def walk_nested(n, q):
        for c in n.get("inner", []):
            if c.get("kind") == "CXXRecordDecl" and c.get("name") and c.get("completeDefinition") \
                    and not c.get("isImplicit"):
                record(c, q + "::" + c["name"])

    walk(ast, [])
    # Fold the template declarations and their specializations together.
    params = {q: t for q, t, v, a in d.traits if t is not None}
    d.traits = [(q, params.get(q), v, a) for q, t, v, a in d.traits if t is None and q in params]
    return d


def named_record(decls, qual):
    """Our record a field's type names (not arrays or pointers), or None."""
    t = re.sub(r"\b(const|volatile|struct|class|union)\b", "", qual).strip()
    if not re.fullmatch(r"[\w:]+", t):
        return None
    if t in decls.records:
        return t
    return next((q for q in decls.order if q.endswith("::" + t)), None)


def field_paths(fields, prefix="", decls=None, nested=False, depth=0):
    """(path, bitfield, nested) of every field: named members of unnamed record
    type are expanded and anonymous members are transparent, as the host's
    tables list them; members of a named record type are expanded too, marked
    nested (the host's tables list those only where the type is unnamed)."""
    out = []
    for f in fields:
        path = prefix + f["name"] if f["name"] else prefix.rstrip(".") if prefix else ""
        if f["name"]:
            out.append((path, f["bits"], nested))
        if "sub" in f:
            out += field_paths(f["sub"], (path + ".") if f["name"] else prefix, decls, nested, depth)
        elif decls is not None and f["name"] and depth < 4:
            r = named_record(decls, f["type"])
            if r is not None and not decls.records[r]["methods"]:
                out += field_paths(all_fields(decls, r), path + ".", decls, True, depth + 1)
    return out


def all_fields(decls, q):
    rec = decls.records[q]
    out = []
    for b in rec["bases"]:
        if b in decls.records:
            out += all_fields(decls, b)
    return out + rec["fields"]


def record_paths(decls, q):
    """Field paths of a record, its bases' first (the host lists them flat)."""
    return field_paths(all_fields(decls, q), decls=decls)


# ---- the names: ours against the host's ----------------------------------------

class Names:
    def __init__(self, exp):
        self.map = name_map()
        self.host_enums = {}
        for e, n, v in exp["enums"]:
            self.host_enums.setdefault(e, {})[n] = int(v)
        self.host_records = {r[0]: r for r in exp["records"]}
        self.host_ifaces = {r[0]: r for r in exp["interfaces"]}

    def scope(self, q, pool):
        """The host name of our scope q among the names in pool, '-' for ours only, or None."""
        if q in self.map:
            return self.map[q]
        short = q.split("::")[-1]
        for cand in (short, "ImGui" + camel(short) + "_", "ImGui" + camel(short), "Im" + camel(short)):
            if cand in pool:
                return cand
        return None

    def member(self, q, name, pool, host_scope=""):
        key = q + "::" + name
        if key in self.map:
            return self.map[key]
        cands = [name, camel(name), name.upper()]
        if host_scope.endswith("_"):
            cands = [host_scope + c for c in cands] + cands
        for c in cands:
            if c in pool:
                return c
        return None


# ---- step 1: the probe --------------------------------------------------------

# Type traits both generated files share (the MSVC-target compile has no C++ library).
TRAITS = r"""
namespace tr {
template <class T> struct nt { using t = T; };
template <class T> struct nt<T&> { using t = T; };
template <class T> struct nt<T&&> { using t = T; };
template <class T> constexpr bool is_ref = false;
template <class T> constexpr bool is_ref<T&> = true;
template <class T> constexpr bool is_ref<T&&> = true;
template <class T> constexpr bool is_ptr = false;
template <class T> constexpr bool is_ptr<T*> = true;
template <class T> constexpr bool is_ptr<T* const> = true;
template <class A, class B> constexpr bool same = false;
template <class A> constexpr bool same<A, A> = true;
template <class T> struct ncv { using t = T; };
template <class T> struct ncv<const T> { using t = T; };
template <class T> struct ncv<volatile T> { using t = T; };
template <class T> struct ncv<const volatile T> { using t = T; };
template <class... A> struct list {};
template <unsigned I, class L> struct at;
template <class H, class... T> struct at<0, list<H, T...>> { using t = H; };
template <unsigned I, class H, class... T> struct at<I, list<H, T...>> { using t = typename at<I - 1, list<T...>>::t; };
template <class F> struct fn;
template <class R, class... A> struct fn<R(A...)> { using r = R; using a = list<A...>; static constexpr bool var = false; };
template <class R, class... A> struct fn<R(A..., ...)> : fn<R(A...)> { static constexpr bool var = true; };
template <class R, class... A> struct fn<R(A...) noexcept> : fn<R(A...)> {};
template <class R, class... A> struct fn<R (*)(A...)> : fn<R(A...)> {};
template <class R, class... A> struct fn<R (*)(A..., ...)> : fn<R(A..., ...)> {};
template <class R, class... A> struct fn<R (*)(A...) noexcept> : fn<R(A...)> {};
template <class R, class C, class... A> struct fn<R (C::*)(A...)> : fn<R(A...)> {};
template <class R, class C, class... A> struct fn<R (C::*)(A...) const> : fn<R(A...)> {};
template <class R, class C, class... A> struct fn<R (C::*)(A...) noexcept> : fn<R(A...)> {};
template <class R, class C, class... A> struct fn<R (C::*)(A...) const noexcept> : fn<R(A...)> {};
template <class F> using ret = typename fn<F>::r;
template <class F, unsigned I> using arg = typename at<I, typename fn<F>::a>::t;
}  // namespace tr
"""

PROBE_PRELUDE = TRAITS + r"""
namespace probe {
// ABI class codes: 0 void, 1 pointer/reference, 2 bool, 3 float, 4 double,
// 10+size integer or enum, 100+size record by value.
template <class T> constexpr long long cls() {
  using U = typename tr::ncv<T>::t;
  if constexpr (tr::is_ptr<T> || tr::is_ref<T>) return 1;
  else if constexpr (tr::same<U, void>) return 0;
  else if constexpr (tr::same<U, bool>) return 2;
  else if constexpr (tr::same<U, float>) return 3;
  else if constexpr (tr::same<U, double>) return 4;
  else if constexpr (__is_class(U) || __is_union(U)) return 100 + sizeof(U);
  else return 10 + sizeof(U);
}
template <class T> T mk();
}  // namespace probe
"""


def trait_type(tq, et, v, alias):
    return "%s<static_cast<%s>(%d)>::%s" % (tq, et, v, alias)


def member_pointer(q, m, rec, aliases):
    """The type of a pointer to the virtual method; when its name is overloaded,
    spelled from the declaration by an alias added to aliases."""
    if rec["names"].get(m["name"], 0) <= 1:
        return "decltype(&%s::%s)" % (q, m["name"])
    alias = "method_type_%d" % (len(aliases) + 1)
    ns = "::".join(q.split("::")[:-1])
    aliases.append("namespace %s { using %s = %s; }" % (ns, alias, m["type"]) if ns
                   else "using %s = %s;" % (alias, m["type"]))
    return "%s%s %s::*" % ((ns + "::") if ns else "", alias, q)


class Probe:
    def __init__(self):
        self.lines = []
        self.keys = {}  # probe symbol -> meaning
        self.n = 0

    def const(self, meaning, expr):
        self.n += 1
        sym = "P_%d" % self.n
        self.keys[sym] = meaning
        self.lines.append('extern "C" const long long %s = (long long)(%s);' % (sym, expr))
        return sym

    def fn_classes(self, key, ftype, nparams):
        self.const(key + ("ret",), "probe::cls<tr::ret<%s>>()" % ftype)
        self.const(key + ("variadic",), "tr::fn<%s>::var" % ftype)
        for i in range(nparams):
            self.const(key + ("arg", i), "probe::cls<tr::arg<%s, %d>>()" % (ftype, i))


def split_top(text):
    """Comma-separated parts of a type list, commas inside brackets kept."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "(<[":
            depth += 1
        elif ch in ")>]":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def count_params(qual):
    """Parameters of a function or function pointer type as clang prints it."""
    m = re.search(r"\(\*\)\s*\((.*)\)\s*(noexcept)?\s*$", qual) or re.search(r"^[^(]*\((.*)\)", qual)
    inner = re.sub(r",\s*\.\.\.$", "", m.group(1).strip() if m else "")
    return 0 if inner in ("", "void", "...") else len(split_top(inner))


def build_probe(source, decls, work):
    p = Probe()
    body = []
    ns_aliases = []
    for q in decls.order:
        rec = decls.records[q]
        if rec["methods"]:
            p.const(("iface_size", q), "sizeof(%s)" % q)
            for m in rec["methods"]:
                if m["name"] == "~":
                    continue
                ftype = member_pointer(q, m, rec, ns_aliases)
                p.fn_classes(("method", q, m["name"]), ftype, m["nparams"])
                args = ", ".join("probe::mk<tr::arg<%s, %d>>()" % (ftype, i) for i in range(m["nparams"]))
                body.append("extern \"C\" void probe_call_%d(%s* o) { o->%s(%s); }" % (p.n, q, m["name"], args))
            continue
        fields = record_paths(decls, q)
        if table_entries(rec):
            p.const(("rec_size", q), "sizeof(%s)" % q)
            for f in table_entries(rec):
                p.const(("entry_off", q, f["name"]), "__builtin_offsetof(%s, %s)" % (q, f["name"]))
                p.fn_classes(("entry", q, f["name"]), "decltype(%s::%s)" % (q, f["name"]),
                             count_params(f["type"]))
            continue
        p.const(("rec_size", q), "sizeof(%s)" % q)
        p.const(("rec_align", q), "alignof(%s)" % q)
        for path, bits, _ in fields:
            if not bits:
                p.const(("field_off", q, path), "__builtin_offsetof(%s, %s)" % (q, path))
                p.const(("field_size", q, path), "sizeof(((%s*)nullptr)->%s)" % (q, path))
    for q, names in decls.enums.items():
        for n in names:
            p.const(("value", q, n), "%s::%s" % (q, n))
    for tq, et, v, (alias, qual) in decls.traits:
        p.fn_classes(("event", tq, v), trait_type(tq, et, v, alias), count_params(qual))
    for q, qual in decls.aliases.items():
        p.fn_classes(("alias", q), q, count_params(qual))
    for q, qual in decls.functions.items():
        p.fn_classes(("alias", q), "decltype(&%s)" % q, count_params(qual))
    src = os.path.join(work, "probe.cpp")
    with open(src, "w") as f:
        f.write(header_includes(source) + PROBE_PRELUDE + "\n".join(ns_aliases) + "\n" +
                "\n".join(p.lines) + "\n" + "\n".join(body) + "\n")
    return src, p


def compile_probe(source, src, work, extra=""):
    ll = os.path.join(work, "probe%s.ll" % extra)
    dump = run([CLANG] + MSVC_FLAGS + ["-I", source, "-S", "-emit-llvm", "-o", ll, "-Xclang",
                                         "-fdump-vtable-layouts", "-Xclang", "-fdump-record-layouts",
                                         "-Wno-invalid-offsetof", src])
    values = {}
    with open(ll) as f:
        for line in f:
            m = re.match(r'@"?(P_\d+)"? = .*constant i64 (-?\d+)', line)
            if m:
                values[m.group(1)] = int(m.group(2))
    return values, dump


def parse_vtables(dump):
    """Class qname -> {method name: slot} of the methods each class declares."""
    out, cur = {}, None
    for line in dump.splitlines():
        m = re.match(r"VFTable indices for '(.*)' \(\d+ entr", line)
        if m:
            cur = out.setdefault(m.group(1), {})
            continue
        m = re.match(r"\s+(\d+) \| (.*)$", line)
        if m and cur is not None:
            sig = m.group(2)
            name = re.search(r"(~?\w+)\(", sig.split(" [")[0])
            if name:
                cur[name.group(1) if not name.group(1).startswith("~") else "~"] = int(m.group(1))
            continue
        cur = None if not line.strip() else cur
    return out


def parse_bitfields(dump):
    """(record qname, field) -> (bit offset, width) of every bit-field."""
    out, rec = {}, None
    for line in dump.splitlines():
        m = re.match(r"\s+(\d+)(?::(\d+)-(\d+))? \|( *)(.*)$", line)
        if not m:
            continue
        depth = len(m.group(4))
        if depth == 1 and m.group(2) is None and re.match(r"(struct|class|union) ", m.group(5)):
            rec = m.group(5).split(" ", 1)[1].strip()
            continue
        if m.group(2) is not None and rec:
            name = m.group(5).split()[-1]
            lo, hi = int(m.group(2)), int(m.group(3))
            out[(rec, name)] = (int(m.group(1)) * 8 + lo, hi - lo + 1)
    return out


def cls_name(code, returned=False):
    if code == 0:
        return "void"
    if code == 1:
        return "ptr"
    if code in (2, 3, 4):
        return {2: "bool", 3: "f32", 4: "f64"}[code]
    if 10 < code < 100:
        return "i%d" % ((code - 10) * 8)
    size = code - 100
    if returned:
        return "class"
    return "rec%d" % size if size in (1, 2, 4, 8) else "copy"


def describe(ret, params):
    return "%s (%s)" % (ret, ", ".join(params) if params else "")


def compare_call(where, ours_ret, ours_params, host_ret, host_params, out_ptr, host_type, report):
    """One call's classes against the host's; a class return must take the result pointer."""
    hp = [] if host_params == "-" else host_params.split(",")
    if host_ret == "class" and out_ptr:
        if ours_ret == "class":
            report("%s: class return: ours returns the class by value, the host's (%s) returns it"
                   " through a hidden pointer; declare it returning a pointer and taking the result"
                   " pointer first" % (where, host_type))
            return
        if ours_ret == "ptr" and ours_params[:1] == ["ptr"] and ours_params[1:] == hp:
            return
        report("%s: ours %s, host's %s (%s): a class return needs the result pointer spelled out"
               % (where, describe(ours_ret, ours_params), describe("class", hp), host_type))
        return
    if host_ret == "class" and ours_ret == "ptr" and ours_params[:1] == ["ptr"] and ours_params[1:] == hp:
        return  # the hidden pointer spelled out: the same lowering
    if ours_ret != host_ret or ours_params != hp:
        report("%s: ours %s, host's %s (%s)" % (where, describe(ours_ret, ours_params),
                                                describe(host_ret, hp), host_type))


class Report:
    def __init__(self):
        self.sections = {}
        self.order = []

    def section(self, name):
        if name not in self.sections:
            self.sections[name] = {"checked": 0, "diffs": []}
            self.order.append(name)
        s = self.sections[name]

        def add(text):
            s["diffs"].append(text)
        return s, add

    def print(self, title):
        total = 0
        for name in self.order:
            s = self.sections[name]
            for d in s["diffs"]:
                print("DIFF %s: %s" % (name, d))
            total += len(s["diffs"])
        print("---- %s summary" % title)
        for name in self.order:
            s = self.sections[name]
            print("  %-28s %4d checked, %3d differ" % (name, s["checked"], len(s["diffs"])))
        print("%s: %s" % (title, "FAIL, %d differences" % total if total else "OK"))
        return total


def step_layout(source, work):
    exp = {k: tsv(k + ".tsv") for k in ("enums", "records", "fields", "interfaces", "methods",
                                         "events", "imgui_table", "exports")}
    names = Names(exp)
    decls = read_decls(source, work)
    src, probe = build_probe(source, decls, work)
    values, dump = compile_probe(source, src, work)
    val = {probe.keys[s]: v for s, v in values.items()}
    vt = parse_vtables(dump)
    bitfields = parse_bitfields(dump)
    rep = Report()

    def classes_of(key, n):
        ret = cls_name(val[key + ("ret",)], True)
        params = [cls_name(val[key + ("arg", i)]) for i in range(n)]
        if val[key + ("variadic",)]:
            params.append("...")
        return ret, params

    # Interfaces and their methods.
    host_methods = {}
    for iface, slot, meth, const, ret, params, out_ptr, htype in exp["methods"]:
        host_methods.setdefault(iface, {})[meth] = (int(slot), ret, params, int(out_ptr), htype)
    host_base = {r[0]: r[1] for r in exp["interfaces"]}
    s, report = rep.section("interfaces")
    for q in decls.order:
        rec = decls.records[q]
        if not rec["methods"]:
            continue
        s["checked"] += 1
        h = names.scope(q, host_base)
        if h == "-":
            continue
        if h is None:
            report("%s: not one of the host's interfaces (%s)" % (q, ", ".join(host_base)))
            continue
        bases = rec["bases"]
        ours_base = names.scope(bases[0], host_base) if bases else "-"
        if len(bases) > 1 or (ours_base or bases[0]) != host_base[h]:
            report("%s (host %s): derives from %s, the host's from %s"
                   % (q, h, ", ".join(bases) or "nothing", host_base[h]))
        if val[("iface_size", q)] != 8:
            report("%s: %d bytes, the host's interfaces are 8 (the vftable pointer alone)"
                   % (q, val[("iface_size", q)]))
        seen = set()
        for m in rec["methods"]:
            where = "%s::%s" % (q, m["name"])
            if m["name"] == "~":
                report("%s: a virtual destructor; MSVC gives it one slot, GCC two" % q)
                continue
            s["checked"] += 1
            if m["name"] in seen:
                report("%s: a virtual overload; MSVC and GCC order overloads differently" % where)
            seen.add(m["name"])
            hm = names.member(q, m["name"], host_methods[h])
            if hm is None or hm not in host_methods[h]:
                report("%s: not a method of the host's %s" % (where, h))
                continue
            slot, hret, hparams, out_ptr, htype = host_methods[h][hm]
            ours_slot = vt.get(q, {}).get(m["name"])
            if ours_slot != slot:
                report("%s: slot %s, the host's %s::%s is slot %d" % (where, ours_slot, h, hm, slot))
            ret, params = classes_of(("method", q, m["name"]), m["nparams"])
            compare_call("%s (slot %d)" % (where, slot), ret, params, hret, hparams, out_ptr, htype, report)

    # Records and their fields.
    host_fields = {}
    for r, f, off, size, t in exp["fields"]:
        host_fields.setdefault(r, {})[f] = (off, size, t)
    s, report = rep.section("records")
    for q in decls.order:
        rec = decls.records[q]
        if rec["methods"] or ("rec_align", q) not in val:
            continue
        s["checked"] += 1
        h = names.scope(q, names.host_records)
        if h == "-":
            continue
        if h is None:
            if "::".join(q.split("::")[:-1]) not in decls.records:
                report("%s: not one of the host's records" % q)
            continue
        _, hsize, halign, kind = names.host_records[h]
        size, align = val[("rec_size", q)], val[("rec_align", q)]
        partial = kind == "imgui"
        if size != int(hsize):
            report("%s (host %s): %d bytes, the host's %s" % (q, h, size, hsize))
        if align != int(halign):
            report("%s (host %s): aligned to %d, the host's to %s" % (q, h, align, halign))
        hf = host_fields.get(h, {})
        declared = set()
        for path, bits, nested in record_paths(decls, q):
            hpath = map_path(names, q, path, hf, h)
            if is_padding(path.split(".")[-1]) or (nested and hpath is None):
                continue
            s["checked"] += 1
            if hpath is None:
                report("%s.%s: not a field of the host's %s" % (q, path, h))
                continue
            declared.add(hpath)
            hoff, hsz, htype = hf[hpath]
            if bits:
                got = bitfields.get((q, path.split(".")[-1]))
                hb = re.fullmatch(r"(\d+):(\d+)-(\d+)", hoff)
                want = (int(hb.group(1)) * 8 + int(hb.group(2)), int(hb.group(3)) - int(hb.group(2)) + 1) if hb else None
                if got != want:
                    report("%s.%s: bits %s, the host's %s.%s bits %s" % (q, path, got, h, hpath, want))
                continue
            off, fsz = val[("field_off", q, path)], val[("field_size", q, path)]
            if str(off) != hoff or str(fsz) != hsz:
                report("%s.%s: offset %d size %d, the host's %s.%s offset %s size %s (%s)"
                       % (q, path, off, fsz, h, hpath, hoff, hsz, htype))
        if not partial and kind != "handle":
            for hpath in hf:
                if hpath not in declared and "." not in hpath:
                    report("%s: lacks the host's field %s.%s" % (q, h, hpath))

    # Enumerations and the constants standing in for them.
    s, report = rep.section("values")
    for q, members in decls.enums.items():
        h = names.scope(q, names.host_enums)
        if h == "-":
            continue
        if h is None:
            s["checked"] += 1
            if q.count("::") >= 1 and "::" in q and q.split("::")[-1] not in ("exports",):
                report("%s: not one of the host's enumerations" % q)
            continue
        for n in members:
            s["checked"] += 1
            hn = names.member(q, n, names.host_enums[h], h)
            v = val[("value", q, n)]
            if hn == "-":
                continue
            if hn is None:
                report("%s::%s = %d: no such name in the host's %s" % (q, n, v, h))
            elif v != names.host_enums[h][hn]:
                report("%s::%s: %d (0x%X), the host's %s::%s is %d (0x%X)"
                       % (q, n, v, v & 0xFFFFFFFFFFFFFFFF, h, hn, names.host_enums[h][hn],
                          names.host_enums[h][hn] & 0xFFFFFFFFFFFFFFFF))

    # Events: ids and callback types.
    s, report = rep.section("events")
    host_events = {int(r[0]): r for r in exp["events"]}
    ev_enum = next((q for q in decls.enums if names.scope(q, names.host_enums) == "addon_event"), None)
    for tq, et, v, (alias, qual) in decls.traits:
        if names.scope(et, names.host_enums) != "addon_event":
            continue
        s["checked"] += 1
        name = next((n for n in decls.enums.get(et, []) if val.get(("value", et, n)) == v), str(v))
        where = "event %s (%d)" % (name, v)
        if v not in host_events:
            report("%s: no host event has this id" % where)
            continue
        _, hname, hret, hparams, htype = host_events[v]
        hn = names.member(et, name, {hname: 0}) if name != str(v) else None
        if hn != hname:
            report("%s: the host's event %d is %s" % (where, v, hname))
        ret, params = classes_of(("event", tq, v), count_params(qual))
        compare_call(where, ret, params, hret, hparams, 0, htype, report)
    if ev_enum is None:
        s["checked"] += 1
        report("no enumeration of ours maps to the host's addon_event")

    # The ImGui table.
    s, report = rep.section("imgui table")
    host_table = {r[1]: r for r in exp["imgui_table"]}
    for q in decls.order:
        rec = decls.records[q]
        if not table_entries(rec):
            continue
        h = names.scope(q, {"imgui_function_table": 1})
        if h == "-":
            continue
        for f in table_entries(rec):
            s["checked"] += 1
            where = "%s::%s" % (q, f["name"])
            hn = names.member(q, f["name"], host_table)
            if hn is None:
                report("%s: not a member of the host's ImGui table" % where)
                continue
            idx, _, hret, hparams, out_ptr, htype = host_table[hn]
            off = val[("entry_off", q, f["name"])]
            if off != int(idx) * 8:
                report("%s: index %s, the host's %s is index %s" % (where, off / 8 if off % 8 else off // 8, hn, idx))
            ret, params = classes_of(("entry", q, f["name"]), count_params(f["type"]))
            compare_call("%s (index %s)" % (where, idx), ret, params, hret, hparams, int(out_ptr),
                         htype + (" ret-ImVec2" if int(out_ptr) else ""), report)

    # Exports: any function pointer alias named after one.
    s, report = rep.section("exports")
    host_exports = {r[0]: r for r in exp["exports"]}
    for q, qual in list(decls.aliases.items()) + list(decls.functions.items()):
        short = q.split("::")[-1]
        hn = names.map.get(q) or next((c for c in (short, "ReShade" + short, "ReShade" + camel(short))
                                       if c in host_exports), None)
        if hn is None or hn == "-":
            continue
        s["checked"] += 1
        _, hret, hparams, htype = host_exports[hn]
        ret, params = classes_of(("alias", q), count_params(qual))
        compare_call("%s (%s)" % (q, hn), ret, params, hret, hparams, 0, htype, report)

    return rep.print("host ABI layout check")


def map_path(names, q, path, host_fields, h):
    """Our field path -> the host's, part by part."""
    key = q + "::" + path
    if key in names.map:
        return names.map[key] if names.map[key] in host_fields else None
    parts, out = path.split("."), []
    for i, part in enumerate(parts):
        pool = {k.split(".")[i] for k in host_fields if len(k.split(".")) > i and
                k.split(".")[:i] == out}
        hn = names.member(q, part, pool)
        if hn is None:
            return None
        out.append(hn)
    joined = ".".join(out)
    return joined if joined in host_fields else None


# ---- step 2: lowering, compiler against compiler -------------------------------

LOWER_PRELUDE = TRAITS + r"""
namespace lw {
template <class T> extern T copy_source;
template <unsigned N> struct uint_of;
template <> struct uint_of<1> { using t = unsigned char; };
template <> struct uint_of<2> { using t = unsigned short; };
template <> struct uint_of<4> { using t = unsigned int; };
template <> struct uint_of<8> { using t = unsigned long long; };
// A distinct sentinel for argument i: pointers 0x10000 + 0x100 i, integers,
// enums and small structs 0x40 + i, floats i + 0.5; larger structs are copies.
template <class T> inline T val(int i) {
  using N = typename tr::nt<T>::t;
  using U = typename tr::ncv<N>::t;
  if constexpr (tr::is_ref<T>) return *reinterpret_cast<N*>(0x10000ull + 0x100ull * i);
  else if constexpr (tr::is_ptr<T>) return reinterpret_cast<T>(0x10000ull + 0x100ull * i);
  else if constexpr (tr::same<U, bool>) return true;
  else if constexpr (tr::same<U, float> || tr::same<U, double>) return static_cast<U>(i + 0.5);
  else if constexpr (__is_enum(U)) return static_cast<U>(0x40 + i);
  else if constexpr (__is_class(U) || __is_union(U)) {
    if constexpr ((sizeof(U) == 1 || sizeof(U) == 2 || sizeof(U) == 4 || sizeof(U) == 8) &&
                  __is_trivially_copyable(U))
      return __builtin_bit_cast(U, static_cast<typename uint_of<sizeof(U)>::t>(0x40 + i));
    else return copy_source<U>;
  } else return static_cast<U>(0x40 + i);
}
}  // namespace lw
"""


def build_lowering(source, decls, work):
    wrappers, lines, aliases = [], [], []

    def args(ftype, n):
        return ", ".join("lw::val<tr::arg<%s, %d>>(%d)" % (ftype, i, i + 1) for i in range(n))

    for q in decls.order:
        rec = decls.records[q]
        for m in rec["methods"]:
            if m["name"] == "~":
                continue
            ftype = member_pointer(q, m, rec, aliases)
            sym = "L_%d" % (len(wrappers) + 1)
            wrappers.append((sym, "%s::%s" % (q, m["name"])))
            lines.append('extern "C" void %s(%s* o) { o->%s(%s); }'
                         % (sym, q, m["name"], args(ftype, m["nparams"])))
        if table_entries(rec):
            for f in table_entries(rec):
                if f["type"].rstrip().endswith("...)"):
                    continue
                sym = "L_%d" % (len(wrappers) + 1)
                wrappers.append((sym, "%s::%s" % (q, f["name"])))
                ftype = "decltype(%s::%s)" % (q, f["name"])
                lines.append('extern "C" void %s(const %s* t) { t->%s(%s); }'
                             % (sym, q, f["name"], args(ftype, count_params(f["type"]))))
    for tq, et, v, (alias, qual) in decls.traits:
        ftype = trait_type(tq, et, v, alias)
        sym = "L_%d" % (len(wrappers) + 1)
        wrappers.append((sym, "%s callback %d" % (tq, v)))
        lines.append('extern "C" void %s(%s f) { f(%s); }' % (sym, ftype, args(ftype, count_params(qual))))
    for q, qual in decls.aliases.items():
        if qual.rstrip().endswith("...)"):
            continue
        sym = "L_%d" % (len(wrappers) + 1)
        wrappers.append((sym, q))
        lines.append('extern "C" void %s(%s f) { f(%s); }' % (sym, q, args(q, count_params(qual))))
    for q, qual in decls.functions.items():
        sym = "L_%d" % (len(wrappers) + 1)
        wrappers.append((sym, q))
        lines.append('extern "C" void %s() { %s(%s); }' % (sym, q, args("decltype(&%s)" % q, count_params(qual))))
    src = os.path.join(work, "lower.cpp")
    with open(src, "w") as f:
        f.write(header_includes(source) + LOWER_PRELUDE + "\n".join(aliases) + "\n" +
                "\n".join(lines) + "\n")
    return src, wrappers


REG64 = {}
for r in ("ax", "bx", "cx", "dx", "si", "di", "bp", "sp"):
    for form in ("r" + r, "e" + r, r):
        REG64[form] = "r" + r
for low, full in (("al", "rax"), ("bl", "rbx"), ("cl", "rcx"), ("dl", "rdx"), ("sil", "rsi"),
                  ("dil", "rdi")):
    REG64[low] = full
for i in range(8, 16):
    for suf in ("", "d", "w", "b"):
        REG64["r%d%s" % (i, suf)] = "r%d" % i
ARG_REGS = ["rcx", "rdx", "r8", "r9"]


def mem_operand(text):
    """(base, disp, symbol) of a memory operand in either compiler's Intel syntax, or None."""
    t = re.sub(r"(?i)\b(byte|word|dword|qword|xmmword|ymmword|tbyte)\s+ptr\s+", "", text).strip()
    m = re.fullmatch(r"(?:([\w.$@?]+)\s*)?\[([^\]]*)\]", t) or re.fullmatch(r"([-\d]+)\[([^\]]*)\]", t)
    if not m:
        return None
    outer, inner = m.group(1), m.group(2).replace(" ", "")
    base, disp, sym = None, 0, None
    if outer:
        if re.fullmatch(r"-?\d+", outer):
            disp += int(outer)
        else:
            sym = outer
    for part in re.findall(r"[+-]?[^+-]+", inner):
        sign = -1 if part.startswith("-") else 1
        part = part.lstrip("+-")
        if re.fullmatch(r"\d+", part):
            disp += sign * int(part)
        elif part.lower() in REG64 or part == "rip":
            base = REG64.get(part.lower(), part)
        else:
            sym = part
    return base, disp, sym


def data_constants(asm):
    """label -> the bytes of the .long/.quad data after it: the constants floats load from."""
    out, label = {}, None
    for line in asm.split("\n"):
        t = line.split("#")[0].strip()
        m = re.fullmatch(r'"?([\w.$@?]+)"?:', t)
        if m:
            label = m.group(1)
            out.setdefault(label, b"")
            continue
        m = re.fullmatch(r"\.(long|quad|int)\s+(-?(?:0x[0-9a-fA-F]+|\d+))", t)
        if m and label:
            width = 8 if m.group(1) == "quad" else 4
            out[label] += (int(m.group(2), 0) & ((1 << (8 * width)) - 1)).to_bytes(width, "little")
        elif t and not t.startswith(".") or t.startswith((".text", ".section", ".globl")):
            label = None
    return {k: v for k, v in out.items() if v}


def lowering_of(asm, sym, consts=None):
    """What each argument register (and stack slot) holds at the call in wrapper sym."""
    consts = data_constants(asm) if consts is None else consts
    lines = asm.split("\n")
    try:
        start = next(i for i, l in enumerate(lines) if l.split("#")[0].strip() == sym + ":")
    except StopIteration:
        return None
    regs = {"rcx": "arg0", "rsp": "rsp"}
    stack = {}
    xmm = {}
    for line in lines[start + 1:]:
        line = line.split("#")[0].strip()
        if not line or line.startswith(".") or line.endswith(":"):
            if re.match(r"\.seh_endproc|\.cfi_endproc", line) or re.match(r"L_\d+:", line):
                break
            continue
        if line.startswith("rex64 "):
            line = line[6:]
        parts = line.split(None, 1)
        op, rest = parts[0].lower(), (parts[1] if len(parts) > 1 else "")
        cur_op = [op]
        ops = [o.strip() for o in split_operands(rest)]

        def value(o):
            if re.fullmatch(r"-?(0x[0-9a-fA-F]+|\d+)", o):
                return int(o, 0)
            if o == "_callee":
                return regs["_callee"]
            if o.lower() in REG64:
                return regs.get(REG64[o.lower()], "?")
            if o.lower().startswith("xmm"):
                return xmm.get(o.lower(), "?")
            mo = mem_operand(o)
            if mo:
                base, disp, s = mo
                if s and s.startswith("__imp_ReShade"):
                    return "function " + s[len("__imp_"):]
                if s and s.strip('"') in consts:
                    data = consts[s.strip('"')]
                    width = 8 if re.search(r"(?i)qword|^movsd$|^movq$", o + " " + cur_op[0]) else 4
                    return int.from_bytes(data[:width].ljust(width, b"\0"), "little")
                if base == "rip" or (base is None and s):
                    return "memory"
                bv = regs.get(base, "?")
                if bv == "arg0" and disp == 0:
                    return "vptr"
                if bv == "arg0":
                    return "entry %d" % (disp // 8)
                if bv == "vptr":
                    return "slot %d" % (disp // 8)
                if bv == "rsp":
                    return stack.get(disp, "?")
                return "?"
            return "?"

        def store(dst, v):
            if dst.lower() in REG64:
                regs[REG64[dst.lower()]] = v
            elif dst.lower().startswith("xmm"):
                xmm[dst.lower()] = v
            else:
                mo = mem_operand(dst)
                if mo and regs.get(mo[0]) == "rsp":
                    stack[mo[1]] = v

        if op in ("call", "jmp"):
            target = ops[0].strip("*").strip()
            if target.startswith("[") and target.endswith("]") and "PTR" in target.upper():
                target = target[1:-1]
            if re.fullmatch(r"[\w.$@?\"]+", target) and target.lower() not in REG64:
                if target.startswith(("__chkstk", "memcpy", "___chkstk")):
                    continue
                if target.strip('"').startswith("ReShade"):
                    regs["_callee"] = "function " + target.strip('"')
                    target = "_callee"
                elif op == "jmp":
                    continue  # a branch inside the wrapper
            t = value(target)
            out = {"target": t}
            for r in ARG_REGS:
                out[r.upper()] = regs.get(r, "-")
            for i in range(4):
                if "xmm%d" % i in xmm:
                    out["XMM%d" % i] = xmm["xmm%d" % i]
            for off in sorted(stack):
                if off >= 32:
                    out["stack+%d" % off] = stack[off]
            return normalise(out)
        if op in ("mov", "movabs", "movzx", "movsx", "movsxd", "movss", "movsd", "movq", "movd",
                  "movaps", "movups", "movapd", "movupd", "movdqa", "movdqu"):
            if len(ops) == 2:
                v = value(ops[1])
                store(ops[0], v)
            continue
        if op == "lea" and len(ops) == 2:
            mo = mem_operand(ops[1])
            if mo:
                base, disp, s = mo
                if base == "rsp":
                    store(ops[0], "stack address")
                elif base == "rip" or s:
                    store(ops[0], "global address")
                elif isinstance(regs.get(base), int):
                    store(ops[0], regs[base] + disp)
                else:
                    store(ops[0], "?")
            continue
        if op in ("xor", "xorps", "xorpd", "pxor") and len(ops) == 2 and ops[0] == ops[1]:
            store(ops[0], 0)
            continue
        if (ops and ops[0] == "rsp") or op in ("push", "pop", "leave"):
            continue  # the frame: stack offsets stay relative to the rsp of the call
        if ops and (ops[0].lower() in REG64 or ops[0].lower().startswith("xmm")):
            store(ops[0], "?")
    return None


def split_operands(text):
    out, depth, cur = [], 0, ""
    for ch in text:
        if ch == "[":
            depth += 1
        elif ch == "]":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur)
    return out


def normalise(out):
    def show(v):
        if isinstance(v, int) and v >= 1 << 32:
            return "double %g" % struct.unpack("<d", struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF))[0]
        if isinstance(v, int) and v >= 0x100000:
            return "float %g" % struct.unpack("<f", struct.pack("<I", v & 0xFFFFFFFF))[0]
        if isinstance(v, int):
            if v >= 0x10000:
                return "pointer sentinel %d" % ((v - 0x10000) // 0x100)
            if 0x40 < v < 0x80:
                return "value sentinel %d" % (v - 0x40)
            return "constant %d" % v
        return {"arg0": "this/table/callback (the wrapper's own RCX)"}.get(v, v)
    return {k: show(v) for k, v in out.items()}


def step_lowering(source, work):
    decls = read_decls(source, work)
    src, wrappers = build_lowering(source, decls, work)
    common = ["-O2", "-S", "-masm=intel", "-fno-asynchronous-unwind-tables", "-I", source]
    a = os.path.join(work, "lower.msvc.s")
    b = os.path.join(work, "lower.mingw.s")
    run([CLANG] + MSVC_FLAGS + common + ["-o", a, src])
    run([GCC, "-std=c++20", "-Dstatic_assert(...)="] + common + ["-o", b, src])
    asm_a, asm_b = open(a).read(), open(b).read()
    rep = Report()
    s, report = rep.section("calls")
    ca, cb = data_constants(asm_a), data_constants(asm_b)
    for sym, what in wrappers:
        s["checked"] += 1
        la, lb = lowering_of(asm_a, sym, ca), lowering_of(asm_b, sym, cb)
        if la is None or lb is None:
            report("%s: no call found (%s)" % (what, "clang" if la is None else "GCC"))
            continue
        diffs = ["%s: MSVC %s, GCC %s" % (k, la.get(k, "-"), lb.get(k, "-"))
                 for k in sorted(set(la) | set(lb), key=reg_order) if la.get(k, "-") != lb.get(k, "-")]
        if diffs:
            report("%s: %s" % (what, "; ".join(diffs)))
    return rep.print("host ABI lowering check")


def reg_order(k):
    order = ["target", "RCX", "RDX", "R8", "R9", "XMM0", "XMM1", "XMM2", "XMM3"]
    return (order.index(k), 0) if k in order else (len(order), int(k.split("+")[1]) if "+" in k else 0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("step", choices=["layout", "lowering"])
    ap.add_argument("--source", required=True, help="the project's root (holds host/)")
    ap.add_argument("--work", required=True, help="a folder for the generated files")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    diffs = step_layout(a.source, a.work) if a.step == "layout" else step_lowering(a.source, a.work)
    sys.exit(1 if diffs else 0)


if __name__ == "__main__":
    main()
