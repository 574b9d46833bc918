#!/usr/bin/env python3
"""Refreshes zh_CN.ts from the sources.

lupdate finds the tr() calls of QObject classes, but several files translate through a small
helper of their own, e.g.

    QString tr(const char *text) { return QCoreApplication::translate("SerialPortWidget", text); }

lupdate then files the texts under the wrong context (the enclosing non-QObject class) or drops
them ("tr() cannot be called without context"). This script reads those helpers, hands their
literal texts to lupdate under the helper's context, drops the contexts lupdate made up, carries
a translation over to the same source text in another context, and lists what still has no
translation. Texts lupdate cannot see at all (Qt's own) are listed in indirecttexts.cpp.

    resources/translations/update_zh_CN.py [--fill DICT.json] [--source-root DIR]

DICT.json maps a source text, or "Context|source text", to its translation; it fills messages
that have none yet. --source-root reads the sources from another checkout (for example an
export of the last commit) instead of this working tree. Exits with 1 when a message is left without a translation.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))  # where the sources are read
TS_FILE = os.path.join(HERE, 'zh_CN.ts')
SOURCE_DIRS = ['app', 'panel', 'settings', 'tools', 'codec', 'connection', 'logging', 'cloud']

WRAPPER_RE = re.compile(
    r'QString\s+(\w+)\s*\(\s*const\s+char\s*\*\s*(\w+)\s*\)\s*\{\s*'
    r'return\s+QCoreApplication::translate\(\s*"([^"]+)"\s*,\s*\2\s*\)\s*;\s*\}')
LITERALS = r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)'
BOGUS_CONTEXT_RE = re.compile(r"Class '([^']+)' lacks Q_OBJECT macro")


def find_tool(name):
    for candidate in (os.path.join('/usr/lib/qt6/bin', name), shutil.which(name)):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit(f'{name} not found (install qt6-l10n-tools)')


def source_files():
    for folder in SOURCE_DIRS:
        for dirpath, _, names in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(names):
                if name.endswith(('.cpp', '.h')):
                    yield os.path.join(dirpath, name)


def wrapped_texts():
    """(context, C literal text) of every literal passed to a file's translate() helper."""
    found = []
    for path in source_files():
        with open(path, encoding='utf-8') as f:
            code = f.read()
        for name, _, context in WRAPPER_RE.findall(code):
            call = re.compile(r'(?<![\w:.>])' + re.escape(name) + r'\s*\(\s*' + LITERALS + r'\)')
            for literal in call.findall(code):
                found.append((context, literal.strip()))
    return found


def run_lupdate(extra_file):
    lupdate = find_tool('lupdate')
    sources = [os.path.join(ROOT, d) for d in SOURCE_DIRS if os.path.isdir(os.path.join(ROOT, d))]
    sources += [os.path.join(HERE, 'indirecttexts.cpp'), extra_file]
    cmd = [lupdate, '-I', ROOT, *sources, '-no-obsolete', '-locations', 'none',
           '-target-language', 'zh_CN', '-ts', TS_FILE]
    result = subprocess.run(cmd, cwd=ROOT, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(result.stdout + result.stderr)
    return set(BOGUS_CONTEXT_RE.findall(result.stderr + result.stdout))


def is_translated(message):
    translation = message.find('translation')
    if message.get('numerus') == 'yes':
        forms = translation.findall('numerusform')
        return bool(forms) and all(f.text for f in forms) and translation.get('type') is None
    return bool(translation.text) and translation.get('type') is None


def set_translation(message, text):
    translation = message.find('translation')
    translation.text = text
    translation.attrib.pop('type', None)


def postprocess(bogus_contexts, fill):
    tree = ET.parse(TS_FILE)
    root = tree.getroot()
    for context in list(root.findall('context')):
        if context.findtext('name') in bogus_contexts:
            root.remove(context)

    known = {}
    for context in root.findall('context'):
        for message in context.findall('message'):
            if is_translated(message) and message.get('numerus') != 'yes':
                known.setdefault(message.findtext('source'), message.find('translation').text)

    missing = []
    for context in root.findall('context'):
        name = context.findtext('name')
        for message in context.findall('message'):
            if is_translated(message):
                continue
            source = message.findtext('source')
            text = fill.get(f'{name}|{source}') or fill.get(source) or known.get(source)
            if text and message.get('numerus') != 'yes':
                set_translation(message, text)
            else:
                missing.append((name, source))

    with tempfile.NamedTemporaryFile('wb', suffix='.ts', delete=False) as out:
        tree.write(out, encoding='utf-8', xml_declaration=True)
    # lconvert writes the file back in lupdate's own layout.
    subprocess.run([find_tool('lconvert'), '-i', out.name, '-o', TS_FILE], check=True)
    os.unlink(out.name)
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--fill', help='JSON dictionary of translations for new texts')
    parser.add_argument('--source-root', help='checkout to read the sources from')
    args = parser.parse_args()
    if args.source_root:
        global ROOT
        ROOT = os.path.abspath(args.source_root)
    fill = {}
    if args.fill:
        with open(args.fill, encoding='utf-8') as f:
            fill = json.load(f)

    with tempfile.TemporaryDirectory() as tmp:
        extra = os.path.join(tmp, 'wrappedtexts.cpp')
        with open(extra, 'w', encoding='utf-8') as f:
            f.write('#include <QtGlobal>\nstatic const char *const texts[] = {\n')
            for context, literal in wrapped_texts():
                f.write(f'    QT_TRANSLATE_NOOP("{context}", {literal}),\n')
            f.write('};\n')
        bogus = run_lupdate(extra)

    missing = postprocess(bogus, fill)
    for context, source in missing:
        print('untranslated:', json.dumps(f'{context}|{source}', ensure_ascii=False))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
