#!/usr/bin/env python3
"""Checks the list of process-wide state at the head of app/Services.h against the code.

Usage: scripts/process-state.py [--root FOLDER] [--list]

Finds every mutable variable of static storage duration in the sources of the
program and its libraries (every .cpp and .h outside tests/, bench/, build*/ and
the folders without code): namespace-scope ones, anonymous-namespace and
file-static ones included, definitions of class static data members, inline
static members, and function-local statics and thread_locals. Mutable: the
object can change, or reaches through a pointer or reference something that
can; `const char* const` names and constexpr tables are not state.

The list is the head comment of app/Services.h: each name in backticks is a
piece of the file last named in backticks before it (a name with a '/' is a
file); a function-local static is `function()::variable`.

Prints each piece the list lacks (file:line name) and each listed piece the code
no longer has, and exits 1 if there is any; exits 2 when a source cannot be read.
--list prints every piece found, listed or not.
"""
import argparse
import bisect
import itertools
import re
import sys
from pathlib import Path

LIST_FILE = "app/Services.h"
SOURCES = (".cpp", ".h", ".hpp", ".cc", ".c")
# Top-level folders without code of the program.
NOT_PRODUCT = {"tests", "bench", "docs", "cmake", "packaging", "scripts", "www"}

# Comments, literals and directives, blanked before the tokens are taken. A quote
# after a digit is a digit separator; '#' outside these begins a directive.
NOISE = re.compile(
    r"//[^\n]*|/\*.*?\*/"
    r'|R"([^ ()\\\t\n]{0,16})\(.*?\)\1"|"(?:[^"\\\n]|\\.)*"'
    r"|'(?<![0-9A-Fa-f]')(?:[^'\\\n]|\\.)*'"
    r"|\#(?:[^\n\\]|\\.|\\\n)*",
    re.S,
)
TOKEN = re.compile(
    r"""\n|[A-Za-z_]\w*|\.?\d(?:[eEpP][+-]|[\w.'])*|"|::|->\*|->|\.\.\.|<<=|<=>|<<|<=|>=|==|!=|&&|\|\|"""
    r"""|\+\+|--|[-+*/%&|^!=]=|\S"""
)

CLASS_KEYS = {"class", "struct", "union"}
TYPE_KEYS = CLASS_KEYS | {"enum"}
ACCESS = {"public", "private", "protected"}
# Words that may come before a declaration's type.
LEADING = {"typedef", "static", "inline", "constexpr", "const", "volatile", "thread_local", "extern",
           "mutable", "friend", "constinit"}
NOT_A_VARIABLE = {"using", "typedef", "static_assert", "friend", "asm", "namespace", "concept"}
# What begins a parameter list rather than a constructor's arguments.
PARAMETER_WORDS = {
    "void", "bool", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "const",
    "volatile", "auto", "struct", "class", "enum", "typename", "wchar_t", "char16_t", "char32_t", "...",
}
AFTER_PARAMETERS = {"const", "noexcept", "override", "final", "->", "throw", "&", "&&", "volatile"}
CLOSING = {"(": ")", "[": "]"}


class Tok:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line

    def __repr__(self):
        return self.text


class ScanError(Exception):
    pass


def blank(m):
    s = m.group()
    lines = "\n" * s.count("\n")
    if s[0] in "\"R":
        return '"' + lines
    if s[0] == "'":
        return "0"
    return lines or " "


def kind_of(s):
    c = s[0]
    if c.isalpha() or c == "_":
        return "id"
    if c.isdigit() or (c == "." and len(s) > 1):
        return "num"
    return "str" if c == '"' else "punct"


class Tokens:
    """The tokens of a source: no comments or directives, a literal string is one
    '"', and '>>' is two '>' (the end of two template argument lists). Made into
    Tok only where read: most function bodies are skipped unread."""

    def __init__(self, text):
        raw = TOKEN.findall(NOISE.sub(blank, text))
        ends = list(itertools.accumulate(s == "\n" for s in raw))
        self.texts = [s for s in raw if s != "\n"]
        self.lines = [n + 1 for s, n in zip(raw, ends) if s != "\n"]

    def __len__(self):
        return len(self.texts)

    def __getitem__(self, j):
        s = self.texts[j]
        return Tok(kind_of(s), s, self.lines[j])


