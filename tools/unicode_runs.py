"""What the table generators share: the data lines of Unicode's files, and the code points
split into runs of one value."""

CODE_POINTS = 0x110000


def runs(values, plain):
    """[(first, last, value)]: the maximal runs of code points whose value in `values` (one per
    code point) is not `plain`; the tables hold only those, and `plain` for every other."""
    found = []
    start = None
    for code in range(CODE_POINTS + 1):
        current = values[code] if code < CODE_POINTS else plain
        if start is not None and current != values[start]:
            found.append((start, code - 1, values[start]))
            start = None
        if start is None and current != plain:
            start = code
    return found


def data_line(line):
    """(first, last, value) of one line of a Unicode data file; nothing for a comment or a blank."""
    body = line.split("#", 1)[0].strip()
    if not body:
        return None
    codes, value = [field.strip() for field in body.split(";")[:2]]
    first, _, last = codes.partition("..")
    return int(first, 16), int(last or first, 16), value
