#!/usr/bin/env python3
"""Finds process-wide mutable state in src/ (outside platform/, the one place that talks to the OS).

State that lives as long as the process and can change belongs in the value structs the controller
owns and hands to whoever needs it. What this reports, one line per finding as FILE:LINE: KIND: TEXT:

  * thread_local            any thread_local variable;
  * g_/s_ name              a variable at namespace or class scope, or a static one, named g_... or s_...;
  * namespace-scope         a non-const variable at namespace scope (anonymous namespaces included);
  * class-static            a non-const static data member;
  * function-local static   a non-const static object inside a function (the Foo() { static T t;
                            return t; } singleton);
  * Q_GLOBAL_STATIC         Qt's lazily made global object.

Constants are fine: a declaration that says const or constexpr is left alone, and so are string
tables. Comments, string literals and preprocessor lines are blanked before the scan.

check_state.py SRC            scans every .h/.cpp under SRC except SRC/platform; exit 1 on findings.
check_state.py --fixture FILE scans FILE alone and compares with its markers: a line that must be
                              found ends in a comment "// finds: KIND"; every other line must not be.
                              Exit 0 when the findings and the markers agree exactly.
"""
import argparse
import os
import re
import sys

KEYWORDS_NOT_VARIABLES = {
    "using", "typedef", "friend", "static_assert", "namespace", "class", "struct", "enum", "union",
    "return", "template", "operator", "Q_DECLARE_METATYPE", "Q_DECLARE_FLAGS", "Q_DECLARE_OPERATORS_FOR_FLAGS",
}
CONST_WORDS = {"const", "constexpr", "consteval", "constinit_const"}
IDENT = re.compile(r"[A-Za-z_]\w*")
ACCESS = re.compile(r"^(?:(?:public|private|protected)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*:(?!:)\s*")
MACRO_CALL = re.compile(r"^[A-Z][A-Z0-9_]*(?:\s*\([^()]*\))?\s+(?=[A-Za-z_])")