def join(outer, name):
    return f"{outer}::{name}" if outer and name else outer or name


class Scanner:
    """The pieces of one source: (line, name) of each mutable static."""

    def __init__(self, toks):
        self.t = toks
        self.i = 0
        self.found = []
        # Where each brace closes, and where the words that begin a local static are.
        self.closes, stack = {}, []
        texts = toks.texts
        for j in [j for j, s in enumerate(texts) if s == "{" or s == "}"]:
            if texts[j] == "{":
                stack.append(j)
            elif not stack:
                raise ScanError(f"line {toks.lines[j]}: '}}' closes nothing")
            else:
                self.closes[stack.pop()] = j
        if stack:
            raise ScanError(f"line {toks.lines[stack[-1]]}: '{{' is never closed")
        self.statics = [j for j, s in enumerate(texts) if s == "static" or s == "thread_local"]

    def static_within(self, open_brace):
        k = bisect.bisect(self.statics, open_brace)
        return k < len(self.statics) and self.statics[k] < self.closes[open_brace]

    def skip_braces(self, open_brace):
        self.i = self.closes[open_brace] + 1

    def run(self):
        self.declarations("namespace", None)

    def declarations(self, kind, cls):
        """A namespace or class body, to its closing brace (consumed)."""
        stmt = []
        while self.i < len(self.t):
            tok = self.t[self.i]
            s = tok.text
            self.i += 1
            if s == "}":
                if stmt and kind == "namespace":
                    raise ScanError(f"line {stmt[0].line}: a declaration without ';' before '}}'")
                return
            if s == ";":
                self.declaration(stmt, kind, cls)
                stmt = []
            elif s in CLOSING:
                stmt.append(tok)
                stmt.extend(self.group(s))
            elif s == "{":
                what = brace_opens(stmt)
                if what == "namespace":
                    self.declarations("namespace", None)
                    stmt = []
                    continue
                if what == "function":
                    self.block(join(cls, function_name(stmt)), self.i - 1)
                    stmt = []
                    continue
                if what == "class" and self.static_within(self.i - 1):
                    self.declarations("class", join(cls, class_name(stmt)))
                elif what == "initializer":
                    self.block(join(cls, initialized_name(stmt)), self.i - 1)
                else:  # an enum, or a class without statics
                    self.skip_braces(self.i - 1)
                stmt.append(Tok("body", "{}", tok.line))
            else:
                stmt.append(tok)
        if kind != "namespace" or stmt:
            raise ScanError("the file ends inside a declaration")

    def group(self, opener):
        """The tokens after an opening '(' or '[' to its match (included); a brace
        inside is an expression's (a lambda, a braced list) and is scanned."""
        out, depth = [], [CLOSING[opener]]
        while self.i < len(self.t):
            tok = self.t[self.i]
            self.i += 1
            if tok.text == "{":
                self.block(None, self.i - 1)
                out.append(Tok("body", "{}", tok.line))
                continue
            out.append(tok)
            if tok.text in CLOSING:
                depth.append(CLOSING[tok.text])
            elif tok.text in (")", "]", "}"):
                if tok.text != depth.pop():
                    raise ScanError(f"line {tok.line}: '{tok.text}' does not match")
                if not depth:
                    return out
        raise ScanError("the file ends inside brackets")

    def block(self, function, open_brace):
        """A function body or a brace below one, to its closing brace (consumed).
        Here 'static' and 'thread_local' begin only local statics."""
        if not self.static_within(open_brace):
            self.skip_braces(open_brace)
            return
        start = self.i  # the current statement's first token
        while self.i < len(self.t):
            tok = self.t[self.i]
            s = tok.text
            if s in ("static", "thread_local"):
                self.local_static(function)
                start = self.i
                continue
            self.i += 1
            if s == "}":
                return
            if s == ";":
                start = self.i
            elif s == "{":
                head = self.t.texts[start:self.i - 1]
                if head and head[0] in TYPE_KEYS and "(" not in head and "=" not in head:
                    # a local class
                    name = head[1] if len(head) > 1 and head[0] != "enum" else None
                    if head[0] != "enum" and self.static_within(self.i - 1):
                        self.declarations("class", f"{function}()::{name}" if function and name else name)
                    else:
                        self.skip_braces(self.i - 1)
                else:
                    self.block(function, self.i - 1)
                start = self.i
        raise ScanError("the file ends inside a function")

    def local_static(self, function):
        line = self.t[self.i].line
        stmt = []
        while self.i < len(self.t):
            tok = self.t[self.i]
            self.i += 1
            if tok.text == ";":
                break
            if tok.text == "{":
                self.block(function, self.i - 1)
                stmt.append(Tok("body", "{}", tok.line))
            elif tok.text in CLOSING:
                stmt.append(tok)
                stmt.extend(self.group(tok.text))
            else:
                stmt.append(tok)
        for name, mutable in declarators(stmt, local=True):
            if mutable:
                self.found.append((line, f"{function}()::{name}" if function else name))

    def declaration(self, stmt, kind, cls):
        if kind == "class":
            # A static member is only declared in its class, unless it is inline.
            words = {t.text for t in stmt}
            if "static" not in words or "inline" not in words or "friend" in words:
                return
        stmt = strip_noise(stmt)
        while len(stmt) >= 2 and stmt[0].text in ACCESS and stmt[1].text == ":":
            stmt = stmt[2:]
        if not stmt:
            return
        for name, mutable in declarators(stmt, local=False):
            if mutable:
                self.found.append((stmt[0].line, join(cls, name) if kind == "class" else name))


