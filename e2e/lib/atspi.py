"""Reads the program's windows through the accessibility bus (AT-SPI), as a
screen reader does. Run by /usr/bin/python3 (pyatspi) from
accessibility-test.sh:

  atspi.py main                  every control of the main window
  atspi.py dialog TITLE FILE     an information window reads FILE's text
  atspi.py progress              the converter's progress window
  atspi.py focused               prints the control with the focus: role|name|group
  atspi.py spoken LOG TITLE FILE the screen reader Orca, by its debug log, said
                                 the dialog TITLE with FILE's text
  atspi.py said LOG UTTERANCE... Orca said these, one after the other
(Orca writes its log in blocks: read it once Orca has ended.)
"""
import re
import sys
import time

import pyatspi

WAIT = 20  # seconds for a window to appear on the bus
# The window and the converter's progress window both go by the desktop
# entry's name.
APP = "conversion-images"

# The main window: every control as (role, name, group), the group being the
# control it is labelled by; both sets of format buttons are named alike and
# told apart by their group.
READ = [" Bmp", " Pcx", " Tga", " Gif", " Jpg", " Tif", " Png"]
WRITE = [" Bmp", " Pcx", " Tga", " Tga Rle", " Gif", " Jpg", " Tif", " Tif Pck", " Tif Lzw", " Png"]
MAIN_CONTROLS = (
    [("panel", " Extensions traitées", None), ("panel", " Options de Conversion", None),
     ("panel", " Lecture", " Extensions traitées"), ("panel", " Ecriture", " Extensions traitées"),
     ("panel", "Mode de Conversion", None),
     ("panel", "Qualité Jpeg (0 à 100)", " Options de Conversion"),
     ("panel", "Ajustement de la couleur (Dither)", " Options de Conversion"),
     ("separator", "Séparation", " Options de Conversion"),
     ("radio button", " Monoconversion", "Mode de Conversion"),
     ("radio button", " Multiconversion", "Mode de Conversion"),
     ("slider", "Qualité Jpeg", "Qualité Jpeg (0 à 100)"),
     ("radio button", " Oui", "Ajustement de la couleur (Dither)"),
     ("radio button", "Non", "Ajustement de la couleur (Dither)"),
     ("push button", "Ouvrir", None), ("push button", "Quitter", None),
     ("push button", "A Propos", None), ("push button", "Aide", None),
     ("text", "État de la conversion", None)]
    + [("radio button", name, " Lecture") for name in READ]
    + [("radio button", name, " Ecriture") for name in WRITE])

problems = []


def problem(text):
    problems.append(text)


def finish():
    for text in problems:
        print("FAIL", text, file=sys.stderr)
    sys.exit(1 if problems else 0)


def until(seconds, get):
    end = time.time() + seconds
    while True:
        found = get()
        if found is not None or time.time() >= end:
            return found
        time.sleep(0.2)