def blank(text):
    """The text with comments, string and character literals and preprocessor lines replaced by
    spaces (string literals keep their quotes, so extern "C" stays recognisable); newlines stay."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
            continue
        raw = re.match(r'R"([^()\\ ]{0,16})\(', text[i:i + 20])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            j = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""' + "".join(ch if ch == "\n" else " " for ch in text[i + 2:j]))
            i = j
            continue
        if c == '"' or (c == "'" and not re.search(r"\b[0-9][0-9A-Fa-fxXbB']*$", text[max(0, i - 40):i])):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)


def top_level(text):
    """The text with everything inside (), <> and [] removed, so that commas, '=' and '(' seen
    afterwards belong to the declaration itself."""
    out, depth = [], 0
    for i, c in enumerate(text):
        if c in "([":
            if depth == 0:
                out.append(c)
            depth += 1
        elif c in ")]":
            depth = max(0, depth - 1)
            if depth == 0:
                out.append(c)
        elif depth == 0:
            out.append(c)
    return "".join(out)


def strip_templates(text):
    # Angle brackets of template arguments (a < b comparisons do not occur in declarations).
    prev = None
    while prev != text:
        prev = text
        text = re.sub(r"<[^<>;{}()]*>", " ", text)
    return text


def scope_of_brace(head, parent):
    """What a '{' opens, from the text since the end of the previous statement."""
    h = " ".join(head.split())
    if parent in ("function", "init", "enum"):
        return parent if parent != "enum" else "init"
    if h.count("(") > h.count(")"):
        return "init"  # braces inside an argument list: a default argument, a braced value
    if re.search(r"\bnamespace\b", h) or re.fullmatch(r'(?:.*\s)?extern\s*""', h):
        return "namespace"
    flat = top_level(strip_templates(re.sub(r"^template\s*<.*?>\s*", "", h)))
    if re.match(r"^(?:enum)\b", flat):
        return "enum"
    if re.match(r"^(?:[A-Z_][A-Z0-9_]*\s+)*(?:class|struct|union)\b", flat) and "(" not in flat:
        return "class"
    if "=" in flat.replace("==", "").replace("<=", "").replace(">=", "").replace("!=", "") \
            and not re.search(r"\boperator\s*=", flat):
        return "init"
    if "(" in flat or h == "" or h.endswith(")") or re.search(r"\b(?:const|override|final|noexcept)$", h):
        return "function"
    return "init"  # a brace-initialised variable: Type name{...}


def declared_names(statement):
    """The names a declaration statement declares (empty when it is not a variable declaration)."""
    s = " ".join(statement.split())
    s = ACCESS.sub("", s)
    while True:
        m = MACRO_CALL.match(s)
        if not m:
            break
        s = s[m.end():]
    s = re.sub(r"^template\s*<.*?>\s*", "", s)
    s = re.sub(r"\[\[.*?\]\]", " ", s)
    words = IDENT.findall(s)
    if not words or words[0] in KEYWORDS_NOT_VARIABLES:
        return []
    flat = top_level(strip_templates(s))
    names = []
    for part in flat.split(","):
        decl = re.split(r"=|\{", part, maxsplit=1)[0]
        if "(" in decl:
            if names or not re.search(r"\(\s*\*", part):
                return []  # a function (a direct-initialised variable is not told apart)
        idents = [w for w in IDENT.findall(decl) if w not in ("static", "inline", "extern", "thread_local",
                                                               "mutable", "volatile", "unsigned", "signed")]
        if not idents:
            continue
        if not names and len(idents) < 2 and not re.search(r"[*&]", decl):
            return []  # no type before the name: an expression, not a declaration
        names.append(idents[-1])
    return names


def is_const(statement, strict=False):
    """Whether a declaration declares a constant: the object itself, so a pointer to const
    (const char *name) is not one. A table (const char *kNames[]) counts as one unless `strict`."""
    head = top_level(strip_templates(" ".join(statement.split())))
    head = re.split(r"=|\{", head, maxsplit=1)[0]
    words = IDENT.findall(head)
    if "constexpr" in words or "consteval" in words:
        return True
    if not strict and "[" in head:
        return "const" in words
    last = head.rfind("const")
    return last >= 0 and not re.search(r"[*]", head[last:])


def scan(text):
    """Yields (line, kind, statement) for each finding in one file's text."""
    code = blank(text)
    stack = ["namespace"]  # the file itself is namespace scope
    head, head_start = [], None
    findings = []

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    def examine(statement, start):
        scope = stack[-1]
        s = " ".join(statement.split())
        if not s or scope in ("init", "enum"):
            return
        s_no_access = s
        while True:  # access labels and argument-less macros (Q_OBJECT) before the declaration
            stripped = re.sub(r"^[A-Z][A-Z0-9_]*\s+(?=[a-z_:])", "", ACCESS.sub("", s_no_access))
            if stripped == s_no_access:
                break
            s_no_access = stripped
        words = set(IDENT.findall(top_level(s_no_access)))
        static = re.match(r"^(?:[A-Z_][A-Z0-9_]*\s+)*(?:inline\s+)?(?:static|thread_local)\b", s_no_access)
        if scope == "function" and not static:
            return
        if "thread_local" in words:
            findings.append((line_of(start), "thread_local", s))
            return
        names = declared_names(s_no_access)
        if not names or (scope == "class" and not static):
            return  # a member of each object, whatever its name
        prefixed = any(re.match(r"[gs]_", n) for n in names)
        if is_const(s_no_access, strict=prefixed):
            return
        if prefixed:
            kind = "g_/s_ name"
        elif scope == "namespace":
            kind = "namespace-scope"
        elif scope == "class":
            kind = "class-static"
        else:
            kind = "function-local static"
        if kind:
            findings.append((line_of(start), kind, s))

    for m in re.finditer(r"\bQ_GLOBAL_STATIC(?:_WITH_ARGS)?\s*\(", code):
        findings.append((line_of(m.start()), "Q_GLOBAL_STATIC", code[m.start():code.find(")", m.start()) + 1]))

    i = 0
    while i < len(code):
        c = code[i]
        if c == "{":
            if stack[-1] == "function" and head:
                # static T t = [] { ... }(); or static T t{...}: the declaration ends here for us.
                examine("".join(head), head_start)
            kind = scope_of_brace("".join(head), stack[-1])
            if kind == "init" and stack[-1] != "init" and stack[-1] != "function":
                # The braces belong to the statement (an initialiser): skip to their end.
                depth, j = 0, i
                while j < len(code):
                    depth += {"{": 1, "}": -1}.get(code[j], 0)
                    if depth == 0:
                        break
                    j += 1
                head.append("{}")
                i = j + 1
                continue
            stack.append(kind)
            head, head_start = [], None
        elif c == "}":
            if len(stack) > 1:
                stack.pop()
            head, head_start = [], None
        elif c == ";":
            examine("".join(head), head_start if head_start is not None else i)
            head, head_start = [], None
        elif c == ":" and stack[-1] == "class" and code[i + 1:i + 2] != ":" and re.search(
                r"(?:^|\s)(?:(?:public|private|protected)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*$",
                "".join(head)):
            head, head_start = [], None  # an access label ends nothing but itself
        else:
            if head_start is None and not c.isspace():
                head_start = i
            head.append(c)
        i += 1
    return findings


def sources(src):
    for dirpath, dirs, files in os.walk(src):
        dirs.sort()
        rel_dir = os.path.relpath(dirpath, src).replace(os.sep, "/")
        if rel_dir == "platform" or rel_dir.startswith("platform/"):
            continue
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def check_fixture(path):
    text = open(path, encoding="utf-8").read()
    expected = set()
    for number, line in enumerate(text.splitlines(), 1):
        m = re.search(r"//\s*finds:\s*(.+?)\s*$", line)
        if m:
            expected.add((number, m.group(1)))
    found = {(line, kind) for line, kind, _ in scan(text)}
    name = os.path.basename(path)
    for line, kind in sorted(found - expected):
        print(f"{name}:{line}: {kind}: found, not marked")
    for line, kind in sorted(expected - found):
        print(f"{name}:{line}: {kind}: marked, not found")
    if found == expected:
        print(f"{name}: {len(found)} findings, as marked")
        return 0
    return 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("src", nargs="?", help="the src/ folder")
    ap.add_argument("--fixture", metavar="FILE")
    args = ap.parse_args()
    if args.fixture:
        return check_fixture(args.fixture)
    count = 0
    for path in sources(args.src):
        rel = os.path.relpath(path, args.src).replace(os.sep, "/")
        for line, kind, statement in scan(open(path, encoding="utf-8", errors="replace").read()):
            print(f"{rel}:{line}: {kind}: {statement[:100]}")
            count += 1
    if count:
        print(f"{count} places hold process-wide mutable state")
        return 1
    print("no process-wide mutable state outside platform/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