def strip_noise(stmt):
    """The statement without attributes, a template head and annotation macros
    (an upper-case name with arguments after a declarator: GUARDED_BY(m))."""
    out, j, n = [], 0, len(stmt)
    while j < n:
        tok = stmt[j]
        s = tok.text
        nxt = stmt[j + 1].text if j + 1 < n else None
        if s == "[" and nxt == "[":
            j = skip_balanced(stmt, j)
            continue
        if nxt == "(" and s in ("alignas", "__attribute__", "decltype"):
            if s == "decltype":
                out.append(Tok("id", "decltype", tok.line))
            j = skip_balanced(stmt, j + 1)
            continue
        if s == "template" and not out:
            if nxt != "<":
                return []  # an explicit instantiation
            j = skip_angles(stmt, j + 1)
            continue
        if (nxt == "(" and tok.kind == "id" and len(s) > 2 and s.isupper() and out
                and (out[-1].kind == "id" or out[-1].text == ")")):
            j = skip_balanced(stmt, j + 1)
            continue
        out.append(tok)
        j += 1
    return out


def skip_balanced(stmt, j):
    """The index after the bracket group that starts at j."""
    depth = 0
    while j < len(stmt):
        s = stmt[j].text
        depth += (s in CLOSING) - (s in (")", "]"))
        j += 1
        if depth == 0:
            break
    return j


def skip_angles(stmt, j):
    depth = 0
    while j < len(stmt):
        s = stmt[j].text
        if s in CLOSING:
            j = skip_balanced(stmt, j)
            continue
        depth += (s == "<") - (s == ">")
        j += 1
        if depth == 0:
            break
    return j


def top_level(stmt):
    """(index, token) of the tokens outside template arguments and inside no
    brackets; the outermost brackets themselves are included."""
    depth = angles = 0
    out = []
    for j, tok in enumerate(stmt):
        s = tok.text
        if s in CLOSING:
            if depth == 0 and angles == 0:
                out.append((j, tok))
            depth += 1
        elif s in (")", "]"):
            depth -= 1
            if depth == 0 and angles == 0:
                out.append((j, tok))
        elif depth:
            continue
        elif s == "<" and j > 0 and stmt[j - 1].kind == "id" and stmt[j - 1].text != "operator":
            angles += 1
        elif s == ">" and angles:
            angles -= 1
        elif angles == 0:
            out.append((j, tok))
    return out


