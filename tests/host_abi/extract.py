#!/usr/bin/env python3
"""Turns the host interface fact sheets (markdown tables) into the compact
tables under expected/. Run by hand when the facts change:

    python3 tests/host_abi/extract.py FACTS_FOLDER tests/host_abi/expected

The tests read only the tables it writes; they never run this script."""
import os
import re
import sys

from conform import split_top

HANDLES = set()
ENUMS = set()
RECORD_SIZES = {}  # record name -> size

# Scalar typedefs of the two headers by ABI class.
I64 = {"uint64_t", "int64_t", "size_t", "ImS64", "ImU64", "ImGuiSelectionUserData"}
I32 = {"uint32_t", "int32_t", "int", "unsigned int", "ImU32", "ImS32", "ImGuiID", "ImGuiKeyChord",
       "ImGuiCol", "ImGuiCond", "ImGuiStyleVar", "ImGuiDataType", "ImGuiMouseButton",
       "ImGuiMouseCursor", "ImGuiTableBgTarget", "ImDrawFlags"}
I16 = {"uint16_t", "int16_t", "ImWchar", "ImWchar16", "ImU16", "ImS16"}
I8 = {"uint8_t", "int8_t", "char", "ImU8", "ImS8"}
FUNC_TYPEDEFS = {"ImGuiSizeCallback", "ImGuiInputTextCallback", "ImDrawCallback",
                 "ImGuiMemAllocFunc", "ImGuiMemFreeFunc", "va_list"}
CTOR_RECORDS = {"ImVec2": 8, "ImVec4": 16, "ImTextureRef": 16}


def rows(lines):
    """Cells of each markdown table row (header and rule rows skipped)."""
    out = []
    for line in lines:
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if all(re.fullmatch(r":?-+:?", c) for c in cells):
            continue
        out.append(cells)
    return out[1:] if out else out


def sections(text, level="## "):
    """(title, lines) per heading of the given level."""
    out, title, body = [], None, []
    for line in text.splitlines():
        if line.startswith(level) and not line.startswith(level + "#"):
            if title is not None:
                out.append((title, body))
            title, body = line[len(level):].strip(), []
        elif title is not None:
            body.append(line)
    if title is not None:
        out.append((title, body))
    return out


def unquote(cell):
    return cell.replace("`", "").replace("(*)", "").replace("*", "").strip() if cell.startswith("`") else cell


def code(cell):
    m = re.search(r"`([^`]*)`", cell)
    return m.group(1) if m else cell


def type_class(t, returned=False):
    """ABI class of a C type as the host headers spell it."""
    t = t.strip()
    if "(*)" in t or t.endswith("*") or t.endswith("&"):
        return "ptr"
    t = re.sub(r"\bconst\b", "", t).strip()
    t = re.sub(r"^(struct|enum|union)\s+", "", t).strip()
    t = re.sub(r"^(api::|reshade::api::)", "", t)
    if t == "void":
        return "void"
    if t == "bool":
        return "bool"
    if t == "float":
        return "f32"
    if t == "double":
        return "f64"
    if t in FUNC_TYPEDEFS:
        return "ptr"
    if t in I64:
        return "i64"
    if t in I32 or t in ENUMS or re.fullmatch(r"ImGui\w*Flags", t) or t in ("ImGuiDir", "ImGuiKey"):
        return "i32"
    if t in I16:
        return "i16"
    if t in I8:
        return "i8"
    size = 8 if t in HANDLES else CTOR_RECORDS.get(t, RECORD_SIZES.get(t))
    if size is None:
        raise SystemExit("no ABI class for type %r" % t)
    if returned:
        return "class"
    return "rec%d" % size if size in (1, 2, 4, 8) else "copy"


def strip_name(p):
    """'const rect * rects' -> 'const rect *'."""
    m = re.fullmatch(r"(.*?[\s*&)])\s*(\w+)", p.strip())
    return m.group(1).strip() if m else p.strip()


def classes(types, returned=False):
    return ",".join(type_class(t, returned) for t in types) if types else "-"


def read(folder, name):
    with open(os.path.join(folder, name), encoding="utf-8") as f:
        return f.read()


def write(out, name, header, lines):
    with open(os.path.join(out, name), "w", encoding="utf-8") as f:
        f.write("# " + "\t".join(header) + "\n")
        for line in lines:
            f.write("\t".join(str(x) for x in line) + "\n")


def enums(folder):
    out = []
    for title, body in sections(read(folder, "enums.md")):
        for r in rows(body):
            out.append((title, code(r[0]), r[1]))
    text = read(folder, "imgui.md")
    part = text[text.index("\n# Enumerations"):]
    for title, body in sections(part):
        for r in rows(body):
            out.append((title, code(r[0]), r[1]))
    for e, _, _ in out:
        ENUMS.add(e.split("::")[-1] if "::" in e else e)
    return out


