#!/usr/bin/python3
# How much of a sentence a text holds, for the watch's end-to-end tests,
# where screen reading is imperfect: the share of the sentence's words
# (letters only, lower case, accents kept) found among the text's words.
#   watch_words.py SENTENCE FILE    prints the best share over FILE's lines
#   watch_words.py --all SENTENCE FILE   the share over the whole file
import re
import sys


def words(text):
    return [w for w in re.findall(r"[^\W\d_]+", text.lower()) if len(w) > 1]


whole = sys.argv[1] == "--all"
args = sys.argv[2:] if whole else sys.argv[1:]
wanted = words(args[0])
with open(args[1], encoding="utf-8", errors="replace") as f:
    lines = [f.read()] if whole else f.readlines()
best = 0.0
for line in lines:
    have = set(words(line))
    if wanted:
        best = max(best, sum(1 for w in wanted if w in have) / len(wanted))
print(f"{best:.2f}")