def brace_opens(stmt):
    """What a '{' after these tokens of a namespace or class body opens."""
    stmt = strip_noise(stmt)
    while len(stmt) >= 2 and stmt[0].text in ACCESS and stmt[1].text == ":":
        stmt = stmt[2:]
    words = [t.text for t in stmt]
    if not words:
        return "initializer"
    if words[0] == "namespace" or words[:2] == ["inline", "namespace"] or words == ["extern", '"']:
        return "namespace"
    top = [t.text for _, t in top_level(stmt)]
    first = next((w for w in top if w not in LEADING), None)
    if first == "enum":
        return "enum"
    if first in CLASS_KEYS and "(" not in top and "=" not in top:
        return "class"
    if "(" in top:
        paren = top.index("(")
        eq = [j for j, w in enumerate(top) if w == "=" and (j == 0 or top[j - 1] != "operator")]
        if not eq or eq[0] > paren:
            # In a constructor's initializer list a brace after a name is a member's.
            colon = [j for j, w in enumerate(top) if w == ":"]
            if colon and colon[0] > paren and top[-1] not in (")", "{}"):
                return "initializer"
            return "function"
    return "initializer"


def class_name(stmt):
    top = [t for _, t in top_level(strip_noise(stmt))]
    for j, t in enumerate(top):
        if t.text in CLASS_KEYS:
            rest = top[j + 1:]
            base = next((k for k, u in enumerate(rest) if u.text == ":"), len(rest))
            names = [u.text for u in rest[:base] if u.kind == "id" and u.text != "final"]
            return names[-1] if names else None
    return None


def function_name(stmt):
    stmt = strip_noise(stmt)
    parens = [j for j, t in top_level(stmt) if t.text == "("]
    if not parens:
        return None
    j = parens[0]
    if j > 0 and stmt[j - 1].text == "operator" and len(parens) > 1:
        j = parens[1]  # operator()
    return qualified_before(stmt, j)


def initialized_name(stmt):
    stmt = strip_noise(stmt)
    for j, tok in top_level(stmt):
        if tok.text == "=":
            return qualified_before(stmt, j)
    return qualified_before(stmt, len(stmt))


def qualified_before(stmt, j):
    """The qualified name that ends just before index j, without template arguments."""
    names, k = [], j - 1
    if k >= 2 and stmt[k].text == ")" and stmt[k - 1].text == "(" and stmt[k - 2].text == "operator":
        names.append("operator()")
        k -= 3
    elif k >= 1 and stmt[k - 1].text == "operator":
        names.append("operator" + stmt[k].text)
        k -= 2
    while k >= 0:
        tok = stmt[k]
        want_name = not names or names[-1] == "::"
        if tok.text == ">" and names and names[-1] == "::":
            depth = 0
            while k >= 0:
                depth += (stmt[k].text == ">") - (stmt[k].text == "<")
                k -= 1
                if depth == 0:
                    break
        elif tok.kind == "id" and want_name:
            if k >= 1 and stmt[k - 1].text == "~":
                names.append("~" + tok.text)
                k -= 1
            else:
                names.append(tok.text)
            k -= 1
        elif tok.text == "::" and not want_name:
            names.append("::")
            k -= 1
        else:
            break
    while names and names[-1] == "::":
        names.pop()
    return "".join(reversed(names)) or None


