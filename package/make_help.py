#!/usr/bin/env python3
"""Writes VELMORA.HLP: a stand-in for the package's help file.

It is NOT a WinHelp file and not the real help: a small binary header, a
topic index (little-endian offsets), then the topics as CR LF text with
simple markup, the way a help compiler's output mixes tables and prose.
The text is generated from fixed lists, so every run gives the same bytes.
"""
import random
import struct
import sys

rng = random.Random(1993)

NOTICE = ("STAND-IN SAMPLE HELP FILE. This file only stands in for the real "
          "VELMORA help file so that the installer has something to install; "
          "it is not the real help and not in the WinHelp format.")

SOUNDS = [
    ("NOW_WHAT.WAV", "Now what?", "a question, for when a program waits for you"),
    ("BELLS.WAV", "two chimes", "a friendly signal that a task has finished"),
    ("HEY_YOU.WAV", "Hey, you!", "a call for attention when a message arrives"),
    ("BUZZER.WAV", "a buzz", "a warning that something went wrong"),
    ("BE_BACK.WAV", "Be right back", "a farewell when a program is closed"),
]
EVENTS = ["Default Beep", "Asterisk", "Critical Stop", "Exclamation",
          "Question", "Windows Start", "Windows Exit"]
MENUS = {
    "File": ["Open Scheme", "Save Scheme", "Save Scheme As", "Print Topic",
             "Printer Setup", "Exit"],
    "Edit": ["Copy", "Annotate", "Assign Sound", "Remove Sound"],
    "Sound": ["Play", "Stop", "Test All", "Volume", "Restore Defaults"],
    "Help": ["Contents", "Search", "How to Use Help", "About Velmora"],
}
GLOSSARY = {
    "sample rate": "how many times per second the sound was measured; "
                   "11025 and 22050 samples per second are common",
    "8-bit sound": "each measurement is one byte; smaller files, more hiss",
    "16-bit sound": "each measurement is two bytes; clearer, twice the size",
    "mono": "one channel of sound, the same from every speaker",
    "wave file": "a file that holds recorded or synthesised sound, named .WAV",
    "sound driver": "the program that lets Windows use your sound card",
    "scheme": "a named set of sounds assigned to the system events",
    "event": "something that happens in Windows and can play a sound",
    "Control Panel": "the Windows program group for system settings",
    "Windows directory": "the directory that holds Windows, often C:\\WINDOWS",
}
PHRASES = [
    "To change the sound, choose a different file from the list and click OK.",
    "If you do not hear anything, check that your speakers are switched on.",
    "The sound plays once each time the event happens.",
    "You can assign the same sound to more than one event.",
    "Changes take effect as soon as you close the dialog box.",
    "Press F1 at any time to see help on the current dialog box.",
    "Sounds are played by the sound driver that Windows loaded at start-up.",
    "If the sound driver is not installed, Windows uses the PC speaker.",
    "Large sound files take longer to load from a floppy disk.",
    "Choose Test to hear the sound before you assign it.",
    "The installer copies the sound files into your Windows directory.",
    "Files that already exist there are replaced without a question.",
    "To stop a sound that is playing, press ESC.",
    "Keep the original disk in a safe place in case you need it again.",
]

topics = []

def topic(title, keywords, paragraphs, see_also=()):
    lines = ["#{" + title + "}", "$" + title, "K " + "; ".join(keywords), ""]
    for p in paragraphs:
        lines.append(p)
        lines.append("")
    if see_also:
        lines.append("See also: " + ", ".join("{\\uldb " + s + "}" for s in see_also))
    lines.append("\\page")
    topics.append((title, "\r\n".join(lines) + "\r\n"))

topic("About This File", ["stand-in", "sample", "about"], [NOTICE, NOTICE.upper()])
topic("Contents", ["contents", "index"],
      ["Welcome to Velmora Sounds. Choose a topic to read about it:"] +
      ["  {\\uldb %s}" % t for t in
       ["Installing the Sounds", "Assigning Sounds to Events", "The Sound Files",
        "Menu Commands", "Glossary", "Troubleshooting", "About This File"]])
topic("Installing the Sounds", ["install", "WAVINST", "setup"], [
    "Insert the Velmora disk in drive A or B. At the DOS prompt, type "
    "A:WAVINST and press ENTER.",
    "The installer looks for your Windows directory. If it cannot find "
    "C:\\WINDOWS it asks you where Windows is installed; type the directory "
    "and press ENTER.",
    "Each sound file is expanded from the disk into the Windows directory. "
    "The name of each file appears as it is copied.",
    "To install this help file, run A:HLPINST in the same way.",
    "Do not run the installer from a DOS window inside Windows if you can "
    "avoid it; exit Windows first."], ["The Sound Files", "Troubleshooting"])
