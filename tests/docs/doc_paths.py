#!/usr/bin/env python3
"""Every file and folder a document names exists in the tree.

A name is a backquoted token that looks like a path: one with a "/" that is neither an address nor
a media type, or one that ends in a source file's extension. A path from the tree's root must exist
as written; a shorter one (`gtk/gtk_shell.cpp`, `webview2_abi.h`) must end some path of the tree.
What the program or the build makes at run time is named under the folders in RUNTIME.
"""
import os
import re
import sys

EXTENSIONS = (".h", ".cpp", ".py", ".cmake", ".def", ".js", ".mjs", ".md", ".sh", ".json", ".rc",
              ".in", ".nsi", ".wxs", ".manifest", ".ico", ".svg", ".html", ".css", ".txt")
# Made by a build, an install or the running program, not kept in the tree; a path that starts
# from an environment variable ($XDG_STATE_HOME/…, %LOCALAPPDATA%\…) is the user's.
RUNTIME = ("build/", "signed/", "cache/", "/usr/", "~/", "$", "%")
SKIPPED = re.compile(r"[\s<>*:…,()=|'\"]")
MEDIA_TYPE = re.compile(r"^(text|image|application|font|audio|video|multipart)/[\w.+-]+$")
TREE_ROOTS = {".ci", "bench", "cmake", "docs", "fuzz", "icons", "packaging", "resources", "scripts",
              "src", "tests", "web"}


def tree_paths(root):
    paths = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in (".git", "build", "node_modules", "artifacts")]
        relative = os.path.relpath(folder, root)
        if relative != ".":
            paths.add(relative.replace(os.sep, "/") + "/")
        for name in files:
            paths.add(os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/"))
    return paths


def named_paths(text):
    for token in re.findall(r"`([^`\n]+)`", text):
        if SKIPPED.search(token) or token.startswith(RUNTIME) or MEDIA_TYPE.match(token):
            continue
        looks_like_path = "/" in token.strip("/") or token.endswith("/") and len(token) > 1
        if looks_like_path or token.endswith(EXTENSIONS):
            yield token


def missing(document, root):
    paths = tree_paths(root)
    with open(document, encoding="utf-8") as f:
        text = f.read()
    gone = []
    for token in sorted(set(named_paths(text))):
        name = token.lstrip("./")
        if name.split("/")[0] in TREE_ROOTS and name.count("/") >= 1:
            found = name in paths or name + "/" in paths
        else:
            found = any(p == name or p.endswith("/" + name) or p.endswith("/" + name + "/")
                        for p in paths)
        if not found:
            gone.append(token)
    return gone


def main():
    root = sys.argv[1]
    failures = 0
    for document in sys.argv[2:]:
        for token in missing(os.path.join(root, document), root):
            print(f"{document}: names `{token}`, which is not in the tree")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