def declarators(stmt, local):
    """(name, mutable) of each variable the statement defines: none for the
    declaration of a function, type or alias, or an extern declaration."""
    stmt = strip_noise(stmt)
    if not stmt or stmt[0].text in NOT_A_VARIABLE:
        return []
    top = top_level(stmt)
    words = [t.text for _, t in top]
    if "typedef" in words or "friend" in words or ("extern" in words and "=" not in words):
        return []
    base = None
    key = next((j for j, t in top if t.text not in LEADING), None)
    if key is not None and stmt[key].text in TYPE_KEYS:
        body = next((j for j, t in top if j > key and t.kind == "body"), None)
        if body is not None:
            # The type's definition; the variables, if any, follow it.
            base, stmt = stmt[:body + 1], stmt[body + 1:]
            if not any(t.kind == "id" for t in stmt):
                return []
            top = top_level(stmt)
        else:
            # Past the type's name: nothing, or an enum's base, declares the type alone.
            j = key + 1
            while j < len(stmt) and (stmt[j].kind == "id" or stmt[j].text == "::"):
                j = skip_angles(stmt, j + 1) if j + 1 < len(stmt) and stmt[j + 1].text == "<" else j + 1
                if j < len(stmt) and stmt[j].kind == "id" and stmt[j - 1].kind == "id":
                    break  # the variable's name
            if j >= len(stmt) or stmt[j].text == ":":
                return []
    commas = [j for j, t in top if t.text == ","]
    bounds = [-1] + commas + [len(stmt)]
    out = []
    for n in range(len(bounds) - 1):
        r = one_declarator(stmt[bounds[n] + 1:bounds[n + 1]], base, local)
        if r is None:
            if n == 0:
                return []
            continue
        name, mutable, base = r
        out.append((name, mutable))
    return out


def one_declarator(toks, base, local):
    """(name, mutable, base) of one declarator, or None if it is none of a variable.
    `base`: the type and its qualifiers, as the first declarator of the statement has them."""
    top = top_level(toks)
    end = len(toks)  # the declarator ends where its initializer begins
    for j, t in top:
        if t.text == "=" and not (j > 0 and toks[j - 1].text == "operator"):
            end = j
            break
        if t.kind == "body" and j > 0 and (toks[j - 1].kind == "id" or toks[j - 1].text in ("]", ">")):
            end = j
            break
    d = toks[:end]
    dtop = [(j, t) for j, t in top if j < end]
    paren = next((j for j, t in dtop if t.text == "("), None)
    if paren is not None:
        inner = d[paren + 1:]
        if inner and (inner[0].text in ("*", "&", "&&")
                      or inner[0].kind == "id" and len(inner) > 2 and inner[1].text == "::"
                      and "*" in [t.text for t in inner[:6]]):
            # (*name)(...) or (&name)[n]: a pointer to a function, a reference to an array
            close = paren + skip_balanced(d[paren:], 0)
            own = [t.text for t in d[paren + 1:close - 1]]
            names = [s for s in own if s[0].isalpha() and s not in ("const", "volatile")]
            if not names:
                return None
            last = max(k for k, s in enumerate(own) if s in ("*", "&", "&&"))
            before = base if base is not None else d[:paren]
            const = "const" in own[last:] or "constexpr" in [t.text for t in before]
            if own[last] != "*":  # a reference: what it names decides
                const = "const" in [t.text for t in before]
            return names[-1], not const, before
        name = qualified_before(d, paren)
        if name is None or (not local and is_function(d, paren, toks, name)):
            return None
        name_at = paren
    else:
        # The name is the last identifier outside brackets; a bit-field's width follows ':'.
        cut = next((j for j, t in dtop if t.text in ("[", ":")), len(d))
        ids = [j for j, t in dtop if j < cut and t.kind == "id"]
        if not ids:
            return None
        name_at = ids[-1] + 1
        name = qualified_before(d, name_at)
    start = name_at - 1  # where the qualified name begins
    while start > 0 and (d[start - 1].text in ("::", "~") or d[start].text == "::"):
        start -= 1
    head = d[:start]
    if base is None:
        cut = next((j for j, t in top_level(head) if t.text in ("*", "&", "&&")), len(head))
        base, ops = head[:cut], head[cut:]
        if not [t for t in base if t.kind == "id" and t.text not in LEADING]:
            return None  # no type: an expression or the use of a macro
    else:
        ops = head
    return name, is_mutable(base, ops), base