def top_windows():
    """Every top-level window of every application on the bus, with its
    application (the converter's progress window is of an application of the
    same name as the main window's)."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for child in app:
            if child is not None:
                yield app, child


def window(app_name, title):
    """The window of that title, of an application of that name."""
    found = until(WAIT, lambda: next((w for a, w in top_windows()
                                      if a.name == app_name and title(w.name)), None))
    if found is None:
        problem("%s: no such window (windows: %s)" % (app_name, [w.name for _, w in top_windows()]))
        finish()
    return found


def titled(text):
    return lambda name: name == text


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def group_of(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return relation.getTarget(0).name
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def check_main():
    main = window(APP, titled("Conversion d'images"))
    if main.getRoleName() != "frame":
        problem("main window: role %r, expected a frame" % main.getRoleName())
    if not main.description:
        problem("main window: no description")
    got = []
    for node in descendants(main):
        got.append((node.getRoleName(), node.name, group_of(node)))
        if not node.name:
            problem("a %s without a name" % node.getRoleName())
        if not node.description:
            problem("%s %r: no description" % (node.getRoleName(), node.name))
    missing = [c for c in MAIN_CONTROLS if c not in got]
    extra = [c for c in got if c not in MAIN_CONTROLS]
    for control in missing:
        problem("main window: no %s %r in group %r" % control)
    for control in extra:
        problem("main window: unexpected %s %r in group %r" % control)
    finish()


def check_dialog(title, expected_file):
    with open(expected_file, encoding="utf-8") as f:
        expected = f.read()
    dialog = window(APP, titled(title))
    if dialog.getRoleName() != "dialog":
        problem("%r: role %r, expected a dialog" % (title, dialog.getRoleName()))
    # Printed when the window becomes active: wait for the text to be there.
    text = until(WAIT, lambda: text_of(dialog) if text_of(dialog) else None) or ""
    if text != expected:
        problem("%r: reads %r, printed %r" % (title, text, expected))
    spoken = [line.strip() for line in expected.split("\n") if line.strip()]
    if dialog.description.split("\n") != spoken:
        problem("%r: description %r, expected the printed lines %r" % (title, dialog.description, spoken))
    buttons = [n for n in descendants(dialog) if n.getRoleName() == "push button"]
    if len(buttons) != 1 or not buttons[0].name or not buttons[0].description:
        problem("%r: buttons %s" % (title, [(b.name, b.description) for b in buttons]))
    finish()


def check_progress():
    frame = window(APP, lambda name: re.match("Conversion (en cours|terminée|annulée)", name))
    if frame.getRoleName() != "frame":
        problem("progress window: role %r, expected a frame" % frame.getRoleName())
    named = {(n.getRoleName(), n.name) for n in descendants(frame)}
    for control in [("progress bar", "Fichiers traités"), ("push button", "Ouvrir le dossier"),
                    ("push button", "Fermer")]:
        if control not in named:
            problem("progress window: no %s %r (has %s)" % (control + (sorted(named),)))
    finish()


def print_focused():
    for _, top in top_windows():
        if not top.getState().contains(pyatspi.STATE_ACTIVE):
            continue
        for node in descendants(top):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                print("%s|%s|%s" % (node.getRoleName(), node.name, group_of(node) or ""))
                return
    print("none")


def utterances(log):
    """What Orca said, one string an utterance, its blanks and line breaks
    made single blanks (its debug log indents the lines after the first)."""
    said, current = [], None
    for line in log.split("\n"):
        start = line.find("SPEECH OUTPUT: '")
        if start >= 0:
            if current is not None:
                said.append(current)
            current = line[start + len("SPEECH OUTPUT: '"):]
        elif current is not None and line.startswith(" "):
            current += " " + line
        elif current is not None:
            said.append(current)
            current = None
    if current is not None:
        said.append(current)
    # Each ends with the quote and the voice it was said in: "...'{...}".
    said = [re.sub(r"'\s*(\{.*\})?\s*$", "", u) for u in said]
    return [re.sub(r"\s+", " ", u).strip() for u in said]


def read_utterances(log_file):
    try:
        with open(log_file, encoding="utf-8", errors="replace") as f:
            return utterances(f.read())
    except OSError:
        return []


def check_said(log_file, expected):
    def get():
        said = read_utterances(log_file)
        for i in range(len(said) - len(expected) + 1):
            if said[i:i + len(expected)] == expected:
                return True
        return None
    if get() is None:
        problem("Orca never said %r in a row (it said %r)" % (expected, read_utterances(log_file)[-12:]))
    finish()


def check_spoken(log_file, title, expected_file):
    with open(expected_file, encoding="utf-8") as f:
        spoken = " ".join(line.strip() for line in f.read().split("\n") if line.strip())
    opening = title.strip() + " dialog"

    def get():
        return next((u for u in read_utterances(log_file) if u.startswith(opening)), None)
    said = get()
    if said is None:
        problem("Orca never said %r" % opening)
    elif spoken not in said:
        problem("Orca said %r, not the text %r" % (said, spoken))
    finish()


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "main":
        check_main()
    elif command == "dialog":
        check_dialog(sys.argv[2], sys.argv[3])
    elif command == "progress":
        check_progress()
    elif command == "spoken":
        check_spoken(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "said":
        check_said(sys.argv[2], sys.argv[3:])
    elif command == "focused":
        print_focused()
    else:
        sys.exit("unknown command " + command)