for name, said, use in SOUNDS:
    paras = ["%s plays %s. Use it as %s." % (name, said, use)]
    for _ in range(3):
        paras.append(" ".join(rng.sample(PHRASES, 4)))
    paras.append("Suggested events: " + ", ".join(rng.sample(EVENTS, 3)) + ".")
    topic("Sound: " + name, [name, said.strip("?!."), "sound"], paras,
          ["The Sound Files", "Assigning Sounds to Events"])
topic("The Sound Files", ["files", "WAV"], [
    "Velmora installs five sounds: " + ", ".join(s[0] for s in SOUNDS) + ".",
    "Each is a mono wave file recorded at 11025 or 22050 samples per second, "
    "with 8 or 16 bits per sample. Together they take well under half a "
    "megabyte of disk space."], ["Sound: " + s[0] for s in SOUNDS])
topic("Assigning Sounds to Events", ["assign", "events", "Control Panel"], [
    "Open the Control Panel from the Main group and double-click the Sound icon.",
    "In the Events list, select the event. In the Files list, select the sound "
    "to play for it. Choose Test to hear it, then OK.",
    " ".join(rng.sample(PHRASES, 5))], ["Glossary"])
for menu, items in MENUS.items():
    for item in items:
        paras = ["The %s command on the %s menu." % (item, menu),
                 "To use it, choose %s from the %s menu, or press ALT+%s and "
                 "then the underlined letter." % (item, menu, menu[0]),
                 " ".join(rng.sample(PHRASES, 3))]
        topic("%s %s Command" % (menu, item), [item, menu + " menu", "commands"],
              paras, ["Menu Commands"])
topic("Menu Commands", ["menus", "commands"],
      ["Commands by menu:"] +
      ["  %s: %s" % (m, ", ".join(i)) for m, i in MENUS.items()])
for word, meaning in GLOSSARY.items():
    topic("Glossary: " + word, [word, "glossary"],
          ["%s: %s." % (word[0].upper() + word[1:], meaning),
           " ".join(rng.sample(PHRASES, 2))], ["Glossary"])
topic("Glossary", ["glossary", "terms"], ["Terms used in this help file:"] +
      ["  {\\uldb Glossary: %s}" % w for w in GLOSSARY])
problems = [
    ("No sound plays", "Check that a sound driver is installed in the Drivers "
     "section of the Control Panel and that Enable System Sounds is checked."),
    ("The installer cannot find Windows", "Type the full path of your Windows "
     "directory, for example D:\\WIN31, when the installer asks for it."),
    ("A file is missing after installation", "Run the installer again; make "
     "sure the disk is not write-protected and the target disk is not full."),
    ("The sound is distorted", "Lower the volume in your sound card's mixer, "
     "or choose an 8-bit sound if your card is an older model."),
    ("The help file does not open", "Make sure VELMORA.HLP is in the Windows "
     "directory and that WINHELP.EXE is present there too."),
]
for prob, fix in problems:
    topic("Troubleshooting: " + prob, [prob, "problems"],
          [fix, " ".join(rng.sample(PHRASES, 3))], ["Troubleshooting"])
topic("Troubleshooting", ["problems", "troubleshooting"],
      ["  {\\uldb Troubleshooting: %s}" % p for p, _ in problems])
topic("About This File (end)", ["stand-in"], [NOTICE])

# Header: magic, version, topic count, then per topic: offset, length,
# a context number and the title, as a help compiler's topic map might hold.
body = b""
entries = []
for i, (title, text) in enumerate(topics):
    data = text.encode("ascii")
    entries.append((len(body), len(data), 0x1000 + i * 7, title.encode("ascii")))
    body += data
head = b"VELMORA HELP STAND-IN\x1a" + struct.pack("<HH", 1, len(topics))
table = b"".join(struct.pack("<IIH", o, n, c) + t[:47].ljust(48, b"\0")
                 for o, n, c, t in entries)
base = len(head) + len(table)
# Offsets in the table are from the start of the file.
table = b"".join(struct.pack("<IIH", o + base, n, c) + t[:47].ljust(48, b"\0")
                 for o, n, c, t in entries)
with open(sys.argv[1], "wb") as f:
    f.write(head + table + body)
