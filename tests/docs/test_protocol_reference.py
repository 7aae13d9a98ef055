"""docs/protocol.md's command reference against the one command table: every row has
its entry (or its line among the commands no interface accepts), and each entry gives
the row's value under its group's heading, names the interfaces the row's flags open
and says it is busy exactly when the row is."""
from reference import DOC, TABLE, commands, interfaces, reference

BUSY = "Busy while it runs."


def problems(rows, entries, nowhere):
    out = []
    names = {name for name, _, _ in rows}
    for name, value, flags in rows:
        if name in entries and name in nowhere:
            out.append(f"{name}: both an entry and a line among the commands no interface accepts")
        elif name in entries:
            entry = entries[name]
            if entry.values != [value]:
                out.append(f"{name}: Value {[f'0x{v:04X}' for v in entry.values]}, the table says 0x{value:04X}")
            if entry.group != value & 0xF000:
                out.append(f"{name}: under the group heading {entry.group}, the table's value is 0x{value:04X}")
            if (BUSY in entry.prose) != ("BUSY" in flags):
                out.append(f"{name}: busy {BUSY in entry.prose} in the reference, {'BUSY' in flags} in the table")
            if entry.interfaces is None:
                out.append(f"{name}: no Interfaces line")
            elif entry.interfaces != interfaces(flags):
                out.append(f"{name}: Interfaces {entry.interfaces}, the table says {interfaces(flags)}")
            if not any(f'CMD="{name}"' in text for _, lines in entry.examples for kind, text in lines
                       if kind == ">"):
                out.append(f"{name}: no example request")
        elif name in nowhere:
            if nowhere[name].value != value:
                out.append(f"{name}: value 0x{nowhere[name].value:04X}, the table says 0x{value:04X}")
            if interfaces(flags):
                out.append(f"{name}: listed as accepted nowhere, the table opens {interfaces(flags)}")
        else:
            out.append(f"{name}: no reference entry")
    out += [f"{name}: in the reference, not in the table" for name in (set(entries) | set(nowhere)) - names]
    return out


def test_every_command_of_the_table_has_its_reference_entry():
    entries, nowhere = reference()
    assert problems(commands(), entries, nowhere) == []


def test_a_row_added_without_an_entry_is_caught():
    entries, nowhere = reference()
    scratch = TABLE.read_text() + '\nOMBREL_CMD(E_CMD_SCRATCH, 0x1FFF, "Device_Scratch", ON_TCP | READ_ONLY, none, none)\n'
    assert problems(commands(scratch), entries, nowhere) == ["Device_Scratch: no reference entry"]
    # and a row whose flags change under its entry
    changed = TABLE.read_text().replace('"Device_StateGet", ON_TCP | ON_UDP |', '"Device_StateGet", ON_TCP |', 1)
    assert changed != TABLE.read_text()
    assert any(p.startswith("Device_StateGet: Interfaces") for p in problems(commands(changed), entries, nowhere))


def test_an_entry_that_leaves_the_table_is_caught():
    # one case per attribute of a row the reference repeats: value, group, interfaces, busy
    doc = DOC.read_text()
    cases = [
        ("#### `Device_StateGet`\n\nValue 0x100F.", "#### `Device_StateGet`\n\nValue 0x1010.",
         "Device_StateGet: Value"),
        ("#### `Device_StateGet`\n\nValue 0x100F.", "#### `Device_StateGet`\n\nValue 0x100F.\nValue 0x100F.",
         "Device_StateGet: Value"),
        ("#### `Device_StateGet`\n\nValue 0x100F.\n", "#### `Device_StateGet`\n\n", "Device_StateGet: Value"),
        ("### Production group (0x3000)", "### Production group (0x2000)", "Production_FlReset: under the group"),
        ("Interfaces: TCP, read-only TCP, UDP, UART.\nRequest: none. Reply: `STATE`",
         "Interfaces: TCP, UDP, UART.\nRequest: none. Reply: `STATE`", "Device_StateGet: Interfaces"),
        ("#### `Device_StateClear`\n\nValue 0x1010.\nInterfaces: TCP, UART.\n",
         "#### `Device_StateClear`\n\nValue 0x1010.\nInterfaces: TCP, UART.\nBusy while it\nruns.\n",
         "Device_StateClear: busy"),
        ("| `Device_Hello` | 0x1001 |", "| `Device_Hello` | 0x1011 |", "Device_Hello: value"),
    ]
    for old, new, problem in cases:
        assert old in doc, old
        entries, nowhere = reference(doc.replace(old, new, 1))
        found = problems(commands(), entries, nowhere)
        assert any(p.startswith(problem) for p in found), (problem, found)
    # and a row whose busy flag is dropped under its entry
    changed = TABLE.read_text().replace('"Project_Save", ON_TCP | BUSY,', '"Project_Save", ON_TCP,', 1)
    assert changed != TABLE.read_text()
    entries, nowhere = reference()
    assert any(p.startswith("Project_Save: busy") for p in problems(commands(changed), entries, nowhere))
