"""The tests' view of the driver's language file (UTF-16LE with a BOM), written apart from the
helper's own code so that it can judge it.

  langfile.py set FILE KEY=VALUE...      sets keys of section [Language] (as the driver does)
  langfile.py retext FILE OLD NEW        replaces a text everywhere (an older version's texts)
  langfile.py compare INSTALLED SHIPPED KEY=VALUE...
      exit 0 when INSTALLED is SHIPPED with exactly the given [Language] values, else prints why
"""
import sys

KEYS = ("LanguageSelect", "InterfaceSelect", "DriverSelectType")


def read(path):
    data = open(path, "rb").read()
    if not data.startswith(b"\xff\xfe"):
        raise SystemExit(f"{path}: not UTF-16LE with a BOM")
    return data[2:].decode("utf-16-le").split("\r\n")


def write(path, lines):
    open(path, "wb").write(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))


def language_section(lines):
    start = lines.index("[Language]")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    return start, end


def main():
    verb, path = sys.argv[1], sys.argv[2]
    if verb == "set":
        lines = read(path)
        start, end = language_section(lines)
        for kv in sys.argv[3:]:
            key = kv.split("=", 1)[0]
            hit = [i for i in range(start + 1, end) if lines[i].split("=", 1)[0] == key]
            if hit:
                lines[hit[0]] = kv
            else:
                lines.insert(start + 1, kv)
        write(path, lines)
    elif verb == "retext":
        write(path, [l.replace(sys.argv[3], sys.argv[4]) for l in read(path)])
    elif verb == "compare":
        got, shipped = read(path), read(sys.argv[3])
        want = dict(kv.split("=", 1) for kv in sys.argv[4:])
        s0, s1 = language_section(got)
        values = {l.split("=", 1)[0]: l.split("=", 1)[1] for l in got[s0 + 1:s1] if "=" in l}
        bad = [f"{k}={values.get(k)} (want {v})" for k, v in want.items() if values.get(k) != v]
        rest = [l for l in got if l.split("=", 1)[0] not in KEYS]
        shipped_rest = [l for l in shipped if l.split("=", 1)[0] not in KEYS]
        if rest != shipped_rest:
            bad.append("lines other than the selections differ from the shipped file")
        if bad:
            print("; ".join(bad))
            sys.exit(1)


main()