def is_function(d, paren, toks, name):
    """Whether `name(...)` declares a function rather than constructs a variable."""
    close = paren + skip_balanced(d[paren:], 0)
    inner = d[paren + 1:close - 1]
    after = [t.text for t in toks[close:]]
    if after and (after[0] in AFTER_PARAMETERS or after[:2] in (["=", "default"], ["=", "delete"], ["=", "0"])):
        return True
    names = name.split("::")
    if names[-1].startswith(("operator", "~")) or len(names) > 1 and names[-1] == names[-2]:
        return True
    if not inner or inner[0].text in PARAMETER_WORDS:
        return True
    if inner[0].kind in ("num", "str", "body") or inner[0].text in ("nullptr", "true", "false", "this", "-",
                                                                     "!", "&", "[", "new", "sizeof", "{"):
        return False
    # A parameter: a type followed by a name, '*' or '&'.
    itop = [t for _, t in top_level(inner)]
    for a, b in zip(itop, itop[1:]):
        if (a.kind == "id" or a.text == ">") and (b.kind == "id" or b.text in ("*", "&", "&&", "...")):
            return True
    return False


def is_mutable(base, ops):
    """Whether the variable can change, or reaches through a pointer or reference
    something that can."""
    words = [t.text for _, t in top_level(base)]
    levels = [words]  # each level's qualifiers: the type's, then after each '*'
    reference = False
    for t in ops:
        if t.text in ("*", "&", "&&"):
            reference = t.text != "*"
            levels.append([])
        else:
            levels[-1].append(t.text)
    if "constexpr" in words:
        levels[-1] = levels[-1] + ["const"]
    if reference:
        levels.pop()  # a reference is never rebound
    if any("const" not in level for level in levels):
        return True
    m = re.search(r"\b(?:unique_ptr|shared_ptr)\s*<\s*(\w+)", " ".join(t.text for t in base))
    return bool(m and m.group(1) != "const")  # a const smart pointer to what can change


def pieces_in(path):
    """(line, name) of each piece of one source."""
    s = Scanner(Tokens(path.read_text(encoding="utf-8", errors="replace")))
    s.run()
    return s.found


def sources(root):
    for top in sorted(root.iterdir()):
        if top.is_dir() and top.name not in NOT_PRODUCT and not top.name.startswith((".", "build")):
            yield from sorted(p for p in top.rglob("*") if p.suffix in SOURCES and p.is_file())


def listed(root):
    """(file, name, line) of each entry of the head comment of app/Services.h."""
    entries, file = [], None
    lines = (root / LIST_FILE).read_text().splitlines()
    j = 0
    while j < len(lines) and not lines[j].startswith("//"):
        j += 1
    while j < len(lines) and lines[j].startswith("//"):
        for word in re.findall(r"`([^`]+)`", lines[j]):
            if "/" in word:
                file = word
            elif file is None:
                raise ScanError(f"{LIST_FILE}:{j + 1}: `{word}` comes before any file")
            else:
                entries.append((file, word, j + 1))
        j += 1
    return entries


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent,
                   help="the source tree (default: this script's)")
    p.add_argument("--list", action="store_true", help="print every piece found, and pass")
    a = p.parse_args(argv)
    root = a.root.resolve()
    found = {}
    for path in sources(root):
        rel = path.relative_to(root).as_posix()
        try:
            for line, name in pieces_in(path):
                found.setdefault((rel, name), line)
        except (OSError, ScanError) as e:
            print(f"{rel}: cannot read: {e}", file=sys.stderr)
            return 2
    if a.list:
        for (rel, name), line in sorted(found.items()):
            print(f"{rel}:{line} {name}")
        return 0
    try:
        entries = listed(root)
    except (OSError, ScanError) as e:
        print(e, file=sys.stderr)
        return 2
    named = {(rel, name) for rel, name, _ in entries}
    bad = 0
    for (rel, name), line in sorted(found.items()):
        if (rel, name) not in named:
            print(f"{rel}:{line} {name}: process-wide, not listed in {LIST_FILE}")
            bad += 1
    for rel, name, line in entries:
        if (rel, name) not in found:
            print(f"{LIST_FILE}:{line} {rel} {name}: listed, not in the code")
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
