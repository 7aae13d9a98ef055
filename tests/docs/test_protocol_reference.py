"""docs/protocol.md's command reference against the one command table: every row has
its entry (or its line among the commands no interface accepts), and each entry names
the interfaces the row's flags open."""
from reference import TABLE, commands, interfaces, reference


def problems(rows, entries, nowhere):
    out = []
    names = {name for name, _, _ in rows}
    for name, _, flags in rows:
        if name in entries and name in nowhere:
            out.append(f"{name}: both an entry and a line among the commands no interface accepts")
        elif name in entries:
            entry = entries[name]
            if entry.interfaces is None:
                out.append(f"{name}: no Interfaces line")
            elif entry.interfaces != interfaces(flags):
                out.append(f"{name}: Interfaces {entry.interfaces}, the table says {interfaces(flags)}")
            if not any(f'CMD="{name}"' in text for _, lines in entry.examples for kind, text in lines
                       if kind == ">"):
                out.append(f"{name}: no example request")
        elif name in nowhere:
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
    scratch = TABLE.read_text() + '\nOMBREL_CMD(E_CMD_SCRATCH, 0x1FFF, "Device_Scratch", ON_TCP | READ_ONLY)\n'
    assert problems(commands(scratch), entries, nowhere) == ["Device_Scratch: no reference entry"]
    # and a row whose flags change under its entry
    changed = TABLE.read_text().replace('"Device_StateGet", ON_TCP | ON_UDP |', '"Device_StateGet", ON_TCP |', 1)
    assert changed != TABLE.read_text()
    assert any(p.startswith("Device_StateGet: Interfaces") for p in problems(commands(changed), entries, nowhere))