def records(folder):
    heads, fields = [], []
    for title, body in sections(read(folder, "records.md")):
        if title == "Handles":
            for r in rows(body):
                HANDLES.add(code(r[0]))
                heads.append((code(r[0]), r[1], r[2], "handle"))
                # "a struct of one uint64_t handle member"
                fields.append((code(r[0]), "handle", "0", "8", "uint64_t"))
            continue
        m = re.search(r"size (\d+), align (\d+)", "\n".join(body))
        heads.append((title, m.group(1), m.group(2), "interface"))
        RECORD_SIZES[title] = int(m.group(1))
        for r in rows(body):
            field = code(r[2]).replace(" (*)", "")
            if field in ("(anonymous union)", "(base)"):
                continue
            bits = re.fullmatch(r"byte (\d+), bits (\d+)\D+(\d+)", r[0])
            offset = "%s:%s-%s" % bits.groups() if bits else r[0]
            size = r[1].replace(" bits", "b")
            fields.append((title, field, offset, size, code(r[3]) or "-"))
    text = read(folder, "imgui.md")
    for title, body in sections(text[:text.index("\n# Enumerations")]):
        m = re.search(r"size (\d+), align (\d+)", "\n".join(body))
        if not m:
            continue
        heads.append((title, m.group(1), m.group(2), "imgui"))
        for r in rows(body):
            fields.append((title, code(r[2]), r[0], r[1], code(r[3])))
    return heads, fields


def methods(folder):
    text = read(folder, "vtables.md")
    ifaces, out = [], []
    for title, body in sections(text):
        if title == "Inheritance":
            continue
        m = re.search(r"Derives from (?:`(\w+)`|nothing)", "\n".join(body))
        table = rows(body)
        ifaces.append((title, m.group(1) or "-", len(table)))
        for r in table:
            slot, name, const, ret, params, note = r[0], code(r[1]), r[2], code(r[3]), r[4], r[6]
            ptypes = [] if params == "(none)" else split_top(code(params))
            cls_ret = type_class(ret, returned=True)
            out_ptr = 1 if "class return" in note else 0
            out.append((title, slot, name, "const" if const else "-", cls_ret, classes(ptypes),
                        out_ptr, "%s (%s)" % (ret, ", ".join(ptypes))))
    return ifaces, out


def events(folder):
    out = []
    for r in rows(read(folder, "events.md").splitlines()):
        ptypes = [strip_name(p) for p in split_top(r[3])]
        out.append((r[0], code(r[1]), type_class(code(r[2]), True), classes(ptypes),
                    "%s (%s)" % (code(r[2]), ", ".join(ptypes))))
    return out


def fn_type(t):
    """'bool (*)(const char *, bool *)' -> ('bool', ['const char *', 'bool *'])."""
    i = t.index("(*)")
    ret, rest = t[:i].strip(), t[i + 3:].strip()
    assert rest.startswith("(") and rest.endswith(")"), t
    inner = rest[1:-1].strip()
    return ret, ([] if inner in ("", "void") else split_top(inner))


def imgui_table(folder):
    text = read(folder, "imgui.md")
    out = []
    for title, body in sections(text):
        if title != "Function table":
            continue
        for r in rows(body):
            ret, ptypes = fn_type(code(r[2]))
            flags = "ret-ImVec2" if "ret-ImVec2" in r[3] else "-"
            out.append((r[0], code(r[1]), type_class(ret, True), classes(ptypes),
                        1 if flags != "-" else 0, code(r[2])))
    return out


def exports(folder):
    out, seen = [], set()
    body = read(folder, "exports.md")
    declared, looked_up = body.split("## How the header-only code looks them up")
    for r in rows(declared.splitlines()):
        ptypes = [strip_name(p) for p in split_top(r[2])]
        seen.add(code(r[0]))
        out.append((code(r[0]), type_class(code(r[1]), True), classes(ptypes),
                    "%s (%s)" % (code(r[1]), ", ".join(ptypes))))
    for r in rows(looked_up.splitlines()):
        if code(r[0]) in seen:
            continue
        ret, ptypes = fn_type(code(r[1]))
        out.append((code(r[0]), type_class(ret, True), classes(ptypes), code(r[1])))
    return out


def main():
    folder, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    enum_rows = enums(folder)
    heads, fields = records(folder)
    ifaces, meths = methods(folder)
    write(out, "enums.tsv", ["enum", "name", "value"], enum_rows)
    write(out, "records.tsv", ["record", "size", "align", "kind"], heads)
    write(out, "fields.tsv", ["record", "field", "offset", "size", "type"], fields)
    write(out, "interfaces.tsv", ["interface", "base", "slots"], ifaces)
    write(out, "methods.tsv", ["interface", "slot", "method", "const", "returns", "params",
                               "out_ptr", "type"], meths)
    write(out, "events.tsv", ["id", "event", "returns", "params", "type"], events(folder))
    write(out, "imgui_table.tsv", ["index", "member", "returns", "params", "out_ptr", "type"],
          imgui_table(folder))
    write(out, "exports.tsv", ["export", "returns", "params", "type"], exports(folder))


if __name__ == "__main__":
    main()
